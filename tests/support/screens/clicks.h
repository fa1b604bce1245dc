#pragma once

// Clicks on a table as a user makes them, for screen tests and the harness.

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace testsupport {

// The position of a check cell's box in the view's viewport.
inline QPoint check_point(QAbstractItemView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    return box.center();
}

// Clicks the check box of a table row (its first column).
inline void click_check(QAbstractItemView *view, int row)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, check_point(view, view->model()->index(row, 0)));
}

// A click, then the second click of the double-click (Qt Test's double-click alone lacks the
// first press, so the view takes it for a press).
inline void double_click(QAbstractItemView *view, const QModelIndex &index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

inline void double_click(QAbstractItemView *view, int row, int column)
{
    double_click(view, view->model()->index(row, column));
}

} // namespace testsupport
