#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Collects the log records of at least `min_type` (ERROR by default) while it lives, from
// any thread, in order. With `forward` the records also reach the handler that was
// installed before (the console), so a failing test still shows them.
class LogCapture
{
public:
    explicit LogCapture(QtMsgType min_type = QtCriticalMsg, bool forward = false)
        : m_min_type(min_type)
        , m_forward(forward)
    {
        s_active = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The lines that contain `text`.
    QStringList lines_with(const QString &text) const { return lines().filter(text); }
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    static int severity(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return 0;
        case QtInfoMsg:
            return 1;
        case QtWarningMsg:
            return 2;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 4;
        }
        return 0;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = s_active;
        if (self == nullptr)
            return;
        if (severity(type) >= severity(self->m_min_type)) {
            const QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
        }
        if (self->m_forward && self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline LogCapture *s_active = nullptr;
    QtMsgType m_min_type;
    bool m_forward;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace testsupport
