#include "board/main_table_item_delegate.h"

#include <QBrush>

#include "fluent/font.h"
#include "settings/theme.h"

QColor board_text_color()
{
    return fluent::isDarkTheme() ? QColor(220, 220, 10) : QColor(43, 87, 154);
}

void MainTableItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    fluent::TableItemDelegate::initStyleOption(option, index);
    const QVariant font = index.data(Qt::FontRole);
    option->font = font.isValid() ? font.value<QFont>() : fluent::getFont(18);
    QColor text = board_text_color();
    const QVariant brush = index.data(Qt::ForegroundRole);
    if (brush.isValid())
        text = brush.value<QBrush>().color();
    option->palette.setColor(QPalette::Text, text);
    option->palette.setColor(QPalette::HighlightedText, text);
}

void BaseTableItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    fluent::TableItemDelegate::initStyleOption(option, index);
    const QVariant font = index.data(Qt::FontRole);
    option->font = font.isValid() ? font.value<QFont>() : fluent::getFont(16);
}
