/*
 * Carries values over the border between Qt and SQLite in both directions and describes them for
 * table definitions and messages. On the way in, bind_all numbers the parameters and bind_value
 * picks the SQLite storage class from the QVariant's type, falling back to stored_text. On the way
 * out, current_row reads a stepped statement through column_value. Dates and times come back as
 * plain texts, since SQLite keeps no type for them.
 */
#include "store/value_conversion.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include "core/data_frame.h"

namespace store_values {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString error_text(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

namespace {

QString time_text(const QTime &time)
{
    // Milliseconds appear only when there are some: 09:30:00 stays "09:30:00", a quarter second
    // later gives "09:30:00.250".
    return time.toString(time.msec() == 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

// The text a value that SQLite has no type for is stored as.
QString stored_text(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Date and time are joined by a blank, not the "T" of Qt::ISODate, and no time zone is
        // written: "2024-03-05 09:30:00".
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time_text(dt.time());
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return time_text(value.toTime());
    default:
        return value.toString();
    }
}

void bind_value(SQLite::Statement &statement, int index, const QVariant &value)
{
    const int type = value.typeId();
    // Gaps are tested before any type, so a gap cell becomes NULL whatever type it carries.
    if (is_gap_cell(value)) {
        statement.bind(index);
    } else if (type == QMetaType::Bool) {
        statement.bind(index, int32_t(value.toBool() ? 1 : 0));
    } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        // SQLite integers are signed 64-bit, so the bits are kept and a value above 2^63-1 is
        // stored as a negative number.
        statement.bind(index, int64_t(value.toULongLong()));
    } else if (is_integer_type(type)) {
        statement.bind(index, int64_t(value.toLongLong()));
    } else if (is_real_type(type)) {
        statement.bind(index, value.toDouble());
    } else if (type == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // This bind copies the bytes, which it must, because the local array is gone before the
        // statement runs.
        statement.bind(index, bytes.constData(), int(bytes.size()));
    } else {
        statement.bind(index, utf8(stored_text(value)));
    }
}

void bind_all(SQLite::Statement &statement, const QVariantList &params)
{
    // SQLite counts parameters from 1 and the list from 0, so params.at(0) goes to parameter 1.
    for (qsizetype i = 0; i < params.size(); ++i)
        bind_value(statement, int(i + 1), params.at(i));
}

QVariant column_value(const SQLite::Column &column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(column.getInt64()));
    case SQLITE_FLOAT:
        return QVariant(column.getDouble());
    case SQLITE_TEXT: {
        const char *text = column.getText();
        // The explicit length keeps texts with an embedded zero character whole. The text is
        // fetched in its own statement first, as the order in which arguments are evaluated is not
        // fixed.
        return QVariant(QString::fromUtf8(text, column.getBytes()));
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(column.getBlob());
        // The bytes are copied, since SQLite's pointer is valid only until the statement steps on
        // or is reset.
        return QVariant(QByteArray(blob, column.getBytes()));
    }
    default:
        return {};
    }
}

// The statement must stand on a row, that is, its last step must have delivered one. Reading does
// not move it on.
StoreRow current_row(SQLite::Statement &statement)
{
    StoreRow row;
    const int count = statement.getColumnCount();
    row.reserve(count);
    for (int i = 0; i < count; ++i)
        row.append(column_value(statement.getColumn(i)));
    return row;
}

// Names belong to the prepared statement, so this works before the first step and for a result
// without rows.
QStringList column_names(SQLite::Statement &statement)
{
    QStringList names;
    const int count = statement.getColumnCount();
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(statement.getColumnName(i)));
    return names;
}

// Values as a reader would write them down: texts in single quotes, NULL for no value.
QString printed_value(const QVariant &value)
{
    if (is_gap_cell(value))
        return QStringLiteral("NULL");
    // Lists print their items by recursion: 1, GOLD_ and no value give (1, 'GOLD_', NULL). Quotes
    // inside a text are not doubled, so the output is for reading and not for use as SQL.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(printed_value(item));
        return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    // Only the size of a blob is printed, which keeps binary data out of the message.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    return stored_text(value);
}

QString printed_params(const QVariantList &params)
{
    return printed_value(QVariant(params));
}

// Two rows print as [(1, 'a'), (2, 'b')], no rows as [].
QString printed_rows(const QList<QVariantList> &rows)
{
    QStringList items;
    for (const QVariantList &row : rows)
        items.append(printed_params(row));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The declared type of a frame column, by the kinds of its values (gaps ignored): one
// kind gives its type, whole and real numbers together REAL, true/false with whole
// numbers INTEGER, anything else (mixed, other, no value at all) TEXT.
QString column_type(const QVariantList &cells)
{
    enum Kind { None, Text, Whole, Real, Bool, DateTime, Date, Time, Other };
    Kind kind = None;
    for (const QVariant &cell : cells) {
        if (is_gap_cell(cell))
            continue;
        const int type = cell.typeId();
        // A type matched by no branch below stays Other; a column of only such values ends as
        // TEXT.
        Kind k = Other;
        if (type == QMetaType::QString)
            k = Text;
        else if (is_integer_type(type))
            k = Whole;
        else if (is_real_type(type))
            k = Real;
        else if (type == QMetaType::Bool)
            k = Bool;
        else if (type == QMetaType::QDateTime)
            k = DateTime;
        else if (type == QMetaType::QDate)
            k = Date;
        else if (type == QMetaType::QTime)
            k = Time;
        // The kind seen so far is merged with this cell's. For 1, a gap and 2.5 it goes Whole,
        // Whole, Real and gives REAL; for true and 3 it goes Bool, Whole and gives INTEGER.
        if (kind == None || kind == k) {
            kind = k;
        } else if ((kind == Whole && k == Real) || (kind == Real && k == Whole)) {
            kind = Real;
        } else if ((kind == Whole && k == Bool) || (kind == Bool && k == Whole)) {
            kind = Whole;
        } else {
            // No later cell could bring the kinds together again, so the rest is not looked at.
            return QStringLiteral("TEXT");
        }
    }
    switch (kind) {
    case Whole:
    case Bool:
        return QStringLiteral("INTEGER");
    case Real:
        return QStringLiteral("REAL");
    case DateTime:
        return QStringLiteral("TIMESTAMP");
    case Date:
        return QStringLiteral("DATE");
    case Time:
        return QStringLiteral("TIME");
    default:
        return QStringLiteral("TEXT");
    }
}

const QRegularExpression &whole_number_text()
{
    // Compiled once, at the first call, and shared afterwards. " +12 " matches, "1.5" and an empty
    // text do not. The number of digits is not limited, so a match may still be too large for a
    // 64-bit integer.
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return pattern;
}

} // namespace store_values
