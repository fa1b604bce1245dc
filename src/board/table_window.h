#pragma once

#include <memory>
#include <optional>

#include <QStringList>
#include <QTimer>

#include "board/base_frame.h"
#include "core/data_frame.h"
#include "feed/feed_protocol.h"

class MainTableModel;
class QResizeEvent;
class TableBar;
class TableSubBar;
struct BoardFilter;

namespace fluent {
class TableView;
}

// The quote board page: the instruments of one exchange, futures list or futures product
// (the board filter T_SYMBOL) with a watchlist tick, code, name and live quote columns,
// the product bar and the market bar below the table.
//
// Every tableSignal rebuilds the board from the local store (init_data). A 200 ms timer
// subscribes the rows in view whenever their keys change (codes; names on the index
// board); quote batches are merged into the board's frame in place and announced cell by
// cell, so a press, tick or double-click in progress survives them. A heading click sorts.
// The board reaches its top-level window for the property "username" and the invokable
// show_chart().
class TableWindow final : public BaseFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableWindow)
public:
    explicit TableWindow(QWidget *parent = nullptr);
    ~TableWindow() override;

    fluent::TableView *tableView() const { return m_table_view; }
    TableBar *tableBar() const { return m_table_bar; }
    TableSubBar *tableSubBar() const { return m_table_sub_bar; }
    const DataFrame &data() const { return m_data; }
    MainTableModel *model() const { return m_model.get(); }
    QTimer &timer() { return m_timer; }
    int top_row() const { return m_top_row; }
    int bottom_row() const { return m_bottom_row; }
    const std::optional<QStringList> &cache_symbols() const { return m_cache_symbols; }
    Qt::SortOrder current_sort_order() const { return m_current_sort_order; }

    // The rebuild from the filter in force (also called by the market bar).
    void init_data();
    void set_table_col_width();

    // Visible-row subscription.
    void update_visible_rows();
    void get_visible_rows();
    // Ends every board subscription; works before the first rebuild too.
    void end_table_msg();
    void send_table_msg(const QStringList &symbols);

    // Live merge and row actions.
    void set_table_data(const QuoteRows &data);
    // Merges a formatted batch (columns among the board's headings, the key column
    // included) into the board's frame by the key column and announces the changed cells.
    void merge_frame(const DataFrame &batch);
    void onHeaderClicked(int logicalIndex);
    // A change cell's sort value: per-cent and number texts as numbers, other values as
    // they are (the empty text stays empty: it sorts as 0 but shows nothing).
    static QVariant format_column(const QVariant &x);
    void on_data_changed(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void on_item_clicked(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void init_ui();
    void change_table_signal(const BoardFilter &symbol_signal);
    void on_scroll_bar_moved(int value);
    void merge(const QuoteRows &data);
    std::optional<DataFrame> _get_quotes();
    std::optional<QStringList> _get_select_codes();
    QString key_column() const;

    fluent::TableView *m_table_view = nullptr;
    TableBar *m_table_bar = nullptr;
    TableSubBar *m_table_sub_bar = nullptr;
    DataFrame m_data;
    int m_top_row = 0;
    int m_bottom_row = 10;
    std::optional<QStringList> m_cache_symbols;
    // The market under which m_cache_symbols went out: a rebuild re-sends the list only
    // to that market's board.
    QString m_cache_market;
    Qt::SortOrder m_current_sort_order = Qt::AscendingOrder;
    QTimer m_timer;
    std::unique_ptr<MainTableModel> m_model;
    bool m_merging = false;
};
