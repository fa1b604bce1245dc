/*
 * Opens, creates and finishes files below one root folder while refusing links on the way, with
 * one implementation for POSIX and one for Windows. On POSIX each step is opened relative to the
 * descriptor of the step before, starting from the root's, and the last folder reached stays open
 * for the next call. On Windows paths are rebuilt from the root's path and their steps are checked
 * for links. In both, a caller gets a folder, makes the subfolders, creates a file in them, writes
 * it and then hands it to finish_file. A failing call writes its reason through `error`, which
 * must therefore not be null.
 */
#include "updater/safe_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <sddl.h>

#include <QRandomGenerator>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace update {

namespace {

// Joins the first `count` steps, so {"a", "b", "c.txt"} with 2 gives "a/b". Error messages use it
// to name the step that failed.
QString joined(const QStringList &steps, qsizetype count)
{
    return steps.mid(0, count).join(QLatin1Char('/'));
}

} // namespace

#ifndef Q_OS_WIN

namespace {

// Reads errno, so it has to run right after the failed call. The error paths below call it before
// ::close, which could overwrite errno.
QString system_error(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, qt_error_string(errno));
}

// The next step below `dir`, a folder and no link (O_NOFOLLOW refuses a link as the last
// step; every earlier step was opened the same way).
int open_step(int dir, const QString &step)
{
    return ::openat(dir, QFile::encodeName(step).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

std::unique_ptr<SafeFolder> SafeFolder::make_fresh(const QString &parent, const QString &prefix, QString *error)
{
    // mkdtemp replaces the six X in place, so the name sits in a writable buffer, and line by line
    // the same buffer then holds the real name that is opened.
    QByteArray name = QFile::encodeName(QDir(parent).absoluteFilePath(prefix + QStringLiteral("XXXXXX")));
    // mkdtemp makes the folder exclusively, mode 0700.
    if (::mkdtemp(name.data()) == nullptr) {
        *error = system_error(QDir(parent).absoluteFilePath(prefix));
        return nullptr;
    }
    return open(QFile::decodeName(name), error);
}

std::unique_ptr<SafeFolder> SafeFolder::open(const QString &path, QString *error)
{
    // O_NOFOLLOW applies to the last component only; links earlier in `path` are followed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = system_error(path);
        return nullptr;
    }
    std::unique_ptr<SafeFolder> folder(new SafeFolder);
    // From here on the descriptor belongs to the object, and the destructor closes it. Later calls
    // start from it, while m_path serves only for messages and path().
    folder->m_fd = fd;
    folder->m_path = path;
    return folder;
}

SafeFolder::~SafeFolder()
{
    if (m_last_fd >= 0)
        ::close(m_last_fd);
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns the cached descriptor when the parent steps are those of the last call, otherwise walks
// down from the root and replaces the cache. `steps` must not be empty. For {"a", "b", "c.txt"} it
// opens "a", then "b"; for {"c.txt"} the loop does nothing and a duplicate of the root is
// returned. A failed walk returns -1 and leaves the earlier cache in place.
int SafeFolder::open_parent(const QStringList &steps, QString *error)
{
    const QStringList parent = steps.mid(0, steps.size() - 1);
    // Held open since it was walked, it is the same folder whatever happened to its path.
    if (m_last_fd >= 0 && parent == m_last_steps)
        return m_last_fd;
    // A duplicate, because the loop closes each folder once the next one is open, and m_fd itself
    // must stay open.
    int dir = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) {
        *error = system_error(m_path);
        return -1;
    }
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const int next = open_step(dir, steps[i]);
        if (next < 0) {
            *error = system_error(joined(steps, i + 1));
            ::close(dir);
            return -1;
        }
        ::close(dir);
        dir = next;
    }
    if (m_last_fd >= 0)
        ::close(m_last_fd);
    // The descriptor and its steps change together; if they differed, files would land in the
    // wrong folder.
    m_last_fd = dir;
    m_last_steps = parent;
    return dir;
}

// Makes and opens one step at a time, so each mkdirat acts in a folder already held open. After
// {"a", "b"} the cache holds "a/b", and create_file for {"a", "b", "c.txt"} uses it without
// another walk. Folders made before a failure are left behind.
bool SafeFolder::make_folders(const QStringList &steps, QString *error)
{
    if (m_last_fd >= 0 && steps == m_last_steps)
        return true; // made and walked for the entry before
    int dir = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) {
        *error = system_error(m_path);
        return false;
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QByteArray step = QFile::encodeName(steps[i]);
        // EEXIST is no failure yet, as the name may be a folder, a file or a link. The open_step
        // below settles it, since it accepts only a real folder. The umask may narrow 0755.
        if (::mkdirat(dir, step.constData(), 0755) != 0 && errno != EEXIST) {
            *error = system_error(joined(steps, i + 1));
            ::close(dir);
            return false;
        }
        const int next = open_step(dir, steps[i]);
        if (next < 0) {
            *error = system_error(joined(steps, i + 1));
            ::close(dir);
            return false;
        }
        ::close(dir);
        dir = next;
    }
    // The entry's file comes next, in this folder.
    if (m_last_fd >= 0)
        ::close(m_last_fd);
    m_last_fd = dir;
    m_last_steps = steps;
    return true;
}

bool SafeFolder::create_file(const QStringList &steps, QFile &file, QString *error)
{
    const int dir = open_parent(steps, error);
    if (dir < 0)
        return false;
    // O_EXCL makes the call fail if the name exists in any form, even as a dangling link, so
    // nothing is overwritten.
    const int fd = ::openat(dir, QFile::encodeName(steps.last()).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = system_error(steps.join(QLatin1Char('/')));
        return false;
    }
    // Once this succeeds, `file` owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

bool SafeFolder::open_file(const QStringList &steps, QFile &file, QString *error)
{
    const int dir = open_parent(steps, error);
    if (dir < 0)
        return false;
    const int fd = ::openat(dir, QFile::encodeName(steps.last()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = system_error(steps.join(QLatin1Char('/')));
        return false;
    }
    // O_RDONLY opens a directory as well, so the kind is tested on the descriptor itself. The
    // message is fixed because a wrong kind sets no errno.
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1: not a file").arg(steps.join(QLatin1Char('/')));
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

// Flushes, sets the time, sets the mode, then closes. On failure `file` stays open for the caller
// to deal with.
bool SafeFolder::finish_file(QFile &file, const QDateTime &modified, std::optional<QFile::Permissions> mode,
                             QString *error)
{
    // Data still in Qt's buffer would be written after the time was set and would move it to the
    // present.
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
    const int fd = file.handle();
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        struct timespec times[2];
        times[0].tv_sec = 0;
        // UTIME_OMIT leaves the access time as it is; the seconds beside it are ignored.
        times[0].tv_nsec = UTIME_OMIT;
        // Milliseconds split into seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns.
        times[1].tv_sec = time_t(ms / 1000);
        times[1].tv_nsec = long((ms % 1000) * 1000000);
        if (::futimens(fd, times) != 0) {
            *error = system_error(QStringLiteral("time"));
            return false;
        }
    }
    if (mode) {
        // Built from the owner, group and other flags only, so set-user-ID, set-group-ID and
        // sticky bits are never set. Read and write for the owner with read for group and others
        // gives 0644. Unlike the mode given at creation, fchmod is not subject to the umask.
        mode_t bits = 0;
        const QFile::Permissions p = *mode;
        bits |= (p & QFile::ReadOwner) ? S_IRUSR : 0;
        bits |= (p & QFile::WriteOwner) ? S_IWUSR : 0;
        bits |= (p & QFile::ExeOwner) ? S_IXUSR : 0;
        bits |= (p & QFile::ReadGroup) ? S_IRGRP : 0;
        bits |= (p & QFile::WriteGroup) ? S_IWGRP : 0;
        bits |= (p & QFile::ExeGroup) ? S_IXGRP : 0;
        bits |= (p & QFile::ReadOther) ? S_IROTH : 0;
        bits |= (p & QFile::WriteOther) ? S_IWOTH : 0;
        bits |= (p & QFile::ExeOther) ? S_IXOTH : 0;
        if (::fchmod(fd, bits) != 0) {
            *error = system_error(QStringLiteral("mode"));
            return false;
        }
    }
    file.close();
    return true;
}

#else // Q_OS_WIN

// Windows: every step is checked before it is used (no symbolic link, junction or other
// reparse point); the folder made for a run is new, its name unforeseeable, and it inherits
// nothing from the work folder: only the system, administrators and its owner may use it,
// so with the updater elevated a process without elevation cannot change what it holds.

std::unique_ptr<SafeFolder> SafeFolder::make_fresh(const QString &parent, const QString &prefix, QString *error)
{
    // In the string below, P shuts out entries inherited from the parent, and OICI passes these
    // entries on to the files and folders made inside.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)",
                                                              SDDL_REVISION_1, &descriptor, nullptr)) {
        *error = qt_error_string(int(GetLastError()));
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    // Starts as "already exists" so that the loop is entered. A name collision draws another name,
    // up to 100 times; any other error ends the loop at once and is the one reported.
    DWORD failure = ERROR_ALREADY_EXISTS;
    QString made;
    for (int attempt = 0; attempt < 100 && failure == ERROR_ALREADY_EXISTS; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters.at(int(QRandomGenerator::system()->bounded(quint32(letters.size()))));
        const QString path = QDir(parent).absoluteFilePath(name);
        if (CreateDirectoryW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), &attributes)) {
            made = path;
            break;
        }
        failure = GetLastError();
    }
    // The conversion allocated the descriptor and `attributes` points to it, so it is freed only
    // after the last attempt.
    LocalFree(descriptor);
    if (made.isEmpty()) {
        *error = qt_error_string(int(failure));
        return nullptr;
    }
    return open(made, error);
}

std::unique_ptr<SafeFolder> SafeFolder::open(const QString &path, QString *error)
{
    const QFileInfo info(path);
    // isDir() is also true for a link to a folder, hence the separate link tests.
    if (!info.isDir() || info.isSymbolicLink() || info.isJunction()) {
        *error = QStringLiteral("%1: not a plain folder").arg(path);
        return nullptr;
    }
    std::unique_ptr<SafeFolder> folder(new SafeFolder);
    // Made absolute so that a later change of the current directory does not move the root.
    folder->m_path = QDir(path).absolutePath();
    return folder;
}

SafeFolder::~SafeFolder() = default;

// Tests each prefix from 1 to `count` steps: with 2, {"a", "b", "c.txt"} has "a" and "a/b" tested.
// A step that does not exist passes, which lets make_folders call this before making it; a count
// of 0 tests nothing.
bool SafeFolder::check_steps(const QStringList &steps, int count, QString *error) const
{
    for (int i = 1; i <= count; ++i) {
        const QFileInfo info(QDir(m_path).filePath(joined(steps, i)));
        if (info.isSymbolicLink() || info.isJunction() || info.isShortcut()) {
            *error = QStringLiteral("%1: a link").arg(joined(steps, i));
            return false;
        }
    }
    return true;
}

bool SafeFolder::make_folders(const QStringList &steps, QString *error)
{
    for (int i = 1; i <= steps.size(); ++i) {
        if (!check_steps(steps, i, error))
            return false;
        const QString path = QDir(m_path).filePath(joined(steps, i));
        // mkdir makes one level only, so parents come first. A file with this name is not a folder
        // and makes mkdir fail.
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path)) {
            *error = QStringLiteral("%1: the folder cannot be made").arg(joined(steps, i));
            return false;
        }
    }
    return check_steps(steps, int(steps.size()), error);
}

bool SafeFolder::create_file(const QStringList &steps, QFile &file, QString *error)
{
    // Leaves out the last step, which should not exist yet; NewOnly refuses it if it does.
    if (!check_steps(steps, int(steps.size()) - 1, error))
        return false;
    file.setFileName(QDir(m_path).filePath(steps.join(QLatin1Char('/'))));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool SafeFolder::open_file(const QStringList &steps, QFile &file, QString *error)
{
    // Here the last step is checked too, because the file itself could be a link.
    if (!check_steps(steps, int(steps.size()), error))
        return false;
    file.setFileName(QDir(m_path).filePath(steps.join(QLatin1Char('/'))));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool SafeFolder::finish_file(QFile &file, const QDateTime &modified, std::optional<QFile::Permissions> mode,
                             QString *error)
{
    // Flushed first, so that no buffered write follows the setting of the time. An invalid time or
    // an absent mode skips its step.
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime)) {
        *error = file.errorString();
        return false;
    }
    if (mode && !file.setPermissions(*mode)) {
        *error = file.errorString();
        return false;
    }
    file.close();
    return true;
}

#endif

} // namespace update
