/*
 * Keeps a table as one cell list per column, plus a row count that must match the length of those
 * lists. Values enter as QVariant or JSON through to_cell, which reduces them to null, whole
 * number, double, text or other, and leave through to_variant. Lookups by key share a lazily built
 * index: the first row of a key, then a chain to its further rows. Changes that could alter keys
 * or row positions mark the index stale, append_row extends it, and the next lookup rebuilds it if
 * needed. update writes through that index, while merge_left builds a map of its own.
 */
#include "core/data_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QVarLengthArray>

#include "settings/value_kind.h"

namespace {

// Variant indexes of DataFrame's stored cell
enum : std::size_t { NullIndex, WholeIndex, RealIndex, TextIndex, OtherIndex };

using values::is_integer_type;

bool is_number_index(std::size_t index)
{
    return index == WholeIndex || index == RealIndex;
}

// Orders a whole number against a double exactly (no rounding of the whole number).
int compare_whole_real(qlonglong integer, double real)
{
    // 2^63 is exact as a double and one more than the largest qlonglong. Settling values beyond
    // the range first keeps the cast below defined; -2^63 itself fits and passes. NaN would slip
    // through both tests, so callers must rule it out.
    constexpr double two_63 = 9223372036854775808.0;
    if (real >= two_63)
        return -1;
    if (real < -two_63)
        return 1;
    // The whole parts decide first, then the fraction. 5 against 5.5 ties on 5 and the fraction
    // makes it less; -5 against -5.5 ties on -5 and comes out greater. 2^53 + 1 against the double
    // 2^53 is greater here, though converting it to double would make them equal.
    const double truncated = std::trunc(real);
    const qlonglong whole = qlonglong(truncated);
    if (integer != whole)
        return integer < whole ? -1 : 1;
    return real > truncated ? -1 : (real < truncated ? 1 : 0);
}

// Numbers (never gaps) in order: whole numbers exactly, doubles by value.
int compare_numbers(bool whole_a, qlonglong int_a, double real_a, bool whole_b, qlonglong int_b, double real_b)
{
    // The flags say which of each pair of arguments counts; the other one is a filler and is not
    // read.
    if (whole_a && whole_b)
        return int_a < int_b ? -1 : (int_a > int_b ? 1 : 0);
    if (whole_a)
        return compare_whole_real(int_a, real_b);
    if (whole_b)
        return -compare_whole_real(int_b, real_a);
    return real_a < real_b ? -1 : (real_a > real_b ? 1 : 0);
}

// Sort groups: numbers, texts, other values, then gaps.
constexpr int gap_rank = 3;

QVariant cell_from_json(const QJsonValue &value)
{
    // QJsonObject::value gives Undefined for a member that is not there, so an absent member and
    // an explicit null both end up as a null cell.
    if (value.isNull() || value.isUndefined())
        return {};
    return value.toVariant();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Cell values as QVariant

CellKind cell_kind(const QVariant &cell)
{
    // Goes by the stored type alone and converts nothing: the text "12" is Text, and so is an
    // empty or null QString.
    const int type = cell.typeId();
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return CellKind::Null;
    case QMetaType::Double:
        return std::isnan(*static_cast<const double *>(cell.constData())) ? CellKind::MissingNumber : CellKind::Number;
    case QMetaType::Float:
        return std::isnan(*static_cast<const float *>(cell.constData())) ? CellKind::MissingNumber : CellKind::Number;
    case QMetaType::QString:
        return CellKind::Text;
    default:
        return is_integer_type(type) ? CellKind::Number : CellKind::Other;
    }
}

bool is_missing_number(const QVariant &cell)
{
    return cell_kind(cell) == CellKind::MissingNumber;
}

bool is_null_cell(const QVariant &cell)
{
    return cell_kind(cell) == CellKind::Null;
}

bool is_gap_cell(const QVariant &cell)
{
    const CellKind kind = cell_kind(cell);
    return kind == CellKind::Null || kind == CellKind::MissingNumber;
}

bool is_number_cell(const QVariant &cell)
{
    // NaN counts as a number here and as a gap in is_gap_cell, so the two tests overlap.
    const CellKind kind = cell_kind(cell);
    return kind == CellKind::Number || kind == CellKind::MissingNumber;
}

bool is_text_cell(const QVariant &cell)
{
    return cell_kind(cell) == CellKind::Text;
}

QStringView text_view(const QVariant &cell)
{
    // The view points into the string held by the variant, so the variant must outlive it and stay
    // unchanged. Anything but text gives a null view, with no conversion of numbers.
    if (cell.typeId() != QMetaType::QString)
        return {};
    return *static_cast<const QString *>(cell.constData());
}

bool same_cell(const QVariant &a, const QVariant &b)
{
    // Comparing kinds first keeps the text "5" apart from the number 5, and null apart from NaN.
    const CellKind kind = cell_kind(a);
    if (kind != cell_kind(b))
        return false;
    switch (kind) {
    case CellKind::Null:
    case CellKind::MissingNumber:
        // Two NaNs count as the same cell, which a plain == on doubles would deny.
        return true;
    case CellKind::Number: {
        // Whole numbers and doubles are compared by value across types, so an int 5 and a double
        // 5.0 are the same. NaN cannot get here, as it has a kind of its own.
        const bool whole_a = is_integer_type(a.typeId());
        const bool whole_b = is_integer_type(b.typeId());
        return compare_numbers(whole_a, whole_a ? a.toLongLong() : 0, whole_a ? 0.0 : a.toDouble(), whole_b,
                               whole_b ? b.toLongLong() : 0, whole_b ? 0.0 : b.toDouble())
            == 0;
    }
    case CellKind::Text:
        return text_view(a) == text_view(b);
    case CellKind::Other:
        break;
    }
    return a == b;
}

QVariant missing_number()
{
    return QVariant(std::numeric_limits<double>::quiet_NaN());
}

// ---------------------------------------------------------------------------------------
// Stored cells

DataFrame::Cell DataFrame::to_cell(const QVariant &value)
{
    // Narrower types are widened, so that the comparisons deal with just one whole-number type and
    // one floating type.
    const int type = value.typeId();
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return std::monostate();
    case QMetaType::Double:
        return *static_cast<const double *>(value.constData());
    case QMetaType::Float:
        return double(*static_cast<const float *>(value.constData()));
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(value.constData());
    case QMetaType::Int:
        return qlonglong(*static_cast<const int *>(value.constData()));
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // A value above the qlonglong range is kept as a double, at the price of its low digits:
        // 18446744073709551615 is stored as 18446744073709551616.0.
        if (number > qulonglong(std::numeric_limits<qlonglong>::max()))
            return double(number);
        return qlonglong(number);
    }
    case QMetaType::QString:
        return *static_cast<const QString *>(value.constData());
    default:
        if (is_integer_type(type))
            return value.toLongLong();
        // Types without a cell form of their own keep their QVariant whole and can still be read
        // back.
        return value;
    }
}

// A function's result is a temporary: take its text over instead of sharing it.
DataFrame::Cell DataFrame::to_cell(QVariant &&value)
{
    if (value.typeId() == QMetaType::QString)
        return std::move(*static_cast<QString *>(value.data()));
    return to_cell(std::as_const(value));
}

QVariant DataFrame::to_variant(const Cell &cell)
{
    // The original type is not remembered: an int comes back as a qlonglong and a float as a
    // double, because to_cell widened them.
    switch (cell.index()) {
    case WholeIndex:
        return QVariant(std::get<qlonglong>(cell));
    case RealIndex:
        return QVariant(std::get<double>(cell));
    case TextIndex:
        return QVariant(std::get<QString>(cell));
    case OtherIndex:
        return std::get<QVariant>(cell);
    default:
        return QVariant();
    }
}

bool DataFrame::is_gap(const Cell &cell)
{
    // Null and NaN both count as missing, though they are stored differently and same() tells them
    // apart.
    return cell.index() == NullIndex || (cell.index() == RealIndex && std::isnan(std::get<double>(cell)));
}

bool DataFrame::same(const Cell &a, const Cell &b)
{
    const std::size_t ia = a.index();
    const std::size_t ib = b.index();
    // Doubles are settled first, with NaN equal to NaN, so that replace can be asked to find
    // missing numbers.
    if (ia == RealIndex && ib == RealIndex) {
        const double x = std::get<double>(a);
        const double y = std::get<double>(b);
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    if (ia != ib) {
        // a whole number and a double can still be equal; anything else of two kinds not
        if (!is_number_index(ia) || !is_number_index(ib) || is_gap(a) || is_gap(b))
            return false;
        // compare_whole_real takes the whole number first, so the arguments swap with the sides.
        // The gap test above has already kept NaN away from it.
        return ia == WholeIndex ? compare_whole_real(std::get<qlonglong>(a), std::get<double>(b)) == 0
                                : compare_whole_real(std::get<qlonglong>(b), std::get<double>(a)) == 0;
    }
    // Both cells hold the same alternative from here on, and two doubles have already returned, so
    // the default branch is left with other values only.
    switch (ia) {
    case NullIndex:
        return true;
    case WholeIndex:
        return std::get<qlonglong>(a) == std::get<qlonglong>(b);
    case TextIndex:
        return std::get<QString>(a) == std::get<QString>(b);
    default:
        return std::get<QVariant>(a) == std::get<QVariant>(b);
    }
}

QString DataFrame::key_of(const Cell &cell)
{
    // Gives the text under which a cell is looked up; a null string means the cell has no key. The
    // whole number 600000 and the text "600000" share a key, but the text "000001" and the number
    // 1 do not, since texts are taken as they stand.
    switch (cell.index()) {
    case TextIndex:
        return std::get<QString>(cell);
    case WholeIndex:
        return QString::number(std::get<qlonglong>(cell));
    case RealIndex: {
        const double value = std::get<double>(cell);
        if (std::isnan(value))
            return {};
        // 600000.0 is the same key as 600000
        if (std::trunc(value) == value && std::abs(value) < 9.0e15)
            return QString::number(qlonglong(value));
        // The shortest digits that read back as the same double: 0.1 gives "0.1". Infinity and
        // whole values from 9.0e15 up also come this way; below that limit every whole double is
        // exact and fits a qlonglong.
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------
// Construction

DataFrame::DataFrame(const QStringList &columns)
    : m_columns(columns)
    , m_cells(columns.size())
{
    rebuild_column_index();
}

DataFrame::DataFrame(const QStringList &columns, const QList<QVariantList> &rows)
    : DataFrame(columns)
{
    // Without columns there is nowhere to put a cell, so the rows are dropped and the row count
    // stays 0.
    if (m_columns.isEmpty())
        return;
    for (Column &cells : m_cells)
        cells.reserve(rows.size());
    for (const QVariantList &row : rows)
        append_cells(row);
}

DataFrame DataFrame::from_records(const QList<QVariantHash> &records, const QStringList &columns)
{
    DataFrame frame(columns);
    if (frame.m_columns.isEmpty())
        return frame;
    // Filled one column at a time, bypassing append_cells, which is why the row count has to be
    // set by hand at the end. A record that lacks a column gets a null cell there, so the columns
    // stay equally long.
    for (qsizetype c = 0; c < frame.m_columns.size(); ++c) {
        Column &cells = frame.m_cells[c];
        const QString &name = frame.m_columns.at(c);
        cells.reserve(records.size());
        for (const QVariantHash &record : records) {
            const auto it = record.constFind(name);
            cells.append(it == record.constEnd() ? Cell() : to_cell(it.value()));
        }
    }
    frame.m_row_count = records.size();
    return frame;
}

DataFrame DataFrame::from_records(const QJsonArray &records, const QStringList &columns)
{
    QStringList names = columns;
    // With no columns given, the names are collected over all records in the order first met.
    // QJsonObject iterates its keys sorted, so [{"b":1,"a":2},{"c":3}] gives a, b, c.
    if (names.isEmpty()) {
        QSet<QString> seen;
        for (const QJsonValue &value : records) {
            if (!value.isObject())
                continue;
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!seen.contains(it.key())) {
                    seen.insert(it.key());
                    names.append(it.key());
                }
            }
        }
    }
    DataFrame frame(names);
    if (frame.m_columns.isEmpty())
        return frame;
    for (const QJsonValue &value : records) {
        // Elements that are not objects add no row, so row numbers can fall behind positions in
        // the array.
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        for (qsizetype c = 0; c < frame.m_columns.size(); ++c)
            frame.m_cells[c].append(to_cell(cell_from_json(object.value(frame.m_columns.at(c)))));
        ++frame.m_row_count;
    }
    return frame;
}

void DataFrame::rebuild_column_index()
{
    m_column_index.clear();
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        // With a repeated name the first column wins; later ones can be reached by number only.
        if (!m_column_index.contains(m_columns.at(c)))
            m_column_index.insert(m_columns.at(c), c);
    }
}

void DataFrame::append_cells(const QVariantList &cells)
{
    const qsizetype width = m_columns.size();
    // Short rows are padded with nulls and surplus values ignored: with three columns, {1, 2} is
    // stored as 1, 2, null. The key index is left alone, so a caller that may have a current one
    // must extend it, as append_row does.
    const qsizetype given = std::min(width, cells.size());
    for (qsizetype c = 0; c < given; ++c)
        m_cells[c].append(to_cell(cells.at(c)));
    for (qsizetype c = given; c < width; ++c)
        m_cells[c].append(Cell());
    ++m_row_count;
}

// ---------------------------------------------------------------------------------------
// Cells

QVariant DataFrame::at(qsizetype row, qsizetype column) const
{
    // A position out of range and a null cell both read as an invalid QVariant, so the result
    // alone does not tell them apart.
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= m_row_count)
        return {};
    return to_variant(m_cells.at(column).at(row));
}

QVariant DataFrame::at(qsizetype row, const QString &column) const
{
    // An unknown name gives a negative index, which the range test of the other overload turns
    // into an invalid QVariant.
    return at(row, column_index(column));
}

QVariantList DataFrame::column(qsizetype column) const
{
    QVariantList cells;
    if (column < 0 || column >= m_cells.size())
        return cells;
    cells.reserve(m_row_count);
    for (const Cell &cell : m_cells.at(column))
        cells.append(to_variant(cell));
    return cells;
}

QVariantList DataFrame::row(qsizetype row) const
{
    QVariantList cells;
    if (row < 0 || row >= m_row_count)
        return cells;
    cells.reserve(m_cells.size());
    for (const Column &column_cells : m_cells)
        cells.append(to_variant(column_cells.at(row)));
    return cells;
}

bool DataFrame::set(qsizetype row, qsizetype column, const QVariant &value)
{
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= m_row_count)
        return false;
    m_cells[column][row] = to_cell(value);
    // A write elsewhere cannot change a key, so the index survives it.
    if (m_columns.at(column) == m_key_column)
        invalidate_keys();
    return true;
}

bool DataFrame::set(qsizetype row, const QString &column, const QVariant &value)
{
    return set(row, column_index(column), value);
}

DataFrame DataFrame::select(const QStringList &columns, const QVariant &fill) const
{
    DataFrame out(columns);
    // The columns are assigned whole below, so the row count must be carried over here.
    out.m_row_count = m_row_count;
    const Cell filler = to_cell(fill);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const qsizetype from = column_index(columns.at(c));
        // A known column is a QList copy, which shares its data until one side is written. An
        // unknown name gives a column of filler, so the result has the requested columns in the
        // requested order. The key column setting is not carried over.
        out.m_cells[c] = from >= 0 ? m_cells.at(from) : Column(m_row_count, filler);
    }
    return out;
}

bool DataFrame::add_column(const QString &name, const QVariant &fill)
{
    // An existing column is left untouched, its values included.
    if (has_column(name))
        return false;
    m_columns.append(name);
    m_column_index.insert(name, m_columns.size() - 1);
    m_cells.append(Column(m_row_count, to_cell(fill)));
    // An index built while the key column did not exist is empty yet marked current, so it must be
    // dropped once the column appears.
    if (name == m_key_column)
        invalidate_keys();
    return true;
}

void DataFrame::append_row(const QVariantList &cells)
{
    if (m_columns.isEmpty())
        return;
    append_cells(cells);
    // An appended row cannot move earlier rows, so a current index only gains a key, or
    // the new row joins the end of its key's chain.
    if (m_key_rows_valid) {
        const qsizetype row = m_row_count - 1;
        const qsizetype key = column_index(m_key_column);
        const QString text = key >= 0 ? key_of(m_cells.at(key).at(row)) : QString();
        // The chain list holds one entry per row, so it grows even when the new row has no key;
        // otherwise later rows would index it wrongly.
        m_next_same_key.append(-1);
        if (!text.isNull()) {
            const auto found = m_key_rows.constFind(text);
            if (found == m_key_rows.constEnd()) {
                m_key_rows.insert(text, row);
            } else {
                // The hash keeps pointing at the first row and only the chain's end moves: with a
                // key in rows 0 and 4, appending row 7 turns 0 -> 4 into 0 -> 4 -> 7. The walk
                // costs time in proportion to the rows sharing the key.
                qsizetype last = found.value();
                while (m_next_same_key.at(last) >= 0)
                    last = m_next_same_key.at(last);
                m_next_same_key[last] = row;
            }
        }
    }
}

void DataFrame::remove_rows(qsizetype first, qsizetype count)
{
    first = std::max<qsizetype>(first, 0);
    // The count is cut at the end of the table: with 10 rows, first 8 and count 5 remove two. A
    // first row past the end leaves a count of zero or less, and nothing happens.
    count = std::min(count, m_row_count - first);
    if (count <= 0)
        return;
    for (Column &cells : m_cells)
        cells.remove(first, count);
    m_row_count -= count;
    // Rows below the removed block have moved up, so the row numbers in the index no longer hold.
    invalidate_keys();
}

void DataFrame::clear()
{
    // Only the rows go; the columns and the chosen key column stay.
    for (Column &cells : m_cells)
        cells.clear();
    m_row_count = 0;
    invalidate_keys();
}

// ---------------------------------------------------------------------------------------
// Whole-column and whole-frame changes

bool DataFrame::apply(const QString &column, const std::function<QVariant(const QVariant &)> &fn)
{
    const qsizetype c = column_index(column);
    if (c < 0)
        return false;
    // fn is called for gaps too and must cope with null and NaN. It must not change this frame,
    // because the loop holds references into the column.
    for (Cell &cell : m_cells[c])
        cell = to_cell(fn(to_variant(cell)));
    if (column == m_key_column)
        invalidate_keys();
    return true;
}

void DataFrame::apply_all(const std::function<QVariant(const QVariant &)> &fn)
{
    for (Column &cells : m_cells) {
        for (Cell &cell : cells)
            cell = to_cell(fn(to_variant(cell)));
    }
    // The key column is rewritten along with the rest, so the index is dropped without checking
    // for a real change.
    invalidate_keys();
}

void DataFrame::fillna(const QVariant &value)
{
    const Cell fill = to_cell(value);
    bool changed = false;
    for (Column &cells : m_cells) {
        // Read through a const view first so an untouched column is never detached.
        const Column &view = cells;
        for (qsizetype r = 0; r < m_row_count; ++r) {
            if (is_gap(view.at(r))) {
                // The non-const access detaches the column if its data is shared, so copies of the
                // frame keep their gaps.
                cells[r] = fill;
                changed = true;
            }
        }
    }
    // Filling a gap in the key column gives that row a key it did not have before.
    if (changed)
        invalidate_keys();
}

void DataFrame::replace(const QVariantList &from, const QVariant &to)
{
    // Targets are converted once, up front, so that the loop compares cell with cell and does not
    // unpack a QVariant each time.
    QVarLengthArray<Cell, 8> targets;
    for (const QVariant &target : from)
        targets.append(to_cell(target));
    const Cell value = to_cell(to);
    bool changed = false;
    for (Column &cells : m_cells) {
        const Column &view = cells;
        for (qsizetype r = 0; r < m_row_count; ++r) {
            const Cell &cell = view.at(r);
            const bool hit = std::any_of(targets.cbegin(), targets.cend(), [&cell](const Cell &target) {
                // Most cells are texts or doubles: compare those here, the rest in same().
                if (cell.index() == TextIndex)
                    return target.index() == TextIndex
                        && *std::get_if<QString>(&cell) == *std::get_if<QString>(&target);
                const bool comparable = cell.index() == target.index()
                    || (is_number_index(cell.index()) && is_number_index(target.index()));
                // A target 0 hits both 0 and 0.0 but not the text "0". NaN and null can be targets
                // as well, and each hits only its own kind of gap.
                return comparable && same(cell, target);
            });
            if (hit) {
                // A cell is tested once, against its old value, so the replacement is not itself
                // replaced when it also appears among the targets.
                cells[r] = value;
                changed = true;
            }
        }
    }
    if (changed)
        invalidate_keys();
}

bool DataFrame::sort_by(const QString &column, bool ascending)
{
    const qsizetype c = column_index(column);
    if (c < 0)
        return false;
    // A reference, not a copy: the sort below moves row numbers only, so the column stays in its
    // old order until the sort is done.
    const Column &keys = m_cells.at(c);

    // numbers, texts, other values, gaps
    const auto rank = [&keys](qsizetype r) {
        const Cell &cell = keys.at(r);
        if (is_gap(cell))
            return gap_rank;
        switch (cell.index()) {
        case WholeIndex:
        case RealIndex:
            return 0;
        case TextIndex:
            return 1;
        default:
            return 2;
        }
    };
    // a before b in ascending order
    const auto less = [&](qsizetype a, qsizetype b) {
        const int rank_a = rank(a);
        const int rank_b = rank(b);
        if (rank_a != rank_b)
            return rank_a < rank_b;
        const Cell &x = keys.at(a);
        const Cell &y = keys.at(b);
        if (rank_a == 0) {
            const bool whole_x = x.index() == WholeIndex;
            const bool whole_y = y.index() == WholeIndex;
            // NaN has the rank of a gap, so the comparison gets real values only, as it requires.
            return compare_numbers(whole_x, whole_x ? std::get<qlonglong>(x) : 0, whole_x ? 0.0 : std::get<double>(x),
                                   whole_y, whole_y ? std::get<qlonglong>(y) : 0, whole_y ? 0.0 : std::get<double>(y))
                < 0;
        }
        // Texts compare by character code, not by numeric value: "10" comes before "9".
        if (rank_a == 1)
            return std::get<QString>(x) < std::get<QString>(y);
        return false; // other values and gaps keep their order
    };

    QList<qsizetype> order(m_row_count);
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so rows with equal keys keep their present order in both directions. The keys 2,
    // null, "a", 1 come out as 1, 2, "a", null ascending and as "a", 2, 1, null descending.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (ascending)
            return less(a, b);
        // Descending reverses every value but the gaps, which stay last.
        const bool gap_a = rank(a) == gap_rank;
        const bool gap_b = rank(b) == gap_rank;
        // Two gaps must compare as equal, with false both ways round, or the ordering would be
        // invalid for std::stable_sort.
        if (gap_a || gap_b)
            return !gap_a && gap_b;
        return less(b, a);
    });

    // The same order is applied to each column, which keeps the cells of a row together.
    for (Column &cells : m_cells) {
        Column sorted;
        sorted.reserve(m_row_count);
        for (const qsizetype r : order)
            sorted.append(cells.at(r));
        cells = std::move(sorted);
    }
    invalidate_keys();
    return true;
}

// ---------------------------------------------------------------------------------------
// Keys

void DataFrame::set_key_column(const QString &column)
{
    // Naming the current key column again keeps its index, so repeated lookups do not pay for a
    // rebuild.
    if (column != m_key_column) {
        m_key_column = column;
        invalidate_keys();
    }
}

const QHash<QString, qsizetype> &DataFrame::key_rows(const QString &column)
{
    // Switches the frame's key column for later find calls too. The reference returned is to the
    // frame's own index, so it follows later changes and rebuilds.
    set_key_column(column);
    return key_rows_const();
}

const QHash<QString, qsizetype> &DataFrame::key_rows_const() const
{
    // Though const, this method fills the cached index on the first lookup after a change, so
    // threads sharing a frame need a lock around it.
    if (m_key_rows_valid)
        return m_key_rows;
    m_key_rows.clear();
    m_next_same_key.fill(-1, m_row_count);
    const qsizetype c = column_index(m_key_column);
    if (c >= 0) {
        m_key_rows.reserve(m_row_count);
        const Column &keys = m_cells.at(c);
        // Walking upwards lets the first row of a repeated key win, and each row of a
        // repeated key links to the one below it.
        for (qsizetype r = m_row_count - 1; r >= 0; --r) {
            const QString text = key_of(keys.at(r));
            if (text.isNull())
                continue;
            // operator[] inserts 0 for a new key, which looks just like row 0, so growth of the
            // hash is what tells a new key from a repeated one. With keys A, B, A, row 2 enters A,
            // row 1 enters B, then row 0 links to 2 and becomes the first row of A.
            const qsizetype before = m_key_rows.size();
            qsizetype &first = m_key_rows[text];
            if (m_key_rows.size() == before)
                m_next_same_key[r] = first;
            first = r;
        }
    }
    // Set even when the key column is absent, leaving an empty index and no chains.
    m_key_rows_valid = true;
    return m_key_rows;
}

qsizetype DataFrame::find(const QString &key) const
{
    // Returns the first row of the key; -1 stands for no key column, a null key and a key not
    // found alike.
    if (m_key_column.isEmpty() || key.isNull())
        return -1;
    return key_rows_const().value(key, -1);
}

DataFrame DataFrame::merge_left(const DataFrame &right, const QString &key) const
{
    const qsizetype left_key = column_index(key);
    const qsizetype right_key = right.column_index(key);
    // Without the key on both sides there is nothing to join on, and the result is an unchanged
    // copy of this frame.
    if (left_key < 0 || right_key < 0)
        return *this;

    // Lists the right-hand rows per key in their own order. Being local, it leaves the key column
    // and index of both frames as they were.
    QHash<QString, QList<qsizetype>> right_rows;
    right_rows.reserve(right.m_row_count);
    const Column &right_keys = right.m_cells.at(right_key);
    for (qsizetype r = 0; r < right.m_row_count; ++r) {
        const QString text = key_of(right_keys.at(r));
        if (!text.isNull())
            right_rows[text].append(r);
    }

    QStringList names;
    // Names on both sides get a suffix, apart from the key: code, price joined with code, price,
    // name gives code, price_x, price_y, name.
    for (const QString &name : m_columns)
        names.append(name != key && right.has_column(name) ? name + QStringLiteral("_x") : name);
    QList<qsizetype> right_columns;
    for (qsizetype c = 0; c < right.m_columns.size(); ++c) {
        const QString &name = right.m_columns.at(c);
        // The key appears once in the result, with the left side's cells.
        if (c == right_key || name == key)
            continue;
        right_columns.append(c);
        names.append(has_column(name) ? name + QStringLiteral("_y") : name);
    }

    DataFrame out(names);
    const qsizetype left_width = m_columns.size();
    const Column &left_keys = m_cells.at(left_key);
    // Cells without a right-hand match become NaN, not null, whatever the column holds otherwise.
    const Cell missing = std::numeric_limits<double>::quiet_NaN();
    for (qsizetype r = 0; r < m_row_count; ++r) {
        const QString text = key_of(left_keys.at(r));
        const auto match = text.isNull() ? right_rows.constEnd() : right_rows.constFind(text);
        const bool matched = match != right_rows.constEnd();
        // A left row appears once per matching right row, so three matches make three rows. A row
        // with no match, or with no key, still appears once, and the left order is kept.
        const qsizetype copies = matched ? match->size() : 1;
        for (qsizetype i = 0; i < copies; ++i) {
            for (qsizetype c = 0; c < left_width; ++c)
                out.m_cells[c].append(m_cells.at(c).at(r));
            for (qsizetype j = 0; j < right_columns.size(); ++j)
                out.m_cells[left_width + j].append(matched ? right.m_cells.at(right_columns.at(j)).at(match->at(i))
                                                           : missing);
            ++out.m_row_count;
        }
    }
    return out;
}

QList<DataFrame::CellChange> DataFrame::update(const DataFrame &other, const QString &key)
{
    QList<CellChange> changes;
    const qsizetype my_key = column_index(key);
    const qsizetype their_key = other.column_index(key);
    if (my_key < 0 || their_key < 0 || other.m_row_count == 0)
        return changes;

    // The shared non-key columns: where to read in `other`, where to write here.
    struct Pair
    {
        const Cell *from;
        Cell *to;
        qsizetype column;
    };
    // Raw pointers save a column lookup per cell. data() detaches the column here, before any
    // write, so copies sharing it are not altered; the pointers hold because no column is resized
    // during the loop.
    QVarLengthArray<Pair, 32> shared;
    for (qsizetype oc = 0; oc < other.m_columns.size(); ++oc) {
        const qsizetype mc = column_index(other.m_columns.at(oc));
        // The key is left out on both sides, as writing it would make the index wrong while it is
        // in use.
        if (oc != their_key && mc >= 0 && mc != my_key)
            shared.append({other.m_cells.at(oc).constData(), m_cells[mc].data(), mc});
    }
    // Returning before key_rows leaves the current key column as it was.
    if (shared.isEmpty())
        return changes;

    // The key column is never written here, so the index stays current across updates.
    const QHash<QString, qsizetype> &rows = key_rows(key);
    // Must be taken after key_rows, which may refill the chain list and move its data.
    const qsizetype *next_row = m_next_same_key.constData();
    const Column &their_keys = other.m_cells.at(their_key);
    for (qsizetype r = 0; r < other.m_row_count; ++r) {
        const Cell &key_cell = their_keys.at(r);
        QString number_key;
        // A text key is used in place without a copy; for other cells number_key holds the text,
        // so it has to live as long as the pointer.
        const QString *text = std::get_if<QString>(&key_cell);
        if (!text) {
            number_key = key_of(key_cell);
            text = &number_key;
        }
        if (text->isNull())
            continue; // gaps and other values never match
        const auto found = rows.constFind(*text);
        if (found == rows.constEnd())
            continue;
        // Every row of the key takes the values; most keys have just one.
        for (qsizetype row = found.value(); row >= 0; row = next_row[row]) {
            for (const Pair &pair : shared) {
                const Cell &value = pair.from[r];
                Cell &current = pair.to[row];
                // Most quote cells are doubles on both sides: settle those without the
                // general comparison.
                if (value.index() == RealIndex && current.index() == RealIndex) {
                    const double number = *std::get_if<double>(&value);
                    double &target = *std::get_if<double>(&current);
                    // An incoming NaN means no new value and leaves the cell alone. A NaN already
                    // in the cell equals nothing, so a number overwrites it.
                    if (std::isnan(number) || number == target)
                        continue;
                    target = number;
                } else {
                    // The same rule for other types: a gap cannot blank a cell, and an incoming 5
                    // leaves a stored 5.0 as it is, unreported.
                    if (is_gap(value) || same(current, value))
                        continue;
                    current = value;
                }
                // Reports positions in this frame, for real changes only: 10, 20 updated with NaN,
                // 21 lists just the second cell. If the other frame repeats a key, its rows apply
                // in turn, so the last value stays and a cell can be listed more than once.
                changes.append({row, pair.column});
            }
        }
    }
    return changes;
}
