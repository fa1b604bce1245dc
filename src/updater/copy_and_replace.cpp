/*
 * Installs an unpacked tree over a folder in steps that can be undone. Missing folders are made
 * first, then each new file is written in full beside its target, and only when all are written do
 * the old files get renamed away and the new ones renamed in. Staged entries and the list of made
 * folders record how far this got, and roll_back works through them when a step fails. The result
 * is the reason for a failure, or no value when everything is in place.
 */
#include "updater/copy_and_replace.h"

#include <algorithm>
#include <memory>
#include <filesystem>
#include <system_error>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "updater/safe_folder.h"

namespace update {
namespace {

// Added to the full file name, so both copies lie in the target's own folder and the renames need
// not cross file systems: app.dat goes with app.dat.vorn-new and app.dat.vorn-old. Files with
// these names beside a target are deleted.
const QString new_suffix = QStringLiteral(".vorn-new");
const QString old_suffix = QStringLiteral(".vorn-old");

// The progress of one file. Each moved flag is set only after its rename succeeded, so roll_back
// undoes just what really happened.
struct Staged
{
    QString target;
    QString fresh;      // written beside the target
    bool had_old = false;
    bool moved_old = false;
    bool moved_in = false;
};

// Copies the unpacked file to `fresh` with its time and mode: the recorded one, else the
// replaced file's, else 0644.
std::optional<QString> write_beside(SafeFolder &source_root, const UnpackedFile &source, const QString &target,
                                    const QString &fresh)
{
    QFile in;
    QString error;
    if (!source_root.open_file(source.path.split(QLatin1Char('/')), in, &error))
        return error;
    QFile out(fresh);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    // Copied in pieces of 1 MiB, so a large file need not fit in memory. The buffer may start
    // uninitialized because only the n bytes just read are written out.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return QStringLiteral("%1: %2").arg(source.path, in.errorString());
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    }
    // Brings out write errors still held back by buffering, such as a full disk, while the old
    // file is untouched. It also comes before the times are set, since a later write would change
    // the modification time again.
    if (!out.flush())
        return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    if (source.modified.isValid())
        out.setFileTime(source.modified, QFileDevice::FileModificationTime);
    out.setFileTime(QFileInfo(QDir(source_root.path()).filePath(source.path)).lastRead(), QFileDevice::FileAccessTime);
    out.close();
    // The "user" flags say what the current user may do, not the file's mode.
    const QFile::Permissions user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (source.has_mode)
        mode = source.mode & ~user;
    else if (const QFileInfo replaced(target); replaced.isFile())
        mode = replaced.permissions() & ~user;
    // Set last, after the content is written and the file closed, because the mode may forbid
    // writing.
    if (!out.setPermissions(mode))
        return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    return std::nullopt;
}

// Undoes what the call did, last step first.
void roll_back(QList<Staged> &staged, const QStringList &made_folders)
{
    // The new file must leave the target's name before the old one returns, as QFile::rename does
    // not overwrite. If only the second rename of an entry failed, the old file goes back and the
    // fresh one is removed; an entry that never got past stage 1 just loses its fresh file.
    for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
        if (it->moved_in)
            QFile::remove(it->target);
        if (it->moved_old)
            QFile::rename(it->target + old_suffix, it->target);
        if (!it->moved_in)
            QFile::remove(it->fresh);
    }
    // Folders were made parents first, so going backwards empties each parent before its turn.
    // rmdir removes only empty folders, so one that has gained other content stays.
    for (auto it = made_folders.crbegin(); it != made_folders.crend(); ++it)
        QDir().rmdir(*it);
}

} // namespace

std::optional<QString> copy_and_replace(const UnpackedTree &tree, const QString &dst_dir)
{
    const QDir dst(dst_dir);
    QString open_error;
    // Nothing has been changed yet, so a failure here returns directly without a roll-back.
    const std::unique_ptr<SafeFolder> source_root = SafeFolder::open(tree.root, &open_error);
    if (!source_root)
        return open_error;
    QStringList folders = tree.folders;
    QList<UnpackedFile> files = tree.files;
    // Parents before children; files in the order of their paths, so a run is repeatable.
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        // The number of slashes is the depth: "a" has 0 and "a/b" has 1. Folders of equal depth
        // keep their given order.
        return a.count(QLatin1Char('/')) < b.count(QLatin1Char('/'));
    });
    std::sort(files.begin(), files.end(), [](const UnpackedFile &a, const UnpackedFile &b) {
        return a.path < b.path;
    });

    QStringList made_folders;
    QList<Staged> staged;
    const auto fail = [&](const QString &why) {
        roll_back(staged, made_folders);
        return std::optional<QString>(why);
    };

    for (const QString &folder : folders) {
        const QString target = dst.absoluteFilePath(folder);
        const QFileInfo info(target);
        if (info.isDir())
            continue;
        // A link to a folder already passed as a folder above. What is left is a file or a link
        // that leads to no folder; exists() is false for a dangling link, hence the second test.
        if (info.exists() || info.isSymLink())
            return fail(QStringLiteral("%1: not a folder").arg(target));
        std::error_code error;
        // Makes one level only, which is why parents have to come first. It also returns false for
        // a folder that already exists, so made_folders lists only folders this call made.
        if (!std::filesystem::create_directory(target.toStdU16String(), error))
            return fail(QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(error.message())));
        made_folders.append(target);
    }

    // Stage 1: every file written beside its target; nothing of the old tree changes yet.
    for (const UnpackedFile &source : std::as_const(files)) {
        Staged entry;
        entry.target = dst.absoluteFilePath(source.path);
        entry.fresh = entry.target + new_suffix;
        const QFileInfo old(entry.target);
        // A link is refused even when it leads to a regular file, and a dangling one is caught as
        // well.
        if (old.isSymLink() || (old.exists() && !old.isFile()))
            return fail(QStringLiteral("%1: not a file").arg(entry.target));
        entry.had_old = old.exists();
        // A read-only file of the installation is not written over.
        if (entry.had_old && !old.isWritable())
            return fail(QStringLiteral("%1: read-only").arg(entry.target));
        QFile::remove(entry.fresh);
        // A leftover of an earlier run under this name would make the first rename of stage 2
        // fail.
        QFile::remove(entry.target + old_suffix);
        // Listed before the writing starts, so that a half-written fresh file is removed by the
        // roll-back too.
        staged.append(entry);
        if (const std::optional<QString> error = write_beside(*source_root, source, entry.target, entry.fresh))
            return fail(*error);
    }

    // Stage 2: the old files step aside and the new ones move in.
    for (Staged &entry : staged) {
        if (entry.had_old) {
            QFile old(entry.target);
            if (!old.rename(entry.target + old_suffix))
                return fail(QStringLiteral("%1: %2").arg(entry.target, old.errorString()));
            // Noted at once: if the next rename fails, the roll-back must know that the old file
            // is waiting under its other name.
            entry.moved_old = true;
        }
        QFile fresh(entry.fresh);
        if (!fresh.rename(entry.target))
            return fail(QStringLiteral("%1: %2").arg(entry.target, fresh.errorString()));
        entry.moved_in = true;
    }

    // Everything is in: the replaced files can go.
    for (const Staged &entry : std::as_const(staged)) {
        // A replaced file that cannot be removed, such as a program still running on Windows, does
        // not fail the update; it stays until a later run brings the same file.
        if (entry.moved_old)
            QFile::remove(entry.target + old_suffix);
    }
    return std::nullopt;
}

} // namespace update
