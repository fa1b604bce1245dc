#pragma once

#include <functional>
#include <variant>

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

// Cell values. A cell holds one of four kinds, and the kinds never blur into each other:
//   number          an int, qlonglong, double (or another arithmetic QVariant type)
//   text            a QString
//   missing number  a double NaN: an absent number
//   null            an invalid QVariant(): no value at all (JSON null is read as this)
// Anything else (a bool, a list from a JSON record) is "other": kept and compared, never
// treated as a number or a text. A frame gives numbers back as qlonglong (whole numbers)
// or double.

enum class CellKind { Null, MissingNumber, Number, Text, Other };

// The kind of a cell, for code that branches on it once instead of asking repeatedly.
CellKind cell_kind(const QVariant &cell);
// A double (or float) NaN.
bool is_missing_number(const QVariant &cell);
// An invalid QVariant, or a QVariant holding nullptr (what QJsonValue::toVariant gives).
bool is_null_cell(const QVariant &cell);
// Null or the missing number: the cells fillna fills and the board shows as a gap.
bool is_gap_cell(const QVariant &cell);
// An arithmetic cell, the missing number included.
bool is_number_cell(const QVariant &cell);
bool is_text_cell(const QVariant &cell);
// The characters of a text cell without copying them (valid while the cell is); an
// empty view for any other kind.
QStringView text_view(const QVariant &cell);
// Whole-cell equality within a kind: numbers by value (0 equals 0.0), texts by their
// characters, the missing number equals itself, null equals null. Values of different
// kinds are never equal: the text "0" is not the number 0.
bool same_cell(const QVariant &a, const QVariant &b);
// The missing number as a cell.
QVariant missing_number();

// An ordered table standing in for a data frame: named columns in order, rows in order,
// cells stored column by column. It is a value type (implicitly shared like Qt
// containers), so copies are cheap until one side changes.
//
// Keyed operations (find, update, merge_left) use a key column whose cells are compared
// by their text: a text key is itself, a whole number its decimal digits. Null and
// missing-number keys never match. The frame keeps a lazily built index from key text to
// row: building it costs one pass, after that a lookup is a hash probe. A key that occurs
// on several rows finds its first row; update() reaches all of them through a chain from
// each row to the next row of the same key. Because find() may build that index, one
// frame object is used from one thread at a time (copies are independent).
//
// Column names are expected to be unique; when they are not, lookups by name give the
// first column of that name.
class DataFrame final
{
public:
    // A cell that update() gave a new value.
    struct CellChange
    {
        qsizetype row = 0;
        qsizetype column = 0;
        friend bool operator==(const CellChange &, const CellChange &) = default;
    };

    DataFrame() = default;
    // Columns and no rows.
    explicit DataFrame(const QStringList &columns);
    // One cell list per row, in column order. A short row is padded with null; cells
    // beyond the last column are dropped.
    DataFrame(const QStringList &columns, const QList<QVariantList> &rows);

    // One row per record, the given columns in the given order; a record lacking a
    // column gives null there, fields not named in `columns` are left out.
    static DataFrame from_records(const QList<QVariantHash> &records, const QStringList &columns);
    // One row per JSON object (anything else in the array is skipped). With no columns
    // given, the columns are the keys in order of first appearance; QJsonObject iterates
    // its keys sorted, so pass the columns when the order matters. JSON null is null.
    static DataFrame from_records(const QJsonArray &records, const QStringList &columns = {});

    qsizetype row_count() const { return m_row_count; }
    qsizetype column_count() const { return m_columns.size(); }
    bool empty() const { return m_row_count == 0; }
    const QStringList &columns() const { return m_columns; }
    bool has_column(const QString &name) const { return m_column_index.contains(name); }
    // The column's position, or -1.
    qsizetype column_index(const QString &name) const { return m_column_index.value(name, -1); }

    // A cell; null when the row or column does not exist.
    QVariant at(qsizetype row, qsizetype column) const;
    QVariant at(qsizetype row, const QString &column) const;
    // All cells of one column, top to bottom (an empty list for a bad index).
    QVariantList column(qsizetype column) const;
    // One row's cells in column order (an empty list for a bad index).
    QVariantList row(qsizetype row) const;

    // Writes one cell; false when the row or column does not exist.
    bool set(qsizetype row, qsizetype column, const QVariant &value);
    bool set(qsizetype row, const QString &column, const QVariant &value);
    // A frame with the given columns in the given order and this frame's rows: a column
    // this frame has is taken over as it is (shared, not copied cell by cell), any other
    // has every cell `fill`.
    DataFrame select(const QStringList &columns, const QVariant &fill = {}) const;
    // Adds a column at the end, every cell `fill`; false when the name is taken.
    bool add_column(const QString &name, const QVariant &fill = {});
    // Appends a row in column order (padded with null, extra cells dropped).
    void append_row(const QVariantList &cells);
    // Removes `count` rows from `first` on (clamped to the rows that exist).
    void remove_rows(qsizetype first, qsizetype count);
    // Removes every row; the columns stay.
    void clear();

    // Replaces every cell of one column by fn(cell); false when the column is absent.
    bool apply(const QString &column, const std::function<QVariant(const QVariant &)> &fn);
    // Replaces every cell of the frame by fn(cell).
    void apply_all(const std::function<QVariant(const QVariant &)> &fn);
    // Every null or missing-number cell becomes `value`.
    void fillna(const QVariant &value);
    // Every cell equal to `from` (same_cell) becomes `to`.
    void replace(const QVariant &from, const QVariant &to) { replace(QVariantList{from}, to); }
    // Every cell equal to any of `from` becomes `to`, in one pass.
    void replace(const QVariantList &from, const QVariant &to);

    // Reorders the rows by one column, stably. Numbers compare by value and come before
    // texts, texts compare by their characters; null and missing numbers always go last,
    // whatever the direction. False when the column is absent.
    bool sort_by(const QString &column, bool ascending = true);

    // Chooses the key column for find(); the index is built on first use.
    void set_key_column(const QString &column);
    QString key_column() const { return m_key_column; }
    // The first row whose key cell reads `key`, or -1 (also when no key column is set).
    qsizetype find(const QString &key) const;

    // A left merge on `key`: every row of this frame in order, each followed by the
    // non-key columns of every right row with the same key (one result row per match,
    // one row with missing numbers when nothing matches). A non-key column name present
    // on both sides becomes name + "_x" (this side) and name + "_y" (right side). When
    // either side lacks `key`, the result is a copy of this frame.
    DataFrame merge_left(const DataFrame &right, const QString &key) const;

    // For every row of `other` whose key is found here, overwrites the cells of the
    // columns both frames have with other's cells on every row of that key, except that
    // null and missing numbers never overwrite. Gives the cells whose value changed, in
    // other's row order, then this frame's row order, then column order, so a table
    // model can signal just those. `key` becomes this frame's
    // key column and its index is kept for the next update; nothing happens when either
    // side lacks `key`.
    QList<CellChange> update(const DataFrame &other, const QString &key);

private:
    // Cells are stored in a compact form of their own rather than as QVariant: the kind
    // is the variant's index, so comparing and copying need no type lookup, which keeps
    // update() cheap at feed rate. Null is monostate, the missing number a NaN double,
    // and only "other" values stay QVariant.
    using Cell = std::variant<std::monostate, qlonglong, double, QString, QVariant>;
    using Column = QList<Cell>;

    QStringList m_columns;
    QHash<QString, qsizetype> m_column_index;
    QList<Column> m_cells; // one list per column, each m_row_count long
    qsizetype m_row_count = 0;

    // Key index: a cache, so const lookups may build it.
    QString m_key_column;
    mutable QHash<QString, qsizetype> m_key_rows; // key text -> its first row
    // Per row, the next row below with the same key, or -1; built and kept with the index.
    mutable QList<qsizetype> m_next_same_key;
    mutable bool m_key_rows_valid = false;

    static Cell to_cell(const QVariant &value);
    static Cell to_cell(QVariant &&value);
    static QVariant to_variant(const Cell &cell);
    static bool same(const Cell &a, const Cell &b);
    static bool is_gap(const Cell &cell);
    static QString key_of(const Cell &cell);

    void rebuild_column_index();
    void append_cells(const QVariantList &cells);
    void invalidate_keys() { m_key_rows_valid = false; }
    // The index for `column` (made the key column), built when stale.
    const QHash<QString, qsizetype> &key_rows(const QString &column);
    const QHash<QString, qsizetype> &key_rows_const() const;
};
