/*
 * Finds and starts companion programs by bare name and tells which programs are running. Starting
 * goes through the lookup, and both take the platform's suffix from executable_name. The running
 * checks read /proc outside Windows and the output of tasklist on Windows. The check by name
 * searches the list of names, while the check by file compares full paths under /proc and looks
 * for the file name in the tasklist output.
 */
#include "platform/platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace platform {

void use_ffmpeg_media_backend()
{
    // Qt 6.4 picks gstreamer on Linux by default, which needs plugins that may be missing.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QString find_program_by_bare_name(const QString &stem)
{
    const QString name = executable_name(stem);
    // The program's own folder first, then the working directory; PATH is never searched.
    for (const QString &folder : {executable_dir(), QDir::currentPath()}) {
        if (folder.isEmpty())
            continue;
        const QFileInfo candidate(QDir(folder).filePath(name));
        // Folders usually carry the execute permission too, so isFile is needed to keep a folder
        // of that name from matching.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

bool start_program_by_bare_name(const QString &stem, QString *error)
{
    const QString path = find_program_by_bare_name(stem);
    if (path.isEmpty()) {
        if (error != nullptr)
            *error = QStringLiteral("找不到程序 %1").arg(executable_name(stem));
        return false;
    }
    QProcess process;
    process.setProgram(path);
    process.setWorkingDirectory(QDir::currentPath());
    if (!process.startDetached()) {
        if (error != nullptr)
            *error = process.errorString();
        return false;
    }
    return true;
}

#ifndef Q_OS_WIN
namespace {

// The folders under /proc of the processes running now.
QStringList process_folders()
{
    QStringList folders;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool numeric = false;
        // Process folders are named by their number: 1234 is kept, while self and sys fail the
        // conversion and are skipped.
        it.fileName().toLongLong(&numeric);
        if (numeric)
            folders.append(it.filePath());
    }
    return folders;
}

} // namespace

QStringList running_program_names()
{
    // Each process's executable file name, as a process list shows it.
    QStringList names;
    for (const QString &folder : process_folders()) {
        QString name = QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget();
        if (name.isEmpty()) {
            // Another user's process: its command line still names the program.
            QFile cmdline(folder + QStringLiteral("/cmdline"));
            // The arguments in cmdline are separated by zero bytes, so the first piece is the
            // program as it was called. A kernel thread has an empty command line, leaves the name
            // empty and is not listed.
            if (cmdline.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(cmdline.read(4096).split('\0').value(0));
        }
        name = name.section(QLatin1Char('/'), -1);
        // Linux adds this ending, ten characters long, once the executable file has been removed
        // or replaced: "client (deleted)" becomes "client".
        if (name.endsWith(QStringLiteral(" (deleted)")))
            name.chop(10);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}
#else
QStringList running_program_names()
{
    QProcess tasklist;
    tasklist.start(QStringLiteral("tasklist"), {});
    if (!tasklist.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(tasklist.readAllStandardOutput()).split(QLatin1Char('\n'));
}
#endif

bool is_program_running(const QString &stem)
{
    const QString name = executable_name(stem);
    for (const QString &entry : running_program_names()) {
        // A search within the entry, because on Windows an entry is a whole tasklist line with
        // further columns after the name.
        if (entry.contains(name))  // case-sensitive, as the process list writes it
            return true;
    }
    return false;
}

#ifndef Q_OS_WIN
std::optional<bool> is_program_file_running(const QString &path, QString * /*error*/)
{
    // The links under /proc name the resolved file, so symbolic links in the given path are
    // resolved before comparing. A file that does not exist gives an empty path and counts as not
    // running.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    for (const QString &folder : process_folders()) {
        const QString exe = QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget();
        if (exe.endsWith(QStringLiteral(" (deleted)")))
            continue; // runs a file that is no longer this one
        if (!exe.isEmpty() && exe == wanted)
            return true;
    }
    return false;
}
#else
std::optional<bool> is_program_file_running(const QString &path, QString *error)
{
    QProcess tasklist;
    tasklist.start(QStringLiteral("tasklist"), {});
    const bool finished = tasklist.waitForStarted(10000) && tasklist.waitForFinished(10000);
    if (!finished || tasklist.exitStatus() != QProcess::NormalExit || tasklist.exitCode() != 0) {
        if (error != nullptr) {
            *error = !finished ? QStringLiteral("tasklist: ") + tasklist.errorString()
                               : QStringLiteral("tasklist: exit code %1").arg(tasklist.exitCode());
        }
        // A tasklist that ran out of time may still be alive. It is ended and given a second to
        // finish before the QProcess object goes away. The error text was taken before this, so it
        // describes the first failure.
        tasklist.kill();
        tasklist.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(tasklist.readAllStandardOutput()).contains(QFileInfo(path).fileName());
}
#endif

} // namespace platform
