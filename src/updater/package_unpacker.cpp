#include "updater/package_unpacker.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace update {
namespace {

constexpr qint64 chunk_size = 256 * 1024;
constexpr quint32 unix_type_mask = 0170000;
constexpr quint32 unix_symlink = 0120000;

UnpackResult damaged(const QString &why)
{
    return {UnpackResult::Status::Damaged, why};
}

UnpackResult failed(const QString &why)
{
    return {UnpackResult::Status::Failed, why};
}

bool is_symbolic_link(const QuaZipFileInfo64 &info)
{
    // The Unix mode sits in the high half of the external attributes, whichever system
    // claims to have made the archive.
    return info.isSymbolicLink() || ((info.externalAttr >> 16) & unix_type_mask) == unix_symlink;
}

// Copies the current entry to `path`; the running total counts every byte written.
UnpackResult write_entry(QuaZip &zip, const QuaZipFileInfo64 &info, const QString &path,
                         qint64 max_total_bytes, qint64 &total)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("%1: cannot be read (zip error %2)").arg(info.name).arg(entry.getZipError()));
    // A stored entry occupies exactly its size; anything else is a lie about one of them.
    if (info.method == 0 && info.compressedSize != info.uncompressedSize)
        return damaged(QStringLiteral("%1: recorded sizes disagree").arg(info.name));
    QFile out(path);
    // A name that came before (twice in one archive) is not written over.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed(QStringLiteral("%1: %2").arg(path, out.errorString()));
    qint64 entry_bytes = 0;
    QByteArray chunk(chunk_size, Qt::Uninitialized);
    for (;;) {
        const qint64 n = entry.read(chunk.data(), chunk.size());
        if (n < 0)
            return damaged(QStringLiteral("%1: corrupt data (zip error %2)").arg(info.name).arg(entry.getZipError()));
        if (n == 0)
            break;
        if (n > max_total_bytes - total)
            return damaged(QStringLiteral("%1: the archive unpacks to more than %2 bytes").arg(info.name).arg(max_total_bytes));
        total += n;
        entry_bytes += n;
        if (out.write(chunk.constData(), n) != n)
            return failed(QStringLiteral("%1: %2").arg(path, out.errorString()));
    }
    entry.close();
    // The reader stops at the recorded size and checks the checksum only when it got
    // there: an entry that ends early would otherwise pass.
    if (entry_bytes != qint64(info.uncompressedSize))
        return damaged(QStringLiteral("%1: %2 bytes where %3 are recorded").arg(info.name).arg(entry_bytes).arg(info.uncompressedSize));
    if (entry.getZipError() != UNZ_OK)
        return damaged(QStringLiteral("%1: corrupt data (zip error %2)").arg(info.name).arg(entry.getZipError()));
    if (info.dateTime.isValid())
        out.setFileTime(info.dateTime, QFileDevice::FileModificationTime);
    if (!out.flush())
        return failed(QStringLiteral("%1: %2").arg(path, out.errorString()));
    out.close();
    if ((info.externalAttr >> 16) != 0)
        out.setPermissions(info.getPermissions());
    return {};
}

} // namespace

bool entry_name_is_safe(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // A drive ("C:"), a drive-relative path, or an NTFS stream name.
    if (name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    const QStringList steps = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &step : steps) {
        if (step == QStringLiteral(".."))
            return false;
    }
    return true;
}

UnpackResult unpack_package(QIODevice &package, const QString &target_dir, qint64 max_total_bytes)
{
    const QString root = QDir(target_dir).absolutePath();
    QuaZip zip(&package);
    zip.setAutoClose(false); // the caller's open file stays open
    if (!zip.open(QuaZip::mdUnzip))
        return damaged(QStringLiteral("not a ZIP archive (zip error %1)").arg(zip.getZipError()));
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return damaged(QStringLiteral("an entry header cannot be read (zip error %1)").arg(zip.getZipError()));
        if (!entry_name_is_safe(info.name))
            return damaged(QStringLiteral("%1: the name leads outside the folder").arg(info.name));
        if (is_symbolic_link(info))
            return damaged(QStringLiteral("%1: a symbolic link").arg(info.name));
        const QString relative = QString(info.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + relative);
        if (!path.startsWith(root + QLatin1Char('/')))
            return damaged(QStringLiteral("%1: the name leads outside the folder").arg(info.name));
        if (relative.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return failed(QStringLiteral("%1: the folder cannot be made").arg(path));
            continue;
        }
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            return failed(QStringLiteral("%1: the folder cannot be made").arg(parent));
        const UnpackResult written = write_entry(zip, info, path, max_total_bytes, total);
        if (written.status != UnpackResult::Status::Done)
            return written;
    }
    if (zip.getZipError() != UNZ_OK)
        return damaged(QStringLiteral("the entry list is corrupt (zip error %1)").arg(zip.getZipError()));
    zip.close();
    return {};
}

} // namespace update
