// The code-list replacement of the store: a frame's rows staged for binding, written into
// a staging table batch by batch, indexed, and swapped in for the old table.

#include "store/data_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QScopeGuard>
#include <QStringEncoder>

#include "core/data_frame.h"
#include "store/value_conversion.h"

using store_values::column_type;
using store_values::error_text;
using store_values::is_integer_type;
using store_values::is_real_type;
using store_values::stored_text;
using store_values::utf8;

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// For the code-list replacement only: commits that do not wait for the disk. The swap
// is atomic either way, so a power cut can at worst bring back the old list, whole, and
// the list is downloaded again; NORMAL (never OFF) still syncs every checkpoint, so the
// file itself is never damaged. Everything else commits with FULL.
auto relaxed_sync(SQLite::Database &db)
{
    db.exec("PRAGMA synchronous=NORMAL");
    return qScopeGuard([&db] {
        try {
            db.exec("PRAGMA synchronous=FULL");
        } catch (const std::exception &) {
            // the connection is broken; the next operation reports it
        }
    });
}

struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

} // namespace

// A frame's cells made ready for binding: converted once, outside the store lock, so a
// batch under the lock only binds and steps (texts as UTF-8 in one buffer, bound
// without copying).
class StagedRows
{
public:
    explicit StagedRows(const DataFrame &df)
        : m_columns(df.column_count())
        , m_rows(df.row_count())
    {
        m_cells.resize(std::size_t(m_columns * m_rows));
        m_bytes.resize(m_columns * m_rows * 8);
        QStringEncoder utf8_encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        for (qsizetype c = 0; c < m_columns; ++c) {
            const QVariantList cells = df.column(c);
            m_types.append(column_type(cells));
            for (qsizetype r = 0; r < m_rows; ++r)
                m_cells[std::size_t(r * m_columns + c)] = convert(cells.at(r), utf8_encoder);
        }
    }

    qsizetype columns() const { return m_columns; }
    qsizetype rows() const { return m_rows; }
    const QStringList &types() const { return m_types; }

    // Binds every column of one row; SQLITE_OK or the first error code.
    int bind_row(sqlite3_stmt *statement, qsizetype row) const
    {
        const Cell *cells = m_cells.data() + row * m_columns;
        for (qsizetype c = 0; c < m_columns; ++c) {
            const Cell &cell = cells[c];
            const int index = int(c + 1);
            int rc = SQLITE_OK;
            switch (cell.kind) {
            case Kind::Null:
                rc = sqlite3_bind_null(statement, index);
                break;
            case Kind::Whole:
                rc = sqlite3_bind_int64(statement, index, cell.whole);
                break;
            case Kind::Real:
                rc = sqlite3_bind_double(statement, index, cell.real);
                break;
            case Kind::Text:
                rc = sqlite3_bind_text(statement, index, m_bytes.constData() + cell.offset, cell.size, SQLITE_STATIC);
                break;
            case Kind::Blob:
                rc = sqlite3_bind_blob(statement, index, m_bytes.constData() + cell.offset, cell.size, SQLITE_STATIC);
                break;
            }
            if (rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }

private:
    enum class Kind : quint8 { Null, Whole, Real, Text, Blob };
    struct Cell
    {
        Kind kind = Kind::Null;
        int size = 0;
        union {
            sqlite3_int64 whole = 0;
            double real;
            qsizetype offset;
        };
    };

    Cell convert(const QVariant &value, QStringEncoder &encoder)
    {
        Cell cell;
        const int type = value.typeId();
        // The frame gives texts, qlonglong and double: those without a detour.
        if (type == QMetaType::QString) {
            append_text(cell, *static_cast<const QString *>(value.constData()), encoder);
        } else if (type == QMetaType::LongLong) {
            cell.kind = Kind::Whole;
            cell.whole = *static_cast<const qlonglong *>(value.constData());
        } else if (type == QMetaType::Double && !std::isnan(*static_cast<const double *>(value.constData()))) {
            cell.kind = Kind::Real;
            cell.real = *static_cast<const double *>(value.constData());
        } else if (is_gap_cell(value)) {
            cell.kind = Kind::Null;
        } else if (is_real_type(type)) {
            cell.kind = Kind::Real;
            cell.real = value.toDouble();
        } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            cell.kind = Kind::Whole;
            cell.whole = sqlite3_int64(value.toULongLong());
        } else if (is_integer_type(type)) {
            cell.kind = Kind::Whole;
            cell.whole = value.toLongLong();
        } else if (type == QMetaType::Bool) {
            cell.kind = Kind::Whole;
            cell.whole = value.toBool() ? 1 : 0;
        } else if (type == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            std::memcpy(reserve_bytes(bytes.size()), bytes.constData(), std::size_t(bytes.size()));
            cell.kind = Kind::Blob;
            cell.offset = m_used;
            cell.size = int(bytes.size());
            m_used += cell.size;
        } else {
            append_text(cell, stored_text(value), encoder);
        }
        return cell;
    }

    // Room for `size` more bytes after the m_used bytes in use, growing by doubling.
    char *reserve_bytes(qsizetype size)
    {
        if (m_used + size > m_bytes.size())
            m_bytes.resize(std::max(2 * m_bytes.size(), m_used + size));
        return m_bytes.data() + m_used;
    }

    void append_text(Cell &cell, QStringView text, QStringEncoder &encoder)
    {
        char *start = reserve_bytes(encoder.requiredSpace(text.size()));
        const char *end = encoder.appendToBuffer(start, text);
        cell.kind = Kind::Text;
        cell.offset = m_used;
        cell.size = int(end - start);
        m_used += cell.size;
    }

    qsizetype m_columns = 0;
    qsizetype m_rows = 0;
    QStringList m_types;
    std::vector<Cell> m_cells; // row by row
    QByteArray m_bytes;        // texts and blobs; only the first m_used bytes are in use
    qsizetype m_used = 0;
};

bool DataConverter::write_batch(const QString &insert_sql, const StagedRows &rows, qsizetype first,
                                qsizetype count, QString *error)
{
    const auto lock = lock_opened();
    SQLite::Database &db = connection();
    sqlite3 *handle = db.getHandle();
    const auto restore = relaxed_sync(db);
    SQLite::Transaction transaction(db);

    sqlite3_stmt *raw = nullptr;
    const QByteArray sql = insert_sql.toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);

    for (qsizetype r = first; r < first + count; ++r) {
        if (rows.bind_row(raw, r) != SQLITE_OK || sqlite3_step(raw) != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
            return false;
        }
        sqlite3_reset(raw);
    }
    transaction.commit();
    return true;
}

bool DataConverter::df_to_sql(const DataFrame &df, const QString &table_name, int batch_size)
{
    const std::lock_guard replacing(m_replace_mutex);
    const QString staging = table_name + QStringLiteral("_staging");
    bool staged = false;
    QString error;
    try {
        if (df.column_count() == 0)
            fail(QStringLiteral("the frame has no columns"));
        if (df.row_count() == 0)
            fail(QStringLiteral("the frame has no rows; the old table is kept"));
        const StagedRows rows(df);
        create_staging(staging, df, rows, &staged);
        write_staged_rows(staging, df, rows, batch_size < 1 ? 1000 : batch_size);
        if (df.has_column(QStringLiteral("代码")))
            index_staging(staging, table_name);
        swap_in(staging, table_name);
        staged = false;
        return true;
    } catch (const std::exception &e) {
        error = error_text(e);
    }
    log_failure(Failure::DfToSql, QString(), {}, false, error);
    if (staged)
        drop_staging(staging);
    return false;
}

void DataConverter::create_staging(const QString &staging, const DataFrame &df, const StagedRows &rows, bool *staged)
{
    QStringList definitions;
    for (qsizetype c = 0; c < df.column_count(); ++c)
        definitions.append(quote_identifier(df.columns().at(c)) + QLatin1Char(' ') + rows.types().at(c));
    const auto lock = lock_opened();
    SQLite::Database &db = connection();
    const auto restore = relaxed_sync(db);
    // A staging table left by a killed run is thrown away first.
    db.exec(utf8(QStringLiteral("DROP TABLE IF EXISTS ") + quote_identifier(staging)));
    *staged = true;
    db.exec(utf8(QStringLiteral("CREATE TABLE ") + quote_identifier(staging) + QStringLiteral(" (")
                 + definitions.join(QStringLiteral(", ")) + QLatin1Char(')')));
}

void DataConverter::write_staged_rows(const QString &staging, const DataFrame &df, const StagedRows &rows,
                                      int batch_size)
{
    QStringList names;
    for (const QString &column : df.columns())
        names.append(quote_identifier(column));
    QStringList marks;
    marks.fill(QStringLiteral("?"), names.size());
    const QString insert_sql = QStringLiteral("INSERT INTO ") + quote_identifier(staging) + QStringLiteral(" (")
        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
        + QLatin1Char(')');
    // The lock is taken per batch, so the GUI thread's reads slip in between batches.
    int batch = 0;
    QString error;
    for (qsizetype first = 0; first < df.row_count(); first += batch_size, ++batch) {
        if (m_before_batch && !m_before_batch(batch))
            fail(QStringLiteral("the write was stopped"));
        const qsizetype count = std::min<qsizetype>(batch_size, df.row_count() - first);
        if (!write_batch(insert_sql, rows, first, count, &error))
            fail(error);
    }
}

// Every chart selection looks a code up in this list: keep that a probe, not a scan. The
// index is built on the staging table, in a hold of the lock of its own; its name
// alternates, as the live table's index still holds the other.
void DataConverter::index_staging(const QString &staging, const QString &table_name)
{
    const auto lock = lock_opened();
    SQLite::Database &db = connection();
    const auto restore = relaxed_sync(db);
    QString index = table_name + QStringLiteral("_代码_a");
    {
        SQLite::Statement taken(db, "SELECT 1 FROM sqlite_master WHERE type='index' AND name=?");
        taken.bind(1, utf8(index));
        if (taken.executeStep())
            index = table_name + QStringLiteral("_代码_b");
    }
    db.exec(utf8(QStringLiteral("CREATE INDEX ") + quote_identifier(index) + QStringLiteral(" ON ")
                 + quote_identifier(staging) + QStringLiteral(" (\"代码\")")));
}

// One short transaction: the old table goes and the staging table takes its name.
void DataConverter::swap_in(const QString &staging, const QString &table_name)
{
    const auto lock = lock_opened();
    SQLite::Database &db = connection();
    const auto restore = relaxed_sync(db);
    SQLite::Transaction swap(db, SQLite::TransactionBehavior::IMMEDIATE);
    db.exec(utf8(QStringLiteral("DROP TABLE IF EXISTS ") + quote_identifier(table_name)));
    db.exec(utf8(QStringLiteral("ALTER TABLE ") + quote_identifier(staging) + QStringLiteral(" RENAME TO ")
                 + quote_identifier(table_name)));
    swap.commit();
}

void DataConverter::drop_staging(const QString &staging)
{
    try {
        const auto lock = lock_opened();
        connection().exec(utf8(QStringLiteral("DROP TABLE IF EXISTS ") + quote_identifier(staging)));
    } catch (const std::exception &) {
        // the store is gone; the next replacement drops the staging table first
    }
}
