#pragma once

#include <exception>
#include <string>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "settings/value_kind.h"
#include "store/data_converter.h"

class QRegularExpression;
namespace SQLite {
class Column;
class Statement;
} // namespace SQLite

// How values cross between Qt and SQLite in the store: binding a QVariant to a statement,
// reading a column back, the declared type of a frame column, and the printed form of
// values for the store's failure lines.
namespace store_values {

std::string utf8(const QString &text);
QString error_text(const std::exception &e);

// The one classification of value types (char types count as integers).
using values::is_integer_type;
using values::is_real_type;
// The text a value that SQLite has no type for is stored as (dates and times in ISO form).
QString stored_text(const QVariant &value);

void bind_value(SQLite::Statement &statement, int index, const QVariant &value);
void bind_all(SQLite::Statement &statement, const QVariantList &params);
// NULL as an invalid QVariant, integers as qlonglong, reals as double, texts, blobs.
QVariant column_value(const SQLite::Column &column);
StoreRow current_row(SQLite::Statement &statement);
QStringList column_names(SQLite::Statement &statement);

// Values as a reader would write them down: texts in single quotes, NULL for no value.
QString printed_value(const QVariant &value);
QString printed_params(const QVariantList &params);
QString printed_rows(const QList<QVariantList> &rows);

// The declared type of a frame column, by the kinds of its values.
QString column_type(const QVariantList &cells);
// A whole decimal number, sign and surrounding blanks allowed.
const QRegularExpression &whole_number_text();

} // namespace store_values
