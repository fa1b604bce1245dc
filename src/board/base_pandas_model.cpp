/*
 * Serves DataFrame cells to Qt views through a chain of data() overrides, each handling its own
 * case and passing the rest down: the colour role first, then the check column, then plain text by
 * way of cell_text. Nothing is cached, so a view sees whatever the frame holds when it asks. The
 * frame's owner must therefore announce its writes, by update_data for a new shape or by
 * notify_cells for cells changed in place. Either call also switches on the row colours, which
 * stay off until then.
 */
#include "board/base_pandas_model.h"

#include <charconv>
#include <cmath>

#include <QBrush>

#include "core/format_helpers.h"
#include "settings/theme.h"

namespace {

// Python's float repr: fixed notation from 1e-4 up to below 1e16, exponent notation
// (at least two exponent digits) outside, always the shortest digits that read back.
QString float_text(double x)
{
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The longest result, such as -1.2345678901234567e-308, has 24 characters, so to_chars cannot
    // run out of room and res.ec needs no check.
    char buf[64];
    const double ax = std::fabs(x);
    // Zero is below 1e-4 but belongs to fixed notation, hence its own test.
    const bool fixed = ax == 0.0 || (ax >= 1e-4 && ax < 1e16);
    const auto res = std::to_chars(buf, buf + sizeof buf, x,
                                   fixed ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    // to_chars writes 2.0 as "2"; the added ".0" keeps it apart from a whole number.
    if (fixed && !text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
}

bool is_floating(const QVariant &cell)
{
    const int id = cell.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Truth of a check cell: true, a number other than zero, a non-empty text.
bool truthy(const QVariant &cell)
{
    switch (cell_kind(cell)) {
    case CellKind::Null:
        return false;
    // NaN counts as true, as in Python, where zero is the one false number.
    case CellKind::MissingNumber:
        return true;
    case CellKind::Number:
        return cell.toDouble() != 0.0;
    case CellKind::Text:
        return !text_view(cell).isEmpty();
    case CellKind::Other:
        break;
    }
    return cell.toBool();
}

} // namespace

QString cell_text(const QVariant &cell)
{
    switch (cell_kind(cell)) {
    case CellKind::Null:
        return QStringLiteral("None");
    case CellKind::Text:
        return cell.toString();
    case CellKind::MissingNumber:
        return QStringLiteral("nan");
    case CellKind::Number:
        if (is_floating(cell))
            return float_text(cell.toDouble());
        // Values above the signed 64-bit maximum would turn negative through toLongLong.
        if (cell.metaType().id() == QMetaType::ULongLong)
            return QString::number(cell.toULongLong());
        return QString::number(cell.toLongLong());
    case CellKind::Other:
        break;
    }
    if (cell.metaType().id() == QMetaType::Bool)
        return cell.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return cell.toString();
}

BasePandasModel::BasePandasModel(DataFrame *data, QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(data)
{
}

int BasePandasModel::rowCount(const QModelIndex &) const
{
    return m_data ? int(m_data->row_count()) : 0;
}

int BasePandasModel::columnCount(const QModelIndex &) const
{
    return m_data ? int(m_data->column_count()) : 0;
}

QVariant BasePandasModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || m_data == nullptr || role != Qt::DisplayRole)
        return {};
    // The position is not compared with the frame's size here, so a frame that lost rows or
    // columns needs update_data before a view asks again.
    return cell_text(m_data->at(index.row(), index.column()));
}

QVariant BasePandasModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || m_data == nullptr || section < 0
        || section >= m_data->column_count())
        return {};
    return m_data->columns().at(section);
}

void BasePandasModel::update_data(DataFrame *new_data)
{
    // The reset is needed even when the pointer stays the same: it makes views drop their old
    // indexes and read the counts again.
    beginResetModel();
    m_data = new_data;
    endResetModel();
}

QVariant ButtonTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole && m_data != nullptr)
            return truthy(m_data->at(index.row(), 0)) ? Qt::Checked : Qt::Unchecked;
        // Column 0 gives no text, or "True" or "False" would stand beside the check box.
        return {};
    }
    return BasePandasModel::data(index, role);
}

bool ButtonTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || m_data == nullptr)
        return false;
    // Any state other than Checked, PartiallyChecked included, is stored as false.
    const bool ticked = value.toInt() == Qt::Checked;
    if (!m_data->set(index.row(), 0, ticked))
        return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ButtonTableModel::flags(const QModelIndex &index) const
{
    // Without the user-checkable flag the delegate would ignore clicks on the box. The editable
    // flag stays out, so no text editor opens here.
    if (index.isValid() && index.column() == 0)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return BasePandasModel::flags(index);
}

// The theme is asked once, at construction. Keep this colour pair equal to the one in
// board_text_color(), which the delegate uses where the model gives no colour.
MainTableModel::MainTableModel(DataFrame *data, QObject *parent)
    : ButtonTableModel(data, parent)
    , m_text_color(fluent::isDarkTheme() ? QColor(220, 220, 10) : QColor(43, 87, 154))
{
}

QVariant MainTableModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole) {
        if (m_is_initializing || !index.isValid() || m_data == nullptr || index.column() < m_start_color_col
            || index.column() > m_end_color_col)
            return {};
        // One cell decides for the whole row: with -0.5 at m_color_index, every column of the
        // coloured range turns green, whatever its own value.
        const QVariant v = m_data->at(index.row(), m_color_index);
        if (!is_number(v))
            return {};
        // NaN is neither above nor below zero, so a value that yields no number ends in the
        // neutral colour.
        const double x = format_number(v).value_or(std::nan(""));
        return QBrush(x > 0 ? m_red_color : (x < 0 ? m_green_color : m_text_color));
    }
    return ButtonTableModel::data(index, role);
}

void MainTableModel::update_data(DataFrame *new_data)
{
    ButtonTableModel::update_data(new_data);
    m_is_initializing = false;
}

void MainTableModel::notify_cells(const QList<DataFrame::CellChange> &changes)
{
    if (m_data == nullptr)
        return;
    if (m_is_initializing) {
        // The colours come on for every row at once.
        m_is_initializing = false;
        // The range starts at column 1, which exists only when the frame has at least two columns.
        // It spans all rows because rows missing from `changes` gain their colours too.
        if (m_data->row_count() > 0 && m_data->column_count() > 1)
            emit dataChanged(index(0, 1), index(int(m_data->row_count()) - 1, int(m_data->column_count()) - 1));
        return;
    }
    // One signal for the rectangle around the changed cells (a view repaints its viewport
    // for any range wider than one cell), widened to the coloured columns when a colour
    // cell changed; it never reaches column 0.
    qsizetype top = -1;
    qsizetype bottom = -1;
    qsizetype left = -1;
    qsizetype right = -1;
    for (const DataFrame::CellChange &change : changes) {
        if (change.column == 0)
            continue;
        qsizetype lo = change.column;
        qsizetype hi = lo;
        // Example with the default range 3 to 10: a change at row 5, column 3 widens to columns 3
        // to 10. Together with one at row 2, column 12, the signal covers rows 2 to 5 and columns
        // 3 to 12.
        if (lo == m_color_index) {
            lo = std::min<qsizetype>(lo, m_start_color_col);
            hi = std::max<qsizetype>(hi, m_end_color_col);
        }
        // -1 means nothing seen yet. The minima must test for it, while the maxima exceed it by
        // themselves.
        top = top < 0 ? change.row : std::min(top, change.row);
        bottom = std::max(bottom, change.row);
        left = left < 0 ? lo : std::min(left, lo);
        right = std::max(right, hi);
    }
    // top is still -1 when the list was empty or held only changes of column 0.
    if (top >= 0)
        emit dataChanged(index(int(top), int(left)), index(int(bottom), int(right)));
}

IndexTableModel::IndexTableModel(DataFrame *data, QObject *parent)
    : MainTableModel(data, parent)
{
    // A constructor's initializer list cannot name inherited members, so they are assigned here.
    // Only the end column differs from the inherited defaults.
    m_color_index = 3;
    m_start_color_col = 3;
    m_end_color_col = 16;
}
