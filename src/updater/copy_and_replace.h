#pragma once

#include <optional>

#include <QString>

namespace update {

// Lays the tree under `src_dir` over `dst_dir`: files of the tree are written over or
// created, missing folders made, nothing else in `dst_dir` is touched. All or nothing:
// every file is first written beside its target (content, modification and access times,
// read-only state), then all are renamed into place, the files they replace kept until
// the last is in. A failure at any point removes what this call made and puts back what
// it moved, so the old tree stays whole. Returns the reason of the failure, nothing on
// success.
std::optional<QString> copy_and_replace(const QString &src_dir, const QString &dst_dir);

} // namespace update
