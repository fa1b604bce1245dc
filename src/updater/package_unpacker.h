#pragma once

#include <QString>

class QIODevice;

namespace update {

// What unpacking an update package came to.
struct UnpackResult
{
    enum class Status {
        Done,
        Damaged, // not a ZIP archive, a corrupt entry, or an entry the updater refuses
        Failed,  // the archive is sound but its content could not be written
    };
    Status status = Status::Done;
    QString error; // for the log: what was wrong and with which entry
};

// Whether an entry name stays below the folder it is unpacked into: relative, no drive
// or other colon, no ".." step, "\" counting as a separator as on Windows.
bool entry_name_is_safe(const QString &name);

// Unpacks the ZIP archive read from `package` into `target_dir` (which must exist), one
// entry at a time. An unsafe name, a symbolic link, a corrupt entry, or more than
// `max_total_bytes` written in all (counted as written, whatever sizes the archive
// claims) makes the archive damaged; entries written before that stay. File modes and
// modification times recorded in the archive are kept.
UnpackResult unpack_package(QIODevice &package, const QString &target_dir, qint64 max_total_bytes);

} // namespace update
