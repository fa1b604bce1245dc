#include "core/data_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QVarLengthArray>

namespace {

bool is_integer_type(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A cell's kind together with its type id, found with one type query.
struct Classified
{
    CellKind kind;
    int type;
};

Classified classify(const QVariant &cell)
{
    const int type = cell.typeId();
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {CellKind::Null, type};
    case QMetaType::Double:
        return {std::isnan(*static_cast<const double *>(cell.constData())) ? CellKind::MissingNumber : CellKind::Number,
                type};
    case QMetaType::Float:
        return {std::isnan(*static_cast<const float *>(cell.constData())) ? CellKind::MissingNumber : CellKind::Number,
                type};
    case QMetaType::QString:
        return {CellKind::Text, type};
    default:
        return {is_integer_type(type) ? CellKind::Number : CellKind::Other, type};
    }
}

const QString &text_of(const QVariant &cell)
{
    return *static_cast<const QString *>(cell.constData());
}

// A number cell read without the conversion machinery for the common types. Whole
// numbers stay exact; an unsigned value beyond qlonglong is treated as fractional.
struct Number
{
    bool whole;
    qlonglong integer;
    double real;
};

Number number_of(const QVariant &cell, int type)
{
    switch (type) {
    case QMetaType::Double:
        return {false, 0, *static_cast<const double *>(cell.constData())};
    case QMetaType::Int:
        return {true, *static_cast<const int *>(cell.constData()), 0.0};
    case QMetaType::LongLong:
        return {true, *static_cast<const qlonglong *>(cell.constData()), 0.0};
    case QMetaType::ULongLong: {
        const qulonglong value = *static_cast<const qulonglong *>(cell.constData());
        if (value > qulonglong(std::numeric_limits<qlonglong>::max()))
            return {false, 0, double(value)};
        return {true, qlonglong(value), 0.0};
    }
    default:
        if (is_integer_type(type))
            return {true, cell.toLongLong(), 0.0};
        return {false, 0, cell.toDouble()};
    }
}

int compare_numbers(const Number &a, const Number &b)
{
    if (a.whole && b.whole)
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    const double x = a.whole ? double(a.integer) : a.real;
    const double y = b.whole ? double(b.integer) : b.real;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// same_cell for cells already classified.
bool same_classified(const QVariant &a, Classified ka, const QVariant &b, Classified kb)
{
    if (ka.kind != kb.kind)
        return false;
    switch (ka.kind) {
    case CellKind::Null:
    case CellKind::MissingNumber:
        return true;
    case CellKind::Number:
        return compare_numbers(number_of(a, ka.type), number_of(b, kb.type)) == 0;
    case CellKind::Text:
        return text_of(a) == text_of(b);
    case CellKind::Other:
        break;
    }
    return a == b;
}

// Sort groups: numbers, texts, other values, then gaps.
int sort_rank(CellKind kind)
{
    switch (kind) {
    case CellKind::Number:
        return 0;
    case CellKind::Text:
        return 1;
    case CellKind::Other:
        return 2;
    case CellKind::Null:
    case CellKind::MissingNumber:
        break;
    }
    return 3;
}

constexpr int gap_rank = 3;

// Null from JSON arrives as a QVariant holding nullptr; store it as the one null form.
QVariant normalised(QVariant cell)
{
    if (cell.typeId() == QMetaType::Nullptr)
        return QVariant();
    return cell;
}

QVariant cell_from_json(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return value.toVariant();
}

const QVariantList &empty_list()
{
    static const QVariantList empty;
    return empty;
}

} // namespace

CellKind cell_kind(const QVariant &cell)
{
    return classify(cell).kind;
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
    const CellKind kind = cell_kind(cell);
    return kind == CellKind::Number || kind == CellKind::MissingNumber;
}

bool is_text_cell(const QVariant &cell)
{
    return cell_kind(cell) == CellKind::Text;
}

QStringView text_view(const QVariant &cell)
{
    return cell_kind(cell) == CellKind::Text ? QStringView(text_of(cell)) : QStringView();
}

bool same_cell(const QVariant &a, const QVariant &b)
{
    return same_classified(a, classify(a), b, classify(b));
}

QVariant missing_number()
{
    return QVariant(std::numeric_limits<double>::quiet_NaN());
}

QString key_text(const QVariant &cell)
{
    const Classified k = classify(cell);
    switch (k.kind) {
    case CellKind::Text:
        return text_of(cell);
    case CellKind::Number: {
        const Number number = number_of(cell, k.type);
        if (number.whole)
            return QString::number(number.integer);
        // 600000.0 is the same key as 600000
        if (std::trunc(number.real) == number.real && std::abs(number.real) < 9.0e15)
            return QString::number(qlonglong(number.real));
        return QString::number(number.real, 'g', QLocale::FloatingPointShortest);
    }
    case CellKind::Null:
    case CellKind::MissingNumber:
    case CellKind::Other:
        break;
    }
    return {};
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
    const qsizetype width = m_columns.size();
    for (QVariantList &cells : m_cells)
        cells.reserve(rows.size());
    for (const QVariantList &row : rows) {
        const qsizetype given = std::min(width, row.size());
        for (qsizetype c = 0; c < given; ++c)
            m_cells[c].append(normalised(row.at(c)));
        for (qsizetype c = given; c < width; ++c)
            m_cells[c].append(QVariant());
    }
    m_row_count = width > 0 ? rows.size() : 0;
}

DataFrame DataFrame::from_records(const QList<QVariantHash> &records, const QStringList &columns)
{
    DataFrame frame(columns);
    const qsizetype width = frame.m_columns.size();
    if (width == 0)
        return frame;
    for (qsizetype c = 0; c < width; ++c) {
        QVariantList &cells = frame.m_cells[c];
        const QString &name = frame.m_columns.at(c);
        cells.reserve(records.size());
        for (const QVariantHash &record : records)
            cells.append(normalised(record.value(name)));
    }
    frame.m_row_count = records.size();
    return frame;
}

DataFrame DataFrame::from_records(const QJsonArray &records, const QStringList &columns)
{
    QStringList names = columns;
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
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        for (qsizetype c = 0; c < frame.m_columns.size(); ++c)
            frame.m_cells[c].append(cell_from_json(object.value(frame.m_columns.at(c))));
        ++frame.m_row_count;
    }
    return frame;
}

void DataFrame::rebuild_column_index()
{
    m_column_index.clear();
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        if (!m_column_index.contains(m_columns.at(c)))
            m_column_index.insert(m_columns.at(c), c);
    }
}

// ---------------------------------------------------------------------------------------
// Cells

QVariant DataFrame::at(qsizetype row, qsizetype column) const
{
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= m_row_count)
        return {};
    return m_cells.at(column).at(row);
}

QVariant DataFrame::at(qsizetype row, const QString &column) const
{
    return at(row, column_index(column));
}

const QVariantList &DataFrame::column(qsizetype column) const
{
    if (column < 0 || column >= m_cells.size())
        return empty_list();
    return m_cells.at(column);
}

QVariantList DataFrame::row(qsizetype row) const
{
    QVariantList cells;
    if (row < 0 || row >= m_row_count)
        return cells;
    cells.reserve(m_cells.size());
    for (const QVariantList &column_cells : m_cells)
        cells.append(column_cells.at(row));
    return cells;
}

bool DataFrame::set(qsizetype row, qsizetype column, const QVariant &value)
{
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= m_row_count)
        return false;
    m_cells[column][row] = normalised(value);
    if (m_columns.at(column) == m_key_column)
        invalidate_keys();
    return true;
}

bool DataFrame::set(qsizetype row, const QString &column, const QVariant &value)
{
    return set(row, column_index(column), value);
}

bool DataFrame::add_column(const QString &name, const QVariant &fill)
{
    if (has_column(name))
        return false;
    m_columns.append(name);
    m_column_index.insert(name, m_columns.size() - 1);
    m_cells.append(QVariantList(m_row_count, normalised(fill)));
    if (name == m_key_column)
        invalidate_keys();
    return true;
}

void DataFrame::append_row(const QVariantList &cells)
{
    const qsizetype width = m_columns.size();
    if (width == 0)
        return;
    const qsizetype given = std::min(width, cells.size());
    for (qsizetype c = 0; c < given; ++c)
        m_cells[c].append(normalised(cells.at(c)));
    for (qsizetype c = given; c < width; ++c)
        m_cells[c].append(QVariant());
    // An appended row cannot move earlier rows, so a current index only gains a key.
    if (m_key_rows_valid) {
        const qsizetype key = column_index(m_key_column);
        const QString text = key >= 0 ? key_text(m_cells.at(key).at(m_row_count)) : QString();
        if (!text.isNull() && !m_key_rows.contains(text))
            m_key_rows.insert(text, m_row_count);
    }
    ++m_row_count;
}

void DataFrame::remove_rows(qsizetype first, qsizetype count)
{
    first = std::max<qsizetype>(first, 0);
    count = std::min(count, m_row_count - first);
    if (count <= 0)
        return;
    for (QVariantList &cells : m_cells)
        cells.remove(first, count);
    m_row_count -= count;
    invalidate_keys();
}

void DataFrame::clear()
{
    for (QVariantList &cells : m_cells)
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
    for (QVariant &cell : m_cells[c])
        cell = normalised(fn(cell));
    if (column == m_key_column)
        invalidate_keys();
    return true;
}

void DataFrame::apply_all(const std::function<QVariant(const QVariant &)> &fn)
{
    for (QVariantList &cells : m_cells) {
        for (QVariant &cell : cells)
            cell = normalised(fn(cell));
    }
    invalidate_keys();
}

void DataFrame::fillna(const QVariant &value)
{
    const QVariant fill = normalised(value);
    bool changed = false;
    for (QVariantList &cells : m_cells) {
        // Read through a const view first so an untouched column is never detached.
        const QVariantList &view = cells;
        for (qsizetype r = 0; r < m_row_count; ++r) {
            const CellKind kind = cell_kind(view.at(r));
            if (kind == CellKind::Null || kind == CellKind::MissingNumber) {
                cells[r] = fill;
                changed = true;
            }
        }
    }
    if (changed)
        invalidate_keys();
}

void DataFrame::replace(const QVariantList &from, const QVariant &to)
{
    QVarLengthArray<std::pair<QVariant, Classified>, 8> targets;
    for (const QVariant &target : from) {
        const QVariant cell = normalised(target);
        targets.append({cell, classify(cell)});
    }
    const QVariant value = normalised(to);
    bool changed = false;
    for (QVariantList &cells : m_cells) {
        const QVariantList &view = cells;
        for (qsizetype r = 0; r < m_row_count; ++r) {
            const QVariant &cell = view.at(r);
            const Classified k = classify(cell);
            for (const auto &[target, target_kind] : targets) {
                if (same_classified(cell, k, target, target_kind)) {
                    cells[r] = value;
                    changed = true;
                    break;
                }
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
    const QVariantList &keys = m_cells.at(c);
    QList<Classified> kinds(m_row_count);
    for (qsizetype r = 0; r < m_row_count; ++r)
        kinds[r] = classify(keys.at(r));

    // a before b in ascending order
    const auto less = [&](qsizetype a, qsizetype b) {
        const int rank_a = sort_rank(kinds.at(a).kind);
        const int rank_b = sort_rank(kinds.at(b).kind);
        if (rank_a != rank_b)
            return rank_a < rank_b;
        switch (kinds.at(a).kind) {
        case CellKind::Number:
            return compare_numbers(number_of(keys.at(a), kinds.at(a).type), number_of(keys.at(b), kinds.at(b).type)) < 0;
        case CellKind::Text:
            return text_of(keys.at(a)) < text_of(keys.at(b));
        default:
            return false; // other values and gaps keep their order
        }
    };

    QList<qsizetype> order(m_row_count);
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (ascending)
            return less(a, b);
        // Descending reverses every value but the gaps, which stay last.
        const bool gap_a = sort_rank(kinds.at(a).kind) == gap_rank;
        const bool gap_b = sort_rank(kinds.at(b).kind) == gap_rank;
        if (gap_a || gap_b)
            return !gap_a && gap_b;
        return less(b, a);
    });

    for (QVariantList &cells : m_cells) {
        QVariantList sorted;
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
    if (column != m_key_column) {
        m_key_column = column;
        invalidate_keys();
    }
}

const QHash<QString, qsizetype> &DataFrame::key_rows(const QString &column)
{
    set_key_column(column);
    return key_rows_const();
}

const QHash<QString, qsizetype> &DataFrame::key_rows_const() const
{
    if (m_key_rows_valid)
        return m_key_rows;
    m_key_rows.clear();
    const qsizetype c = column_index(m_key_column);
    if (c >= 0) {
        m_key_rows.reserve(m_row_count);
        const QVariantList &keys = m_cells.at(c);
        // Walking upwards lets the first row of a repeated key win.
        for (qsizetype r = m_row_count - 1; r >= 0; --r) {
            const QString text = key_text(keys.at(r));
            if (!text.isNull())
                m_key_rows.insert(text, r);
        }
    }
    m_key_rows_valid = true;
    return m_key_rows;
}

qsizetype DataFrame::find(const QString &key) const
{
    if (m_key_column.isEmpty() || key.isNull())
        return -1;
    return key_rows_const().value(key, -1);
}

DataFrame DataFrame::merge_left(const DataFrame &right, const QString &key) const
{
    const qsizetype left_key = column_index(key);
    const qsizetype right_key = right.column_index(key);
    if (left_key < 0 || right_key < 0)
        return *this;

    QHash<QString, QList<qsizetype>> right_rows;
    right_rows.reserve(right.m_row_count);
    const QVariantList &right_keys = right.m_cells.at(right_key);
    for (qsizetype r = 0; r < right.m_row_count; ++r) {
        const QString text = key_text(right_keys.at(r));
        if (!text.isNull())
            right_rows[text].append(r);
    }

    QStringList names;
    for (const QString &name : m_columns)
        names.append(name != key && right.has_column(name) ? name + QStringLiteral("_x") : name);
    QList<qsizetype> right_columns;
    for (qsizetype c = 0; c < right.m_columns.size(); ++c) {
        const QString &name = right.m_columns.at(c);
        if (c == right_key || name == key)
            continue;
        right_columns.append(c);
        names.append(has_column(name) ? name + QStringLiteral("_y") : name);
    }

    DataFrame out(names);
    const qsizetype left_width = m_columns.size();
    const QVariantList &left_keys = m_cells.at(left_key);
    const QVariant missing = missing_number();
    for (qsizetype r = 0; r < m_row_count; ++r) {
        const QString text = key_text(left_keys.at(r));
        const auto match = text.isNull() ? right_rows.constEnd() : right_rows.constFind(text);
        const qsizetype copies = match == right_rows.constEnd() ? 1 : match->size();
        for (qsizetype i = 0; i < copies; ++i) {
            for (qsizetype c = 0; c < left_width; ++c)
                out.m_cells[c].append(m_cells.at(c).at(r));
            for (qsizetype j = 0; j < right_columns.size(); ++j) {
                out.m_cells[left_width + j].append(match == right_rows.constEnd()
                                                       ? missing
                                                       : right.m_cells.at(right_columns.at(j)).at(match->at(i)));
            }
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

    // (other's column, this frame's column) for the shared non-key columns
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 32> shared;
    for (qsizetype oc = 0; oc < other.m_columns.size(); ++oc) {
        const qsizetype mc = column_index(other.m_columns.at(oc));
        if (oc != their_key && mc >= 0 && mc != my_key)
            shared.append({oc, mc});
    }
    if (shared.isEmpty())
        return changes;

    // The key column is never written here, so the index stays current across updates.
    const QHash<QString, qsizetype> &rows = key_rows(key);
    const QVariantList &their_keys = other.m_cells.at(their_key);
    for (qsizetype r = 0; r < other.m_row_count; ++r) {
        const QString text = key_text(their_keys.at(r));
        const auto found = text.isNull() ? rows.constEnd() : rows.constFind(text);
        if (found == rows.constEnd())
            continue;
        const qsizetype row = found.value();
        for (const auto &[oc, mc] : shared) {
            const QVariant &value = other.m_cells.at(oc).at(r);
            const Classified value_kind = classify(value);
            if (value_kind.kind == CellKind::Null || value_kind.kind == CellKind::MissingNumber)
                continue;
            const QVariant &current = std::as_const(m_cells).at(mc).at(row);
            if (same_classified(current, classify(current), value, value_kind))
                continue;
            m_cells[mc][row] = value;
            changes.append({row, mc});
        }
    }
    return changes;
}
