#pragma once

#include <optional>

#include <QString>

#include "updater/package_unpacker.h"

namespace update {

// Lays the unpacked tree over `dst_dir`: exactly the folders and files the unpacking wrote,
// each read from the unpacked folder without following a link, are written over or
// created, missing folders made, nothing else in `dst_dir` is touched. A file that the
// archive gave no mode takes the mode of the installation's file it replaces (0644 when new). All or nothing:
// every file is first written beside its target (content, modification and access times,
// mode), then all are renamed into place, the files they replace kept until
// the last is in. A failure at any point removes what this call made and puts back what
// it moved, so the old tree stays whole. Returns the reason of the failure, nothing on
// success.
std::optional<QString> copy_and_replace(const UnpackedTree &tree, const QString &dst_dir);

} // namespace update
