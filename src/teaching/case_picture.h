#pragma once

#include <QImage>
#include <QString>

// Reads a case screenshot. Screenshots come from other users, so the file is only ever
// decoded as a picture by Qt's image reader, under its allocation limit. An empty path
// gives an empty image silently; a file that does not decode gives an empty image and
// one line in the log, naming `context`.
QImage read_case_picture(const QString &path, const QString &context);
