#pragma once

// Small helpers shared by the store tests: a capture of the log's error lines and a
// second, independent connection for looking at the file the way a later run would.

#include <memory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace storetest {

// Collects every critical record while it lives (from any thread), in order.
class LogCapture
{
public:
    LogCapture()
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
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtCriticalMsg || s_active == nullptr)
            return;
        const QMutexLocker lock(&s_active->m_mutex);
        s_active->m_lines.append(message);
    }

    static inline LogCapture *s_active = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// An independent connection to the store's file.
inline std::unique_ptr<SQLite::Database> open_raw(const QString &data_dir)
{
    return std::make_unique<SQLite::Database>((data_dir + QStringLiteral("/config/data.db")).toStdString(),
                                              SQLite::OPEN_READWRITE, 5000);
}

inline QStringList table_names(SQLite::Database &db)
{
    SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    QStringList names;
    while (q.executeStep())
        names.append(QString::fromUtf8(q.getColumn(0).getText()));
    return names;
}

inline qint64 count_rows(SQLite::Database &db, const QString &quoted_table)
{
    SQLite::Statement q(db, ("SELECT COUNT(*) FROM " + quoted_table).toStdString());
    q.executeStep();
    return q.getColumn(0).getInt64();
}

} // namespace storetest
