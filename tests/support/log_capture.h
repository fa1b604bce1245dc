#pragma once

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Collects the log records of at least `min_type` (ERROR by default) while it lives, from
// any thread, in order; with `category` only that logging category's ("vorn.feed").
// Records it does not collect go on to the handler installed before (the console); with
// `forward` the collected ones do too, so a failing test still shows them. Captures nest:
// the newest one collects, and the one before it is back when it goes.
class LogCapture
{
public:
    explicit LogCapture(QtMsgType min_type = QtCriticalMsg, bool forward = false, QByteArray category = {})
        : m_min_type(min_type)
        , m_forward(forward)
        , m_category(std::move(category))
    {
        m_outer = s_active;
        s_active = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_active = m_outer;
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
    int count_starting_with(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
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

    bool wants(QtMsgType type, const QMessageLogContext &context) const
    {
        if (severity(type) < severity(m_min_type))
            return false;
        return m_category.isEmpty() || (context.category != nullptr && m_category == context.category);
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = s_active;
        if (self == nullptr)
            return;
        const bool collected = self->wants(type, context);
        if (collected) {
            const QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
        }
        if ((!collected || self->m_forward) && self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline LogCapture *s_active = nullptr;
    LogCapture *m_outer = nullptr;
    QtMsgType m_min_type;
    bool m_forward;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace testsupport
