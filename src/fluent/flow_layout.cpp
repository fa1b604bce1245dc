/*
 * Arranges items in wrapping rows. One routine, do_layout, both measures and places, so the height
 * reported for a width agrees with the placement that follows. Each change to the items or the
 * spacings calls invalidate(), which makes Qt ask for the sizes again and lay out anew.
 */
#include "fluent/flow_layout.h"

#include <algorithm>
#include <utility>

#include <QWidget>

namespace fluent {

FlowLayout::FlowLayout(QWidget *parent, bool needAni)
    : QLayout(parent)
    , m_need_ani(needAni)
{
    // A flow of small buttons is packed tight; the holder decides the room around it.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deletes the layout items only; a widget behind an item belongs to its parent widget.
    qDeleteAll(m_items);
}

void FlowLayout::setHorizontalSpacing(int spacing)
{
    m_h_spacing = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing)
{
    m_v_spacing = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Null past the end is what stops Qt's own loops over a layout's items.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The caller owns the returned item from here on.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::takeAllWidgets()
{
    // The list is emptied first, so anything that asks the layout during the loop finds no
    // half-deleted items. Hiding takes a widget off the screen at once, though its deletion waits
    // for the event loop.
    const QList<QLayoutItem *> items = std::exchange(m_items, {});
    for (QLayoutItem *item : items) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    invalidate();
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return do_layout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough for the widest item alone on its row.
    QSize size;
    // The size hint counts as well as the minimum, because do_layout never shrinks an item below
    // its hint.
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Gaps lie only between shown items: widths 30, 40 and 50 with a spacing of 4 give 120 + 8 =
    // 128.
    if (shown > 1)
        width += (shown - 1) * m_h_spacing;
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    do_layout(rect, true);
}

// With width 100, spacing 4 and three items of 40 by 20, the first two start at x 0 and 44. The
// third would end at 88 + 40 = 128, so it wraps to y 24, and the result is 44 without margins. No
// trailing gap is counted in the test, so an item that ends exactly at the edge stays in its row.
int FlowLayout::do_layout(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A new row, unless the item is the first of its row (then it stays, even when
        // it is wider than the whole layout).
        if (x > area.x() && x + hint.width() > area.x() + area.width()) {
            x = area.x();
            y += row_height + m_v_spacing;
            row_height = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_h_spacing;
        row_height = std::max(row_height, hint.height());
    }
    return y + row_height - rect.y() + m.bottom();
}

} // namespace fluent
