#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace update {

// A file the unpacking wrote, by its path relative to the unpacked tree's root.
struct UnpackedFile
{
    QString path;
    // False when the archive recorded no Unix mode for it (made on MS-DOS or Windows): the
    // file replacing one of the installation then takes that file's mode.
    bool has_mode = true;
    QFile::Permissions mode; // the recorded mode, when it has one
    QDateTime modified;      // the recorded time
};

// What one unpacking wrote, in archive order; only these are ever copied from `root`.
struct UnpackedTree
{
    QString root;
    QStringList folders; // relative paths, each after its parent
    QList<UnpackedFile> files;
};

// What unpacking an update package came to.
struct UnpackResult
{
    enum class Status {
        Done,
        Damaged, // not a ZIP archive, a corrupt entry, or an entry the updater refuses
        Failed,  // the archive is sound but its content could not be written
    };
    Status status = Status::Done;
    QString error; // which entry and why, for the user and the log
    UnpackedTree tree; // when done
};

// Whether an entry name stays below the folder it is unpacked into: relative, no drive
// or other colon, no ".." step, "\" counting as a separator as on Windows.
bool entry_name_is_safe(const QString &name);

// Unpacks the ZIP archive read from `package` into a folder it makes inside `parent_dir`
// ("unpacked-" and a name no one could foresee, created exclusively), one entry at a time.
// Before anything is written the whole central directory is checked: each name decoded
// (the UTF-8 flag; else a valid Unicode Path extra field; else bytes that are valid UTF-8;
// else GBK) and safe, the same name bytes in the entry's local header, no link or special
// file, no name twice, and the declared sizes adding up to at most `max_total_bytes`.
// While writing, the bytes written are counted as well (an archive may lie about sizes),
// every step of every path is walked without following links, and modification times
// and recorded modes are kept. On any failure the folder is removed with everything in it.
UnpackResult unpack_package(QIODevice &package, const QString &parent_dir, qint64 max_total_bytes);

} // namespace update
