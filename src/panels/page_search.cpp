/*
 * Runs a symbol search and turns the reply into a table whose rows can be ticked or
 * double-clicked. The field's signal enters at init_search_data, where search_code fetches the
 * reply and builds the frames before install_model puts a new model over them. Two frames share
 * their row numbers: m_search_data keeps the reply with its market keys and serves ticks, while
 * m_data holds the rows shown, with display names, and serves double-clicks. Both handlers look a
 * row up by the view's row number, so a result's rows must stay in the same order in both.
 */
#include "panels/page_search.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "board/base_pandas_model.h"
#include "board/main_table_item_delegate.h"
#include "core/format_helpers.h"
#include "core/logger.h"
#include "panels/panels_log.h"
#include "core/vocabulary.h"
#include "fluent/card_widget.h"
#include "fluent/line_edit.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "fluent/tool_button.h"
#include "panels/select_interface.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"

namespace {

// Both texts are compared with the reply's column names, and kMarket is also the heading shown;
// rewording either one makes build_table turn every non-empty result into a message row.
const QString kMarket = QStringLiteral("市场");
const QString kExchange = QStringLiteral("交易所");

// The one-row table shown in place of a result.
DataFrame message_table(const QString &message)
{
    // The first column stays empty because column 0 is the tick column. With two columns instead
    // of four, the row also fails the width check in on_item_clicked, so a double-click on the
    // message opens nothing.
    return DataFrame({QString(), QStringLiteral("提示")}, {{QString(), message}});
}

// A cell as text; no value for null.
std::optional<QString> optional_text(const QVariant &cell)
{
    // A null QVariant would convert to an empty string, so it is caught first to keep "no
    // exchange" distinct from an empty text.
    if (is_null_cell(cell))
        return std::nullopt;
    return cell.toString();
}

} // namespace

const QString &PageSearch::network_message()
{
    static const QString text = QStringLiteral("网络连接失败，请检查网络");
    return text;
}

const QString &PageSearch::nothing_found_message()
{
    static const QString text = QStringLiteral("没有搜索到数据");
    return text;
}

PageSearch::PageSearch(SelectInterface *parent)
    : fluent::SimpleCardWidget(parent)
    , m_parent(parent)
    , m_search_data(DataFrame())
{
    m_header_view = new QWidget(this);
    m_header_label = new fluent::SearchLineEdit(this);
    m_push_button = new fluent::PrimaryPushButton(this);
    m_push_button->setText(QStringLiteral("返回"));
    m_separator = new fluent::CardSeparator(this);
    m_view = new QWidget(this);
    m_v_box_layout = new QVBoxLayout(this);
    m_header_layout = new QHBoxLayout(m_header_view);
    m_view_layout = new QHBoxLayout(m_view);
    m_table_view = new fluent::TableView(this);
    init_ui();

    // Without a parent pane there is no page to return to, and the button stays unconnected.
    if (m_parent != nullptr)
        connect(m_push_button, &QPushButton::clicked, m_parent, &SelectInterface::show_page_select);
    connect(m_table_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { on_item_clicked(index); });
}

void PageSearch::init_ui()
{
    m_header_layout->setContentsMargins(24, 8, 16, 8);
    m_header_view->setFixedHeight(48);
    connect(m_header_label, &fluent::SearchLineEdit::searchSignal, this, &PageSearch::init_search_data);
    m_header_label->searchButton()->setIconSize(QSize(14, 14));
    m_header_label->clearButton()->setIconSize(QSize(14, 14));

    m_v_box_layout->setSpacing(0);
    m_v_box_layout->setContentsMargins(0, 0, 0, 0);
    m_v_box_layout->addWidget(m_header_view);
    m_v_box_layout->addWidget(m_separator);
    m_v_box_layout->addWidget(m_view);
    m_view_layout->addWidget(m_table_view);
    m_header_layout->addWidget(m_header_label);
    m_header_layout->addWidget(m_push_button, 0, Qt::AlignRight);

    m_table_view->setSelectRightClickedRow(false);
    m_table_view->setBorderVisible(false);
    m_table_view->setWordWrap(false);
    m_table_view->verticalHeader()->hide();
    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    m_table_view->setItemDelegate(new BaseTableItemDelegate(m_table_view));
    m_table_view->scrollDelagate()->verticalSmoothScroll()->setSmoothMode(fluent::SmoothMode::NO_SMOOTH);
    // A double-click opens the instrument through on_item_clicked, so it must not start a cell
    // editor.
    m_table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view_layout->setContentsMargins(24, 24, 24, 24);
}

void PageSearch::init_search_data(const QString &text)
{
    search_code(text);
    install_model();
}

void PageSearch::install_model()
{
    ButtonTableModel *previous = m_model;
    m_model = new ButtonTableModel(&m_data, this);
    m_table_view->setModel(m_model);
    // The old model goes only after the view has switched to the new one. It is a child of this
    // page, so without the delete one model per search would pile up until the page is destroyed.
    delete previous;
    m_table_view->resizeColumnsToContents();
    connect(m_model, &QAbstractItemModel::dataChanged, this, &PageSearch::on_data_changed);
}

void PageSearch::show_message(const QString &message)
{
    // A message row has no instrument behind it: a tick on its box must find nothing,
    // whatever the last reply held.
    m_search_data = DataFrame();
    m_data = message_table(message);
}

void PageSearch::search_code(const QString &text)
{
    // Lets pending events run before the request holds up the GUI thread.
    QApplication::processEvents();
    build_table(QX().request(QStringLiteral("get_search_data"), {text}));
}

void PageSearch::build_table(const QVariant &reply)
{
    if (!reply.isValid() || !reply.canConvert<DataFrame>()) {
        m_search_data = std::nullopt; // no reply: nothing to tick either
        m_data = message_table(network_message());
        return;
    }
    m_search_data = reply.value<DataFrame>();
    const DataFrame &found = *m_search_data;
    if (found.empty()) {
        m_data = message_table(nothing_found_message());
        return;
    }
    // The records are code, name, 市场 (market key) and 交易所 (exchange key), in this
    // order. A reply of another shape is not guessed at: the wrong column taken for the
    // code would add or open the wrong instrument.
    const QStringList &columns = found.columns();
    // The size test comes first, so that at(2) and at(3) are within range. show_message replaces
    // the frame that found and columns refer to, which is why the branch returns at once.
    if (columns.size() != 4 || columns.at(2) != kMarket || columns.at(3) != kExchange) {
        show_message(network_message());
        return;
    }
    DataFrame shown({QString(), columns.at(0), columns.at(1), kMarket});
    for (qsizetype row = 0; row < found.row_count(); ++row) {
        const QVariant market = found.at(row, 2);
        // A market key without an entry in NAME_MAP is shown as the key itself; a cell that is not
        // text is passed on unchanged.
        const QVariant market_name =
            is_text_cell(market) ? QVariant(NAME_MAP().value(market.toString()).value_or(market.toString())) : market;
        // Each result starts unticked, even if its instrument is already in the watchlist.
        shown.append_row({false, found.at(row, 0), found.at(row, 1), market_name});
    }
    m_data = std::move(shown);
}

void PageSearch::on_data_changed(const QModelIndex &topLeft, const QModelIndex &)
{
    if (!topLeft.isValid() || topLeft.column() != 0 || m_model == nullptr)
        return;
    const int row = topLeft.row();
    const bool ticked = m_model->data(topLeft, Qt::CheckStateRole).toInt() == Qt::Checked;
    const QString username = USER_INFO().username();
    if (!m_search_data || m_search_data->empty())
        return; // the box of a message row
    const DataFrame &found = *m_search_data;
    if (row >= found.row_count() || found.column_count() != 4) {
        logger::error(lcPanels, QStringLiteral("on_data_changed: ") + QStringLiteral("row %1 is not a search result").arg(row));
        return;
    }
    if (!ticked)
        return; // the instrument stays in the watchlist; only the box is cleared
    // Taken from the reply rather than from m_data, because the store is given the market key and
    // the exchange, and the table shows only the market's display name.
    S_SYMBOL().insert_select_symbol(username, found.at(row, 0).toString(), found.at(row, 1).toString(),
                                    found.at(row, 2).toString(), optional_text(found.at(row, 3)));
}

void PageSearch::on_item_clicked(const QModelIndex &index)
{
    if (!index.isValid() || index.column() == 0)
        return;
    const int row = index.row();
    if (row >= m_data.row_count() || m_data.column_count() < 4) {
        logger::error(lcPanels, QStringLiteral("on_item_clicked: ") + QStringLiteral("row %1 holds no instrument").arg(row));
        return;
    }
    const QString code = m_data.at(row, 1).toString();
    const QString name = m_data.at(row, 2).toString();
    const QString shown_market = m_data.at(row, 3).toString();
    // The table holds the display name, so the key is found by searching NAME_MAP backwards. A
    // market shown as its bare key for want of an entry finds no match here, unless that text is
    // also some entry's display name.
    const std::optional<QString> market = get_key(NAME_MAP(), shown_market);
    if (!market) {
        // Opened without a market the chart would keep the previous instrument's market
        // and digits under this code.
        logger::error(lcPanels, QStringLiteral("on_item_clicked: ") + QStringLiteral("unknown market ") + shown_market);
        return;
    }
    SYMBOL().set_chart_symbol(code, name, QStringLiteral("D1"), *market);
}
