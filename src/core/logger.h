#pragma once

#include <QLoggingCategory>
#include <QString>

// The program's one log: the day's file "info_<yyyy-MM-dd>.log" in the data folder's
// "logs" plus the standard error stream, level INFO, one line per record:
// "2024-05-01 09:30:00,123 - ERROR - message". Set up once at start-up; from then on
// every Qt logging category of the process (ours and the libraries') reaches both. The
// line does not name the category; the categories let QT_LOGGING_RULES filter by library:
// "vorn.settings", "vorn.core", "vorn.store", "vorn.feed", "vorn.backend", "vorn.chart",
// "vorn.teaching", "vorn.panels", "vorn.board", "vorn.mainwindow", "vorn.login".

Q_DECLARE_LOGGING_CATEGORY(lcCore) // "vorn.core"

namespace logger {

// Creates "logs" in the data folder, opens the day's file for appending and installs
// the process-wide handler. False, with the reason in *error, when the folder cannot be
// made or the file cannot be opened.
bool setup(const QString &data_path, QString *error = nullptr);

// The open log file's path; empty before set-up.
QString file_path();

// A library's category, as Q_DECLARE_LOGGING_CATEGORY declares it (lcStore, …).
using Category = const QLoggingCategory &(*)();

// One record at level ERROR in the library's category.
void error(Category category, const QString &message);

} // namespace logger
