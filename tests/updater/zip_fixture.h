#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "updater/package_signature.h"

// Builds ZIP archives in memory for the updater tests, hostile ones included: any entry
// name, symbolic links, and entries whose recorded size is not what they hold.
struct ZipEntry
{
    enum class Kind { File, Folder, Symlink };
    QString name;
    QByteArray data; // a symlink's target for Symlink
    Kind kind = Kind::File;
    bool deflate = true;
    qint64 claimed_size = -1; // >= 0: stored as is, with this size recorded instead of the real one
    quint32 unix_mode = 0100644;
};

inline QByteArray make_zip(const QList<ZipEntry> &entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buffer);
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            return {};
        for (const ZipEntry &entry : entries) {
            QuaZipNewInfo info(entry.name);
            quint32 mode = entry.unix_mode;
            if (entry.kind == ZipEntry::Kind::Symlink)
                mode = 0120777;
            else if (entry.kind == ZipEntry::Kind::Folder)
                mode = 040755;
            info.externalAttr = mode << 16;
            QuaZipFile file(&zip);
            bool ok = false;
            if (entry.claimed_size >= 0) {
                info.uncompressedSize = ulong(entry.claimed_size);
                ok = file.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0, true);
            } else {
                ok = file.open(QIODevice::WriteOnly, info, nullptr, 0, entry.deflate ? Z_DEFLATED : 0,
                               entry.deflate ? Z_DEFAULT_COMPRESSION : 0);
            }
            if (!ok)
                return {};
            file.write(entry.data);
            file.close();
        }
        zip.close();
    }
    return buffer.data();
}

inline QByteArray sign_bytes(const QByteArray &package, const QByteArray &secret_key)
{
    QByteArray copy = package;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return update::sign_package(buffer, secret_key).value_or(QByteArray());
}
