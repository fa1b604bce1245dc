#pragma once

#include <QList>
#include <QModelIndex>

#include "core/data_frame.h"
#include "fluent/card_widget.h"

class ButtonTableModel;
class SelectInterface;
struct WatchlistRow;

namespace fluent {
class TableView;
class TransparentToolButton;
} // namespace fluent

// The watchlist page: the logged-in user's watchlist as a table of a tick column, code,
// name and market (by its display name). It never writes the store itself: it asks
// S_SYMBOL to seed or remove entries and rebuilds the table on every selectSignal,
// whoever changed the list. Unticking a row removes every entry of that code and name;
// a double-click opens the instrument on the chart with the period "D1".
class PageSelect final : public fluent::HeaderCardWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageSelect)
public:
    explicit PageSelect(SelectInterface *parent = nullptr);

    // First fill: seeds an empty watchlist with the default entry, once per run.
    void init_data();
    void init_model();
    void init_model_data(const QList<WatchlistRow> &all_select);
    void reload_select(const QList<WatchlistRow> &all_select);
    void on_data_changed(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void on_item_clicked(const QModelIndex &index);
    // A modal notice with only its confirm button.
    void showDialog(const QString &title, const QString &content);

    const DataFrame &data() const { return m_data; }
    ButtonTableModel *model() const { return m_model; }
    fluent::TableView *tableView() const { return m_table_view; }
    fluent::TransparentToolButton *search_button() const { return m_search_button; }
    fluent::TransparentToolButton *close_button() const { return m_close_button; }

private:
    void init_ui();

    SelectInterface *m_parent = nullptr;
    DataFrame m_data;
    ButtonTableModel *m_model = nullptr;
    fluent::TransparentToolButton *m_close_button = nullptr;
    fluent::TransparentToolButton *m_search_button = nullptr;
    fluent::TableView *m_table_view = nullptr;
};
