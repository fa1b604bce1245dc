#pragma once

#include "fluent/table_view.h"

// The quote board's cell delegate: 18 px text (unless the model gives a font), in the
// model's foreground colour or else the board's neutral colour, selected cells included.
class MainTableItemDelegate final : public fluent::TableItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainTableItemDelegate)
public:
    using fluent::TableItemDelegate::TableItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The cell delegate of the client's other lists: the Fluent delegate with 16 px text
// (unless the model gives a font).
class BaseTableItemDelegate final : public fluent::TableItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseTableItemDelegate)
public:
    using fluent::TableItemDelegate::TableItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The board's neutral text colour of the applied theme (also the colour of a zero change).
QColor board_text_color();
