#include "updater/copy_and_replace.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace update {
namespace {

const QString new_suffix = QStringLiteral(".vorn-new");
const QString old_suffix = QStringLiteral(".vorn-old");

struct Staged
{
    QString target;
    QString fresh;      // written beside the target
    bool had_old = false;
    bool moved_old = false;
    bool moved_in = false;
};

// Copies `source` to `fresh` with its times and read-only state.
std::optional<QString> write_beside(const QFileInfo &source, const QString &fresh)
{
    QFile in(source.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(in.fileName(), in.errorString());
    QFile out(fresh);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return QStringLiteral("%1: %2").arg(in.fileName(), in.errorString());
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    }
    if (!out.flush())
        return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    out.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    out.setFileTime(source.lastRead(), QFileDevice::FileAccessTime);
    out.close();
    // The "user" flags say what the current user may do, not the file's mode.
    const QFile::Permissions mode =
        source.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    if (!out.setPermissions(mode))
        return QStringLiteral("%1: %2").arg(out.fileName(), out.errorString());
    return std::nullopt;
}

// Undoes what the call did, last step first.
void roll_back(QList<Staged> &staged, const QStringList &made_folders)
{
    for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
        if (it->moved_in)
            QFile::remove(it->target);
        if (it->moved_old)
            QFile::rename(it->target + old_suffix, it->target);
        if (!it->moved_in)
            QFile::remove(it->fresh);
    }
    for (auto it = made_folders.crbegin(); it != made_folders.crend(); ++it)
        QDir().rmdir(*it);
}

} // namespace

std::optional<QString> copy_and_replace(const QString &src_dir, const QString &dst_dir)
{
    const QDir src(src_dir);
    const QDir dst(dst_dir);
    QStringList folders;
    QList<QFileInfo> files;
    QDirIterator it(src.absolutePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir())
            folders.append(src.relativeFilePath(info.absoluteFilePath()));
        else if (info.isFile())
            files.append(info);
    }
    // Parents before children; files in the order of their paths, so a run is repeatable.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) < b.count(QLatin1Char('/'));
    });
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.absoluteFilePath() < b.absoluteFilePath();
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
        if (info.exists() || info.isSymLink())
            return fail(QStringLiteral("%1: not a folder").arg(target));
        std::error_code error;
        if (!std::filesystem::create_directory(target.toStdU16String(), error))
            return fail(QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(error.message())));
        made_folders.append(target);
    }

    // Stage 1: every file written beside its target; nothing of the old tree changes yet.
    for (const QFileInfo &source : files) {
        Staged entry;
        entry.target = dst.absoluteFilePath(src.relativeFilePath(source.absoluteFilePath()));
        entry.fresh = entry.target + new_suffix;
        const QFileInfo old(entry.target);
        if (old.isSymLink() || (old.exists() && !old.isFile()))
            return fail(QStringLiteral("%1: not a file").arg(entry.target));
        entry.had_old = old.exists();
        // A read-only file of the installation is not written over.
        if (entry.had_old && !old.isWritable())
            return fail(QStringLiteral("%1: read-only").arg(entry.target));
        QFile::remove(entry.fresh);
        QFile::remove(entry.target + old_suffix);
        staged.append(entry);
        if (const std::optional<QString> error = write_beside(source, entry.fresh))
            return fail(*error);
    }

    // Stage 2: the old files step aside and the new ones move in.
    for (Staged &entry : staged) {
        if (entry.had_old) {
            QFile old(entry.target);
            if (!old.rename(entry.target + old_suffix))
                return fail(QStringLiteral("%1: %2").arg(entry.target, old.errorString()));
            entry.moved_old = true;
        }
        QFile fresh(entry.fresh);
        if (!fresh.rename(entry.target))
            return fail(QStringLiteral("%1: %2").arg(entry.target, fresh.errorString()));
        entry.moved_in = true;
    }

    // Everything is in: the replaced files can go.
    for (const Staged &entry : std::as_const(staged)) {
        if (entry.moved_old)
            QFile::remove(entry.target + old_suffix);
    }
    return std::nullopt;
}

} // namespace update
