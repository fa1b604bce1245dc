/*
 * Unpacks a ZIP package in two passes, so that nothing is written before every entry has been
 * checked. unpack_package first has read_central_directory parse the directory into a list and
 * check_entries decode and test each record. Then QuaZip does the extraction in unpack_into and
 * write_entry, and each entry it reaches is compared with the record at the same place in the
 * list. Damaged reports trouble with the package, Failed trouble with creating folders or files.
 * If the second pass fails, the new folder is removed again.
 */
#include "updater/package_unpacker.h"

#include <memory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include "updater/safe_folder.h"

namespace update {
namespace {

constexpr qint64 chunk_size = 256 * 1024;
// The file type sits above the permission bits of a Unix mode: 0100644 & 0170000 gives 0100000, a
// plain file.
constexpr quint32 unix_type_mask = 0170000;
constexpr quint32 unix_symlink = 0120000;
constexpr quint32 unix_folder = 0040000;
constexpr quint32 unix_file = 0100000;
constexpr quint16 flag_utf8 = 0x0800;
constexpr quint16 extra_zip64 = 0x0001;
constexpr quint16 extra_unicode_path = 0x7075;
constexpr qint64 eocd_size = 22;
constexpr qint64 max_comment = 0xFFFF;

UnpackResult damaged(const QString &why)
{
    return {UnpackResult::Status::Damaged, why, {}};
}

UnpackResult failed(const QString &why)
{
    return {UnpackResult::Status::Failed, why, {}};
}

// One entry as the central directory records it.
struct CentralEntry
{
    // Kept beside the decoded name because the comparison with the local header and the CRC of the
    // Unicode Path field need the recorded bytes.
    QByteArray raw_name;
    QString name; // decoded
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    // The sizes and the offset are 32 bits wide in the record; 64 bits leave room for the values
    // of a ZIP64 field.
    quint64 compressed = 0;
    quint64 uncompressed = 0;
    quint64 local_offset = 0;
    quint32 external = 0;
    QByteArray extra;

    // Tools that record a Unix mode put it in the upper half: 0x81A40000 gives 0x81A4, which is
    // 0100644. The result is 0 when the archive has no such mode.
    quint32 unix_mode() const { return external >> 16; }
};

// These three readers accept any alignment but check no length; the caller has to make sure that
// the bytes are there.
quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint64 u64(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

// A short read counts as a failure, so after true `out` holds exactly `size` bytes. Offsets above
// the signed range arrive here as negative numbers and are refused.
bool read_at(QIODevice &device, qint64 offset, qint64 size, QByteArray &out)
{
    if (offset < 0 || size < 0 || !device.seek(offset))
        return false;
    out = device.read(size);
    return out.size() == size;
}

// The data of the extra field `id` in an extra block, or nothing.
std::optional<QByteArray> extra_field(const QByteArray &extra, quint16 id)
{
    qsizetype at = 0;
    // Each field is a 2-byte id, a 2-byte length and the data, so a field with 5 bytes of data
    // moves the position by 9. The first field with the id wins, and a length running past the
    // block ends the search without a result.
    while (at + 4 <= extra.size()) {
        const quint16 field = u16(extra.constData() + at);
        const quint16 size = u16(extra.constData() + at + 2);
        if (at + 4 + size > extra.size())
            return std::nullopt;
        if (field == id)
            return extra.mid(at + 4, size);
        at += 4 + size;
    }
    return std::nullopt;
}

std::optional<QString> strict_utf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error and not as the start of more
    // input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Code page 936, as Chinese Windows tools write names: a trail byte 0x5C is part of its
// character, never a separator. A byte sequence GBK has no character for is refused, and
// so are the private-use characters the decoder gives to unassigned codes.
std::optional<QString> strict_gbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    // Not every Qt build can decode GBK. Without the decoder the name is refused, not guessed.
    if (!decoder.isValid())
        return std::nullopt;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter || (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF))
            return std::nullopt;
    }
    return text;
}

// The entry name in this order: the UTF-8 flag; a valid Info-ZIP Unicode Path field
// (version 1, the CRC-32 of the very name bytes); bytes that are valid UTF-8 (tools on
// Linux and macOS write UTF-8 without the flag); GBK. Nothing when none of them fits.
std::optional<QString> decode_name(const CentralEntry &entry)
{
    // With the flag set there is no second try: bytes that are not valid UTF-8 make the name
    // unreadable.
    if (entry.flags & flag_utf8)
        return strict_utf8(entry.raw_name);
    if (const std::optional<QByteArray> field = extra_field(entry.extra, extra_unicode_path);
        field && field->size() > 5 && quint8(field->at(0)) == 1) {
        const quint32 recorded = u32(field->constData() + 1);
        const quint32 actual = quint32(crc32(0L, reinterpret_cast<const Bytef *>(entry.raw_name.constData()),
                                             uInt(entry.raw_name.size())));
        // A different checksum means that the entry was renamed by a tool that left this field as
        // it was, so its name is out of date and the recorded bytes are decoded below.
        if (recorded == actual) {
            if (const std::optional<QString> name = strict_utf8(field->mid(5)))
                return name;
        }
    }
    if (const std::optional<QString> name = strict_utf8(entry.raw_name))
        return name;
    return strict_gbk(entry.raw_name);
}

// For messages: the decoded name, or the raw bytes shown as well as they go.
QString shown_name(const CentralEntry &entry)
{
    // Used before decoding has succeeded too, when `name` is still empty.
    return entry.name.isEmpty() ? QString::fromLatin1(entry.raw_name.toPercentEncoding("/\\._-")) : entry.name;
}

// Reads the central directory (ZIP64 included), the last end record of the file counting,
// as the extracting reader finds it too.
std::optional<QString> read_central_directory(QIODevice &device, QList<CentralEntry> &entries)
{
    const qint64 size = device.size();
    if (size < eocd_size)
        return QStringLiteral("不是 ZIP 文件");
    // The end record has 22 bytes and a comment of at most 65535 after it, so the record starts
    // within the last 65557 bytes, and no more than that is read.
    const qint64 tail_start = qMax<qint64>(0, size - eocd_size - max_comment);
    QByteArray tail;
    if (!read_at(device, tail_start, size - tail_start, tail))
        return QStringLiteral("更新包无法读取");
    // Searches backwards from the last place where a whole record fits. Without a comment the
    // first position tested is already the right one.
    qsizetype at = tail.size() - eocd_size;
    for (; at >= 0; --at) {
        if (u32(tail.constData() + at) == 0x06054b50)
            break;
    }
    if (at < 0)
        return QStringLiteral("不是 ZIP 文件");
    const char *end = tail.constData() + at;
    quint64 count = u16(end + 10);
    quint64 directory_size = u32(end + 12);
    quint64 directory_offset = u32(end + 16);
    // Both disk numbers must be 0: an archive split over several files is not supported.
    if (u16(end + 4) != 0 || u16(end + 6) != 0)
        return QStringLiteral("分卷 ZIP 文件不受支持");
    // A field with all bits set says that the real value stands in the ZIP64 end record. One such
    // field is enough to take all three values from there.
    if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
        // The locator is 20 bytes long and lies directly before the end record; its bytes 8 to 15
        // give the position of the ZIP64 end record.
        const qint64 locator_at = tail_start + at - 20;
        QByteArray locator;
        if (!read_at(device, locator_at, 20, locator) || u32(locator.constData()) != 0x07064b50)
            return QStringLiteral("ZIP64 目录记录缺失");
        QByteArray end64;
        if (!read_at(device, qint64(u64(locator.constData() + 8)), 56, end64) || u32(end64.constData()) != 0x06064b50)
            return QStringLiteral("ZIP64 目录记录损坏");
        count = u64(end64.constData() + 32);
        directory_size = u64(end64.constData() + 40);
        directory_offset = u64(end64.constData() + 48);
    }
    // The offset is tested first, so that the subtraction after it cannot wrap around. A record
    // takes at least 46 bytes, so a directory of 460 bytes can hold no more than 10; this keeps a
    // false count from reserving a huge list below.
    if (directory_offset > quint64(size) || directory_size > quint64(size) - directory_offset
        || count > directory_size / 46)
        return QStringLiteral("中央目录损坏");
    QByteArray directory;
    if (!read_at(device, qint64(directory_offset), qint64(directory_size), directory))
        return QStringLiteral("中央目录无法读取");
    qsizetype pos = 0;
    entries.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i) {
        // The 46 fixed bytes must be there before the fields are read from them.
        if (pos + 46 > directory.size() || u32(directory.constData() + pos) != 0x02014b50)
            return QStringLiteral("中央目录损坏");
        const char *h = directory.constData() + pos;
        CentralEntry entry;
        entry.flags = u16(h + 8);
        entry.method = u16(h + 10);
        entry.crc = u32(h + 16);
        entry.compressed = u32(h + 20);
        entry.uncompressed = u32(h + 24);
        const quint16 name_size = u16(h + 28);
        const quint16 extra_size = u16(h + 30);
        const quint16 comment_size = u16(h + 32);
        entry.external = u32(h + 38);
        entry.local_offset = u32(h + 42);
        // The three variable parts follow the fixed one in the order name, extra, comment, and all
        // of them must lie inside the directory.
        if (pos + 46 + name_size + extra_size + comment_size > directory.size())
            return QStringLiteral("中央目录损坏");
        entry.raw_name = directory.mid(pos + 46, name_size);
        entry.extra = directory.mid(pos + 46 + name_size, extra_size);
        if (entry.uncompressed == 0xFFFFFFFF || entry.compressed == 0xFFFFFFFF || entry.local_offset == 0xFFFFFFFF) {
            const QByteArray zip64 = extra_field(entry.extra, extra_zip64).value_or(QByteArray());
            qsizetype field = 0;
            // The ZIP64 field holds just the values that are all ones in the record, in the order
            // uncompressed, compressed, offset. If the first and the last are, bytes 0 to 7 are
            // the uncompressed size and bytes 8 to 15 the offset. A value that should be there but
            // is missing makes the directory damaged.
            const auto next = [&](quint64 &value) {
                if (value != 0xFFFFFFFF)
                    return true;
                if (field + 8 > zip64.size())
                    return false;
                value = u64(zip64.constData() + field);
                field += 8;
                return true;
            };
            if (!next(entry.uncompressed) || !next(entry.compressed) || !next(entry.local_offset))
                return QStringLiteral("中央目录损坏");
        }
        pos += 46 + name_size + extra_size + comment_size;
        entries.append(entry);
    }
    return std::nullopt;
}

// The entry's name as its local header writes it, byte for byte (read together with the
// header when it is as long as the central directory's).
std::optional<QByteArray> local_name(QIODevice &device, const CentralEntry &entry)
{
    QByteArray header;
    if (!read_at(device, qint64(entry.local_offset), 30 + entry.raw_name.size(), header)
        || u32(header.constData()) != 0x04034b50)
        return std::nullopt;
    // The name's length stands at byte 26 of the local header and the name starts at byte 30. With
    // another length the name is read anew, which check_entries then finds to differ.
    const quint16 size = u16(header.constData() + 26);
    if (size == entry.raw_name.size())
        return header.mid(30);
    QByteArray name;
    if (!read_at(device, qint64(entry.local_offset) + 30, size, name))
        return std::nullopt;
    return name;
}

// Owner bits set Qt's Owner and User flags together. Bits above the lowest nine, such as
// set-user-ID, are dropped: 04755 gives the same as 0755.
QFile::Permissions permissions_of(quint32 mode)
{
    QFile::Permissions p;
    if (mode & 0400) p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & 0200) p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & 0100) p |= QFile::ExeOwner | QFile::ExeUser;
    if (mode & 0040) p |= QFile::ReadGroup;
    if (mode & 0020) p |= QFile::WriteGroup;
    if (mode & 0010) p |= QFile::ExeGroup;
    if (mode & 0004) p |= QFile::ReadOther;
    if (mode & 0002) p |= QFile::WriteOther;
    if (mode & 0001) p |= QFile::ExeOther;
    return p;
}

// Both kinds of slash separate on every platform, and empty parts vanish: "a\b//c" gives a, b and
// c. Every path written or compared is built from these steps, so the passes agree on it.
QStringList steps_of(const QString &name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Checks every entry before anything is written; the reason of the first refusal.
std::optional<QString> check_entries(QIODevice &device, QList<CentralEntry> &entries, qint64 max_total_bytes)
{
    quint64 declared = 0;
    QSet<QString> files;
    // Not const, because the decoded name is stored in the entry here; unpack_into and write_entry
    // use it later.
    for (CentralEntry &entry : entries) {
        const std::optional<QString> name = decode_name(entry);
        if (!name)
            return QStringLiteral("条目 %1：名称既不是 UTF-8 也不是 GBK 编码").arg(shown_name(entry));
        entry.name = *name;
        if (!entry_name_is_safe(entry.name) || steps_of(entry.name).isEmpty())
            return QStringLiteral("条目 %1：路径指向目标目录之外").arg(entry.name);
        // Type 0 means that the archive records no Unix type, and the entry is accepted.
        const quint32 type = entry.unix_mode() & unix_type_mask;
        if (type == unix_symlink)
            return QStringLiteral("条目 %1：是符号链接").arg(entry.name);
        if (type != 0 && type != unix_file && type != unix_folder)
            return QStringLiteral("条目 %1：不是普通文件或目录").arg(entry.name);
        const std::optional<QByteArray> local = local_name(device, entry);
        if (!local)
            return QStringLiteral("条目 %1：本地文件头损坏").arg(entry.name);
        // The name that was checked must also be the one standing before the data, so that the
        // entry has a single name however it is read.
        if (*local != entry.raw_name)
            return QStringLiteral("条目 %1：本地文件头中的名称与中央目录中的不同").arg(entry.name);
        // Method 0 stores the data as it is, so both sizes have to be equal.
        if (entry.method == 0 && entry.compressed != entry.uncompressed)
            return QStringLiteral("条目 %1：记录的大小互相矛盾").arg(entry.name);
        // A trailing slash makes an entry a folder, whatever its mode says; unpack_into uses the
        // same rule, and the two have to stay alike.
        const bool folder = entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));
        if (!folder) {
            // Compared by steps and not by the written name, so "a/b" and "a\b" count as the same
            // file. Folder entries may repeat.
            const QString key = steps_of(entry.name).join(QLatin1Char('/'));
            if (files.contains(key))
                return QStringLiteral("条目 %1：名称重复").arg(entry.name);
            files.insert(key);
        }
        // Subtracts instead of adding, so that a huge recorded size cannot overflow the sum: with
        // a limit of 100 and 90 declared, an entry of 10 passes and one of 11 is refused.
        if (entry.uncompressed > quint64(max_total_bytes) - qMin(declared, quint64(max_total_bytes)))
            return QStringLiteral("解压后的大小超过上限 %1 字节（条目 %2 起）").arg(max_total_bytes).arg(entry.name);
        declared += entry.uncompressed;
    }
    return std::nullopt;
}

// Copies the current entry into the folder; the running total counts every byte written.
UnpackResult write_entry(QuaZip &zip, const CentralEntry &central, const QuaZipFileInfo64 &info, SafeFolder &folder,
                         qint64 max_total_bytes, qint64 &total, QByteArray &chunk)
{
    const QString &name = central.name;
    // The entry is opened before the target is made, so one that cannot be opened leaves no empty
    // file.
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("条目 %1：无法读取（zip 错误 %2）").arg(name).arg(entry.getZipError()));
    QFile out;
    QString error;
    if (!folder.create_file(steps_of(name), out, &error))
        return failed(QStringLiteral("条目 %1：无法写入（%2）").arg(name, error));
    qint64 entry_bytes = 0;
    for (;;) {
        const qint64 n = entry.read(chunk.data(), chunk.size());
        if (n < 0)
            return damaged(QStringLiteral("条目 %1：数据损坏（zip 错误 %2）").arg(name).arg(entry.getZipError()));
        if (n == 0)
            break;
        // The recorded sizes were checked before, but they are just claims; this counts the bytes
        // that really come out, over all entries, before they are written.
        if (n > max_total_bytes - total)
            return damaged(QStringLiteral("条目 %1：解压后的大小超过上限 %2 字节").arg(name).arg(max_total_bytes));
        total += n;
        entry_bytes += n;
        if (out.write(chunk.constData(), n) != n)
            return failed(QStringLiteral("条目 %1：无法写入（%2）").arg(name, out.errorString()));
    }
    entry.close();
    // The reader stops at the recorded size and checks the checksum only when it got
    // there: an entry that ends early would otherwise pass.
    if (entry_bytes != qint64(central.uncompressed))
        return damaged(QStringLiteral("条目 %1：实有 %2 字节，记录为 %3 字节").arg(name).arg(entry_bytes).arg(central.uncompressed));
    // Read after close, because closing the entry is what reports a wrong checksum.
    if (entry.getZipError() != UNZ_OK)
        return damaged(QStringLiteral("条目 %1：数据损坏（zip 错误 %2）").arg(name).arg(entry.getZipError()));
    // The time is set once every byte is in the file, so no later write changes it.
    std::optional<QFile::Permissions> mode;
    // Stays empty when the archive has no Unix mode, so finish_file can tell that from a mode
    // without any permissions.
    if (central.unix_mode() != 0)
        mode = permissions_of(central.unix_mode());
    if (!SafeFolder::finish_file(out, info.dateTime, mode, &error))
        return failed(QStringLiteral("条目 %1：无法写入（%2）").arg(name, error));
    return {};
}

UnpackResult unpack_into(QuaZip &zip, const QList<CentralEntry> &entries, SafeFolder &folder, qint64 max_total_bytes)
{
    UnpackResult result;
    qint64 total = 0;
    QByteArray chunk(chunk_size, Qt::Uninitialized);
    QSet<QString> folders;
    qsizetype index = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index) {
        QuaZipFileInfo64 info;
        // The index is tested first, because entries[index] below must exist even if the reader
        // finds more entries than the list has.
        if (index >= entries.size() || !zip.getCurrentFileInfo(&info))
            return damaged(QStringLiteral("中央目录损坏（zip 错误 %1）").arg(zip.getZipError()));
        const CentralEntry &central = entries[index];
        // The extracting reader must be at the entry that was checked.
        if (info.crc != central.crc || info.compressedSize != central.compressed
            || info.uncompressedSize != central.uncompressed || info.method != central.method)
            return damaged(QStringLiteral("条目 %1：中央目录读取不一致").arg(central.name));
        const QStringList steps = steps_of(central.name);
        const bool is_folder = central.name.endsWith(QLatin1Char('/')) || central.name.endsWith(QLatin1Char('\\'));
        // For "a/b/c.txt" the folders are a and b; for a folder entry "a/b/" all steps are
        // folders.
        const QStringList parents = is_folder ? steps : steps.mid(0, steps.size() - 1);
        QString error;
        if (!folder.make_folders(parents, &error))
            return failed(QStringLiteral("条目 %1：无法创建目录（%2）").arg(central.name, error));
        // Records each folder once, parents before children: "a/b/c.txt" adds "a" and then "a/b".
        // Folders without an entry of their own get into the list this way too.
        for (qsizetype i = 1; i <= parents.size(); ++i) {
            const QString path = parents.mid(0, i).join(QLatin1Char('/'));
            if (!folders.contains(path)) {
                folders.insert(path);
                result.tree.folders.append(path);
            }
        }
        if (is_folder)
            continue;
        const UnpackResult written = write_entry(zip, central, info, folder, max_total_bytes, total, chunk);
        if (written.status != UnpackResult::Status::Done)
            return written;
        // The second value is false when the archive gave no Unix mode; the permissions beside it
        // are then empty and mean nothing.
        result.tree.files.append({steps.join(QLatin1Char('/')), central.unix_mode() != 0,
                                  permissions_of(central.unix_mode()), info.dateTime});
    }
    // goToNextFile returns false both at the end and on an error, so the error code and the count
    // decide whether all entries were reached.
    if (zip.getZipError() != UNZ_OK || index != entries.size())
        return damaged(QStringLiteral("中央目录损坏（zip 错误 %1）").arg(zip.getZipError()));
    return result;
}

} // namespace

bool entry_name_is_safe(const QString &name)
{
    // A leading slash of either kind would make the path absolute.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // A drive ("C:"), a drive-relative path, or an NTFS stream name.
    if (name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    // Backslashes count as separators here too, so "a\..\b" is caught. Whole steps are compared:
    // "a..b" is allowed, and so are empty steps, which steps_of drops.
    const QStringList steps = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &step : steps) {
        if (step == QStringLiteral("..") || step == QStringLiteral("."))
            return false;
    }
    return true;
}

UnpackResult unpack_package(QIODevice &package, const QString &parent_dir, qint64 max_total_bytes)
{
    QList<CentralEntry> entries;
    if (const std::optional<QString> error = read_central_directory(package, entries))
        return damaged(*error);
    if (const std::optional<QString> error = check_entries(package, entries, max_total_bytes))
        return damaged(*error);
    // The checks have moved the read position; QuaZip is given the device at its beginning.
    if (!package.seek(0))
        return damaged(QStringLiteral("更新包无法读取"));

    QuaZip zip(&package);
    zip.setAutoClose(false); // the caller's open file stays open
    if (!zip.open(QuaZip::mdUnzip))
        return damaged(QStringLiteral("不是 ZIP 文件（zip 错误 %1）").arg(zip.getZipError()));
    // A different count means that QuaZip read another directory than the one checked, and it is
    // noticed before any folder is made.
    if (zip.getEntriesCount() != entries.size())
        return damaged(QStringLiteral("中央目录读取不一致"));

    QString error;
    const std::unique_ptr<SafeFolder> folder =
        SafeFolder::make_fresh(parent_dir, QStringLiteral("unpacked-"), &error);
    if (!folder)
        return failed(QStringLiteral("无法创建解压目录（%1）").arg(error));
    UnpackResult result = unpack_into(zip, entries, *folder, max_total_bytes);
    // Closed before the folder is removed or handed on; the package itself stays open for the
    // caller.
    zip.close();
    if (result.status != UnpackResult::Status::Done) {
        // Nothing of a refused or failed package stays behind.
        QDir(folder->path()).removeRecursively();
        return result;
    }
    // Set on success alone; the paths in the tree are relative to it.
    result.tree.root = folder->path();
    return result;
}

} // namespace update
