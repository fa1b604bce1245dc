#include "board/table_window.h"

#include <algorithm>
#include <numeric>
#include <variant>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonObject>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "board/base_pandas_model.h"
#include "board/main_table_item_delegate.h"
#include "board/table_bar.h"
#include "board/table_class.h"
#include "core/format_helpers.h"
#include "core/logger.h"
#include "board/board_log.h"
#include "feed/ws_main.h"
#include "fluent/table_view.h"
#include "settings/json_writer.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"

namespace {

const QString kIndex = QStringLiteral("index");
const QString kCode = QStringLiteral("代码");
const QString kName = QStringLiteral("品种");
const QString kTick = QStringLiteral("自选");
const QString kChange = QStringLiteral("涨跌");
const QString kPercent = QStringLiteral("涨幅");
const QString kMainMark = QStringLiteral("(主)");

// The sort key of one cell: numbers (and the ticks as 1/0) by value, texts by their
// characters; no value for a cell that cannot be ordered with the others ("__" among
// numbers), which goes after every ordered one in both directions.
using SortKey = std::variant<std::monostate, double, QString>;

SortKey sort_key(const QVariant &cell, bool numeric)
{
    if (numeric) {
        if (is_text_cell(cell) && text_view(cell).isEmpty())
            return 0.0; // a row without a quote yet
        if (is_number_cell(cell) && !is_missing_number(cell))
            return cell.toDouble();
        return {};
    }
    if (cell.metaType().id() == QMetaType::Bool)
        return cell.toBool() ? 1.0 : 0.0;
    if (is_text_cell(cell))
        return cell.toString();
    if (is_number_cell(cell) && !is_missing_number(cell))
        return cell.toDouble();
    return {};
}

} // namespace

TableWindow::TableWindow(QWidget *parent)
    : BaseFrame(parent)
{
    setObjectName(QStringLiteral("tableWindow"));
    connect(&T_SYMBOL(), &TableSymbolManager::tableSignal, this, &TableWindow::change_table_signal);
    connect(&WS(), &WSMain::quotesSignal, this, &TableWindow::set_table_data);
    m_table_view = new fluent::TableView(this);
    m_table_bar = new TableBar(this);
    m_table_sub_bar = new TableSubBar(this);
    init_ui();
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &TableWindow::update_visible_rows);
    connect(m_table_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TableWindow::on_scroll_bar_moved);
    connect(m_table_view, &QAbstractItemView::doubleClicked, this, &TableWindow::on_item_clicked);
}

TableWindow::~TableWindow()
{
    // The view must not outlive its model's signals.
    m_table_view->setModel(nullptr);
}

void TableWindow::init_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table_view);
    layout->setContentsMargins(50, 30, 50, 30);
    layout->addWidget(m_table_sub_bar);
    m_table_sub_bar->hide();
    layout->addWidget(m_table_bar);

    m_table_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_table_view->setSelectRightClickedRow(true);
    m_table_view->setBorderVisible(true);
    m_table_view->setBorderRadius(8);
    m_table_view->setWordWrap(false);
    m_table_view->verticalHeader()->hide();
    m_table_view->setItemDelegate(new MainTableItemDelegate(m_table_view));
    // The header shows and flips a sort indicator; the rows are reordered by
    // onHeaderClicked, the models do not sort.
    m_table_view->setSortingEnabled(true);
    connect(m_table_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TableWindow::onHeaderClicked);
    m_table_view->scrollDelagate()->verticalSmoothScroll()->setSmoothMode(fluent::SmoothMode::NO_SMOOTH);
    m_table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table_view->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TableWindow::set_table_col_width()
{
    const QList<int> widths = HEAD_WIDTH().value(T_SYMBOL().market().value_or(QString()));
    for (int i = 0; i < widths.size(); ++i)
        m_table_view->setColumnWidth(i, widths.at(i));
}

void TableWindow::on_scroll_bar_moved(int)
{
    m_timer.start();
}

void TableWindow::change_table_signal(const BoardFilter &)
{
    init_data();
}

void TableWindow::init_data()
{
    // Let waiting events (a batch, a timer tick, another filter change) run against the
    // board as it is; the filter is read only afterwards.
    QCoreApplication::processEvents();
    m_table_bar->init_button();

    const TableSymbolManager &filter = T_SYMBOL();
    const QString market = filter.market().value_or(QString());
    const std::optional<DataFrame> quotes = _get_quotes();
    const QStringList headings = HEAD_TABLE().value(market);

    // A failed read (logged by the store) leaves the board with its headings only. Code
    // and name columns are taken over from the read as they are; the quote columns start
    // empty and "自选" false.
    DataFrame board = quotes ? quotes->select(headings, QString()) : DataFrame(headings);
    if (!headings.isEmpty())
        board.apply(headings.first(), [](const QVariant &) { return QVariant(false); });
    if (const std::optional<QStringList> codes = _get_select_codes(); codes && !codes->isEmpty()) {
        const QSet<QString> ticked(codes->cbegin(), codes->cend());
        const qsizetype code_col = board.column_index(kCode);
        for (qsizetype r = 0; code_col >= 0 && r < board.row_count(); ++r)
            if (ticked.contains(cell_text(board.at(r, code_col))))
                board.set(r, 0, true);
    }
    m_data = std::move(board);

    auto model = market == kIndex ? std::make_unique<IndexTableModel>(&m_data)
                                  : std::make_unique<MainTableModel>(&m_data);
    QItemSelectionModel *old_selection = m_table_view->selectionModel();
    m_table_view->setModel(model.get());
    delete old_selection;
    m_model = std::move(model);
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, &TableWindow::on_data_changed);
    set_table_col_width();

    // Renew the subscription that end_table_msg ended, when the rows in view are those
    // last subscribed; the timer sends only changes. Another market's list is not sent:
    // its keys mean nothing to this board's market, and the timer subscribes this
    // board's rows at its next tick.
    if (m_cache_symbols && m_cache_market == market)
        send_table_msg(*m_cache_symbols);
    m_timer.start();
}

std::optional<DataFrame> TableWindow::_get_quotes()
{
    const TableSymbolManager &filter = T_SYMBOL();
    const QString market = filter.market().value_or(QString());
    if (market != QLatin1String("future"))
        return DB().query_quotes(market, filter.exchange().value_or(QString()));

    std::optional<DataFrame> table = DB().query_future_quotes(market, filter.exchange(), filter.product(),
                                                              filter.cont(), filter.night(), filter.master());
    if (!table || filter.cont() != 0 || filter.master() != 0)
        return table;
    // Exchange and product lists mark the main contract.
    const qsizetype main_col = table->column_index(QStringLiteral("主力"));
    const qsizetype name_col = table->column_index(kName);
    if (main_col < 0 || name_col < 0)
        return table;
    for (qsizetype r = 0; r < table->row_count(); ++r) {
        const QVariant flag = table->at(r, main_col);
        if (!is_number(flag) || format_number(flag) != 1.0)
            continue;
        const QString name = cell_text(table->at(r, name_col));
        if (!name.endsWith(QStringLiteral("主连")))
            table->set(r, name_col, name + kMainMark);
    }
    return table;
}

std::optional<QStringList> TableWindow::_get_select_codes()
{
    const TableSymbolManager &filter = T_SYMBOL();
    const std::optional<StoreRows> rows = DB().query_select(filter.market(), filter.exchange());
    if (!rows)
        return std::nullopt;
    QStringList codes;
    codes.reserve(rows->size());
    for (const QVariantList &row : *rows)
        codes.append(row.value(2).toString());
    return codes;
}

QString TableWindow::key_column() const
{
    return T_SYMBOL().market() == kIndex ? kName : kCode;
}

void TableWindow::get_visible_rows()
{
    const QRect rect = m_table_view->viewport()->rect();
    m_top_row = m_table_view->indexAt(rect.topLeft()).row();
    m_bottom_row = m_table_view->indexAt(QPoint(0, rect.height() - 1)).row();
    if (m_bottom_row == -1) {
        const int row_height = m_table_view->rowHeight(0);
        if (row_height > 0)
            m_bottom_row = m_top_row + rect.height() / row_height - 1;
    }
}

void TableWindow::update_visible_rows()
{
    get_visible_rows();
    if (m_top_row < 0 || m_bottom_row < 0)
        return;
    const qsizetype key = m_data.column_index(key_column());
    if (key < 0)
        return;
    QStringList symbols;
    const qsizetype last = std::min<qsizetype>(m_bottom_row, m_data.row_count() - 1);
    for (qsizetype r = m_top_row; r <= last; ++r)
        symbols.append(cell_text(m_data.at(r, key)));
    if (m_cache_symbols == symbols)
        return;
    send_table_msg(symbols);
    m_cache_symbols = symbols;
    m_cache_market = T_SYMBOL().market().value_or(QString());
}

void TableWindow::send_table_msg(const QStringList &symbols)
{
    const QString market = T_SYMBOL().market().value_or(QString());
    WS().send_message(feed::feed_command(feed::Command::BoardSubscribe, [&](fluent::JsonWriter &w) {
        w.key(QStringLiteral("market")).value(market);
        w.key(QStringLiteral("symbol")).value(symbols.join(QLatin1Char(',')));
    }));
}

void TableWindow::end_table_msg()
{
    WS().send_message(feed::feed_command(feed::Command::BoardUnsubscribe));
}

void TableWindow::set_table_data(const QuoteRows &data)
{
    if (data.isEmpty())
        return;
    // Batches arrive one by one on the GUI thread and nothing below runs the event
    // loop, so each is merged whole and in arrival order; the guard only keeps a future
    // nested call from merging into a half-merged frame.
    if (m_merging)
        return;
    m_merging = true;
    merge(data);
    m_merging = false;
}

void TableWindow::merge(const QuoteRows &data)
{
    const QString key = key_column();
    // The board's headings that the batch carries (a column no row carries keeps its
    // cells); "自选" is the board's own.
    QSet<QString> present;
    for (const QJsonValue &row : data) {
        const QJsonObject record = row.toObject();
        for (auto it = record.constBegin(); it != record.constEnd(); ++it)
            present.insert(it.key());
    }
    QStringList columns;
    for (const QString &heading : m_data.columns())
        if (heading != kTick && present.contains(heading))
            columns.append(heading);
    if (!columns.contains(key)) {
        logger::error(lcBoard, QStringLiteral("更新数据失败 set_table_data：") + QStringLiteral("行情缺少列 ") + key);
        return;
    }
    DataFrame batch = DataFrame::from_records(data, columns);
    if (!format_big_num(batch)) {
        logger::error(lcBoard, QStringLiteral("更新数据失败 set_table_data：") + QStringLiteral("行情数据无法格式化"));
        return;
    }
    merge_frame(batch);
}

void TableWindow::merge_frame(const DataFrame &batch)
{
    const QList<DataFrame::CellChange> changes = m_data.update(batch, key_column());
    if (m_model)
        m_model->notify_cells(changes);
}

QVariant TableWindow::format_column(const QVariant &x)
{
    if (!is_text_cell(x))
        return x;
    QString text = x.toString();
    if (text.contains(QLatin1Char('%'))) {
        while (text.startsWith(QLatin1Char('%')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('%')))
            text.chop(1);
    } else if (text.isEmpty()) {
        return x;
    }
    if (!is_number(text))
        return x;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? QVariant(value) : x;
}

void TableWindow::onHeaderClicked(int logicalIndex)
{
    end_table_msg();
    m_cache_symbols.reset();
    const Qt::SortOrder remembered = m_current_sort_order;
    const QString heading = m_data.columns().value(logicalIndex);
    const bool numeric = heading == kChange || heading == kPercent;
    if (!numeric && heading != kTick && heading != kCode && heading != kName)
        return;
    if (numeric)
        m_data.apply(heading, &TableWindow::format_column);

    const qsizetype column = m_data.column_index(heading);
    QList<SortKey> keys;
    keys.reserve(m_data.row_count());
    for (qsizetype r = 0; r < m_data.row_count(); ++r)
        keys.append(sort_key(m_data.at(r, column), numeric));
    const bool descending = remembered == Qt::AscendingOrder;
    QList<qsizetype> order(m_data.row_count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const SortKey &ka = keys.at(a);
        const SortKey &kb = keys.at(b);
        // Cells without an order go last, in their former order.
        if (ka.index() == 0 || kb.index() == 0)
            return ka.index() != 0 && kb.index() == 0;
        // Numbers before texts in both directions (a column holds one kind).
        if (ka.index() != kb.index())
            return ka.index() < kb.index();
        return descending ? kb < ka : ka < kb;
    });
    // Reorder natively: a rank column, a stable sort on it, then the board's columns again.
    static const QString rank_column = QStringLiteral("\x01rank");
    DataFrame sorted = m_data;
    sorted.add_column(rank_column);
    const qsizetype rank = sorted.column_index(rank_column);
    for (qsizetype i = 0; i < order.size(); ++i)
        sorted.set(order.at(i), rank, qlonglong(i));
    sorted.sort_by(rank_column, true);
    m_data = sorted.select(m_data.columns());
    if (m_model)
        m_model->update_data(&m_data);
    m_current_sort_order = remembered == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    update_visible_rows();
}

void TableWindow::on_data_changed(const QModelIndex &topLeft, const QModelIndex &)
{
    if (topLeft.column() != 0 || !m_model)
        return;
    const int row = topLeft.row();
    const bool ticked = m_model->data(topLeft, Qt::CheckStateRole).toInt() == Qt::Checked;
    const QString username = window()->property("username").toString();
    const QString code = cell_text(m_data.at(row, 1));
    const QString name = cell_text(m_data.at(row, 2));
    const TableSymbolManager &filter = T_SYMBOL();
    if (ticked) {
        const QString market = filter.market().value_or(QString());
        std::optional<QString> exchange = filter.exchange();
        if (!exchange)
            exchange = DB().query_exchange(market, code);
        S_SYMBOL().insert_select_symbol(username, code, name, market, exchange);
        return;
    }
    // A main contract shows "(主)" after its name, but it ticks by code alone: remove it
    // under either name, so no entry stays behind that still ticks the row.
    S_SYMBOL().del_select_symbol(code, name);
    if (name.endsWith(kMainMark))
        S_SYMBOL().del_select_symbol(code, name.chopped(kMainMark.size()));
}

void TableWindow::on_item_clicked(const QModelIndex &index)
{
    if (!index.isValid() || index.column() == 0 || !m_model)
        return;
    const QString code = m_model->data(m_model->index(index.row(), 1)).toString();
    const QString name = m_model->data(m_model->index(index.row(), 2)).toString();
    SYMBOL().set_chart_symbol(code, name, QStringLiteral("D1"), T_SYMBOL().market().value_or(QString()));
    QMetaObject::invokeMethod(window(), "show_chart");
}

void TableWindow::resizeEvent(QResizeEvent *e)
{
    BaseFrame::resizeEvent(e);
}
