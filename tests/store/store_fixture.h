#pragma once

// Small helpers shared by the store tests: a capture of the log's error lines and a
// second, independent connection for looking at the file the way a later run would.

#include <memory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QStringList>

#include "support/log_capture.h"

namespace storetest {

using testsupport::LogCapture;

// An independent connection to the store's file.
inline std::unique_ptr<SQLite::Database> open_raw(const QString &data_dir)
{
    return std::make_unique<SQLite::Database>((data_dir + QStringLiteral("/config/data.db")).toStdString(),
                                              SQLite::OPEN_READWRITE, 5000);
}

inline QStringList table_names(SQLite::Database &db)
{
    SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    QStringList names;
    while (q.executeStep())
        names.append(QString::fromUtf8(q.getColumn(0).getText()));
    return names;
}

inline qint64 count_rows(SQLite::Database &db, const QString &quoted_table)
{
    SQLite::Statement q(db, ("SELECT COUNT(*) FROM " + quoted_table).toStdString());
    q.executeStep();
    return q.getColumn(0).getInt64();
}

} // namespace storetest
