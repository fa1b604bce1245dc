/*
 * Routes Qt's message stream into one log file and standard error. setup opens the file and then
 * installs handle_message, which turns each message other than debug into one encoded record and
 * writes it to both. The file, its encoder and the mutex guarding them sit in one process-wide
 * state shared by setup, the handler and file_path.
 */
#include "core/logger.h"

#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringEncoder>

Q_LOGGING_CATEGORY(lcCore, "vorn.core")

namespace {

// The system's own text encoding: the ANSI code page on Windows, UTF-8 elsewhere.
// Characters it cannot represent are written as "?".
#ifdef Q_OS_WIN
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

struct LogState
{
    QMutex mutex;
    QFile file;
    // Keeps conversion state between calls, so it is used only under the mutex, like the file.
    QStringEncoder encoder{QStringConverter::System};
};

LogState &state()
{
    static LogState s;
    return s;
}

const char *level_name(QtMsgType type)
{
    switch (type) {
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "CRITICAL";
    case QtDebugMsg:
        break;
    }
    return "DEBUG";
}

void handle_message(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg) // level INFO: debug records go nowhere
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"))
        + QStringLiteral(" - ") + QLatin1String(level_name(type)) + QStringLiteral(" - ") + message;

    LogState &s = state();
    const QMutexLocker lock(&s.mutex);
    QByteArray bytes = s.encoder.encode(line);
    bytes.append(kLineEnd);
    // File first, then the error stream, each flushed, so a record is on disk when the
    // call returns and lines from different threads never interleave.
    if (s.file.isOpen()) {
        s.file.write(bytes);
        s.file.flush();
    }
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

namespace logger {

bool setup(const QString &data_path, QString *error)
{
    const QString log_dir = QDir(data_path).filePath(QStringLiteral("logs"));
    if (!QDir().mkpath(log_dir)) {
        if (error)
            *error = QStringLiteral("cannot create the log folder ") + log_dir;
        return false;
    }
    // The day is read once per set-up: a process running past midnight keeps writing to the file
    // it opened.
    const QString name = QStringLiteral("info_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".log");

    LogState &s = state();
    {
        const QMutexLocker lock(&s.mutex);
        // Renaming an open QFile makes Qt print a warning; on a repeated set-up that warning would
        // reach handle_message, which would wait forever for the mutex this thread already holds.
        if (s.file.isOpen())
            s.file.close();
        s.file.setFileName(QDir(log_dir).filePath(name));
        if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error)
                *error = QStringLiteral("cannot open the log file ") + s.file.fileName() + QStringLiteral(": ")
                    + s.file.errorString();
            return false;
        }
    }
    // Installed last, so a set-up that fails leaves the current message handler in place.
    qInstallMessageHandler(handle_message);
    return true;
}

QString file_path()
{
    LogState &s = state();
    const QMutexLocker lock(&s.mutex);
    return s.file.isOpen() ? s.file.fileName() : QString();
}

void error(Category category, const QString &message)
{
    // Without noquote, QDebug would put the text in quotes and escape it.
    qCCritical(category).noquote() << message;
}

} // namespace logger
