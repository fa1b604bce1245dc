/*
 * Both delegates hand init_cell_style a pixel size and a fallback colour, asking the theme anew
 * for each cell, so no colour is kept across a theme change.
 */
#include "board/main_table_item_delegate.h"

#include "fluent/font.h"
#include "settings/theme.h"

QColor board_text_color()
{
    return fluent::isDarkTheme() ? QColor(220, 220, 10) : QColor(43, 87, 154);
}

void MainTableItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    init_cell_style(option, index, 18, board_text_color());
}

void BaseTableItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The Fluent delegate's colours, 16 px text.
    init_cell_style(option, index, 16, fluent::isDarkTheme() ? QColor(Qt::white) : QColor(Qt::black));
}
