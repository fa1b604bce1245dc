#pragma once

#include <optional>

#include <QModelIndex>

#include "core/data_frame.h"
#include "fluent/card_widget.h"

class ButtonTableModel;
class QHBoxLayout;
class QVBoxLayout;
class SelectInterface;

namespace fluent {
class CardSeparator;
class PrimaryPushButton;
class SearchLineEdit;
class TableView;
} // namespace fluent

// The symbol search page: the field's search button sends the text to the market-data
// server's search and shows what it found (tick column, code, name, market by its
// display name) or one message row. Ticking a result adds it to the watchlist; unticking
// only clears the box. A double-click opens the instrument on the chart with "D1".
//
// The search runs on the GUI thread, which waits for the reply. Results and ticks stay
// until the next search; the page does not follow watchlist changes made elsewhere.
class PageSearch final : public fluent::SimpleCardWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageSearch)
public:
    explicit PageSearch(SelectInterface *parent = nullptr);

    void init_search_data(const QString &text);
    void search_code(const QString &text);
    // The two halves of a search after the request: the table built from the request's
    // result, then a new model over it installed and the columns fitted.
    void build_table(const QVariant &reply);
    void install_model();
    void on_data_changed(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void on_item_clicked(const QModelIndex &index);

    const DataFrame &data() const { return m_data; }
    // The last reply: no value when the search gave nothing; an empty frame before the
    // first search and whenever a message row is shown.
    const std::optional<DataFrame> &search_data() const { return m_search_data; }
    ButtonTableModel *model() const { return m_model; }
    fluent::SearchLineEdit *headerLabel() const { return m_header_label; }
    fluent::PrimaryPushButton *pushButton() const { return m_push_button; }
    fluent::TableView *tableView() const { return m_table_view; }

    // The texts of the message rows.
    static const QString &network_message();
    static const QString &nothing_found_message();

private:
    void init_ui();
    void show_message(const QString &message);

    SelectInterface *m_parent = nullptr;
    DataFrame m_data;
    std::optional<DataFrame> m_search_data;
    ButtonTableModel *m_model = nullptr;
    QWidget *m_header_view = nullptr;
    fluent::SearchLineEdit *m_header_label = nullptr;
    fluent::PrimaryPushButton *m_push_button = nullptr;
    fluent::CardSeparator *m_separator = nullptr;
    QWidget *m_view = nullptr;
    QVBoxLayout *m_v_box_layout = nullptr;
    QHBoxLayout *m_header_layout = nullptr;
    QHBoxLayout *m_view_layout = nullptr;
    fluent::TableView *m_table_view = nullptr;
};
