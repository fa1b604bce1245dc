#pragma once

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtEndian>

#include "updater/package_signature.h"

// Builds ZIP archives in memory for the updater tests, byte by byte, hostile ones included:
// any name bytes (with or without the UTF-8 flag, a Unicode Path field, another name in
// the local header), symbolic links, entries made on MS-DOS/Windows (no Unix mode, the
// archive attribute 0x20), and entries whose recorded size is not what they hold.
struct ZipEntry
{
    enum class Kind { File, Folder, Symlink };
    QString name;
    QByteArray data; // a symlink's target for Symlink
    Kind kind = Kind::File;
    bool deflate = true;
    qint64 claimed_size = -1; // >= 0: this uncompressed size recorded instead of the real one
    quint32 unix_mode = 0100644; // 0: made on Windows, no Unix mode
    QByteArray raw_name = {};       // the name's bytes when not `name` in UTF-8
    bool utf8_flag = false;
    QByteArray local_name = {};     // the local header's name when it differs
    QByteArray extra = {};          // extra fields, in both headers
    QDateTime modified = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8));
};

namespace zipfixture {

inline void put16(QByteArray &out, quint32 v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    out.append(b, 2);
}

inline void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

inline QByteArray raw_deflate(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

inline quint32 crc(const QByteArray &data)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// The Info-ZIP Unicode Path field for `utf8_name` over the header's name bytes.
inline QByteArray unicode_path_field(const QByteArray &header_name, const QString &utf8_name, bool good_crc = true)
{
    QByteArray body;
    body.append(char(1));
    put32(body, crc(header_name) ^ (good_crc ? 0u : 1u));
    body.append(utf8_name.toUtf8());
    QByteArray field;
    put16(field, 0x7075);
    put16(field, quint32(body.size()));
    return field + body;
}

} // namespace zipfixture

inline QByteArray make_zip(const QList<ZipEntry> &entries)
{
    using namespace zipfixture;
    QByteArray out;
    QByteArray central;
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.raw_name.isEmpty() ? entry.name.toUtf8() : entry.raw_name;
        const QByteArray local_name = entry.local_name.isEmpty() ? name : entry.local_name;
        quint32 mode = entry.unix_mode;
        quint32 dos = mode == 0 ? 0x20 : 0;
        if (entry.kind == ZipEntry::Kind::Symlink)
            mode = 0120777;
        else if (entry.kind == ZipEntry::Kind::Folder) {
            mode = mode == 0 ? 0 : 040755;
            dos = 0x10;
        }
        const bool stored = !entry.deflate || entry.kind != ZipEntry::Kind::File;
        const QByteArray body = stored ? entry.data : raw_deflate(entry.data);
        const quint32 size = entry.claimed_size >= 0 ? quint32(entry.claimed_size) : quint32(entry.data.size());
        const QDateTime when = entry.modified;
        const quint32 dos_time = quint32(when.time().hour() << 11 | when.time().minute() << 5 | when.time().second() / 2);
        const quint32 dos_date = quint32((when.date().year() - 1980) << 9 | when.date().month() << 5 | when.date().day());
        const quint32 flags = entry.utf8_flag ? 0x0800 : 0;
        const quint32 offset = quint32(out.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, stored ? 0 : 8);
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc(entry.data));
        put32(out, quint32(body.size()));
        put32(out, size);
        put16(out, quint32(local_name.size()));
        put16(out, quint32(entry.extra.size()));
        out += local_name + entry.extra + body;

        put32(central, 0x02014b50);
        put16(central, (mode == 0 ? 0u : 3u) << 8 | 20);
        put16(central, 20);
        put16(central, flags);
        put16(central, stored ? 0 : 8);
        put16(central, dos_time);
        put16(central, dos_date);
        put32(central, crc(entry.data));
        put32(central, quint32(body.size()));
        put32(central, size);
        put16(central, quint32(name.size()));
        put16(central, quint32(entry.extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, mode << 16 | dos);
        put32(central, offset);
        central += name + entry.extra;
    }
    const quint32 directory_offset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

inline QByteArray sign_bytes(const QByteArray &package, const QByteArray &secret_key)
{
    QByteArray copy = package;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return update::sign_package(buffer, secret_key).value_or(QByteArray());
}
