#include "panels/page_select.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "board/base_pandas_model.h"
#include "board/main_table_item_delegate.h"
#include "core/format_helpers.h"
#include "core/logger.h"
#include "panels/panels_log.h"
#include "core/vocabulary.h"
#include "fluent/fluent_icon.h"
#include "fluent/message_box.h"
#include "fluent/table_view.h"
#include "fluent/tool_button.h"
#include "panels/select_interface.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"

namespace {

// A market's display name; a key the vocabulary lacks is shown as itself.
QString market_name(const QString &market)
{
    return NAME_MAP().value(market).value_or(market);
}

} // namespace

PageSelect::PageSelect(SelectInterface *parent)
    : fluent::HeaderCardWidget(parent)
    , m_parent(parent)
{
    // Before the first fill, so that the list the seeding produces reaches this page.
    connect(&S_SYMBOL(), &SelectSymbolManager::selectSignal, this, &PageSelect::reload_select);
    setTitle(QStringLiteral("我的自选"));

    m_close_button = new fluent::TransparentToolButton(fluent::FluentIcon(fluent::FluentIcon::CLOSE), this);
    m_search_button = new fluent::TransparentToolButton(fluent::FluentIcon(fluent::FluentIcon::SEARCH), this);
    m_table_view = new fluent::TableView(this);
    init_ui();

    if (m_parent != nullptr) {
        connect(m_search_button, &QToolButton::clicked, m_parent, &SelectInterface::show_page_search);
        connect(m_close_button, &QToolButton::clicked, m_parent, &SelectInterface::close_select);
    }
    connect(m_table_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { on_item_clicked(index); });
    init_data();
}

void PageSelect::init_ui()
{
    m_table_view->setSelectRightClickedRow(false);
    m_table_view->setBorderVisible(false);
    m_table_view->setBorderRadius(8);
    m_table_view->setWordWrap(true);
    m_table_view->verticalHeader()->hide();
    m_table_view->setItemDelegate(new BaseTableItemDelegate(m_table_view));
    // The tick cell is toggled through the delegate's check box, never through an editor.
    m_table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    for (fluent::TransparentToolButton *button : {m_search_button, m_close_button}) {
        button->setFixedSize(32, 32);
        button->setIconSize(QSize(15, 15));
    }
    headerLayout()->addWidget(m_search_button);
    headerLayout()->addWidget(m_close_button);
    viewLayout()->addWidget(m_table_view);
    vBoxLayout()->setSpacing(0);
    vBoxLayout()->setContentsMargins(0, 0, 0, 0);
}

void PageSelect::init_data()
{
    SelectSymbolManager &selects = S_SYMBOL();
    if (!selects.has_list()) {
        // The store could not be read: its watchlist may well have rows, so nothing is
        // seeded; the table stays empty until a change brings a list.
        init_model_data({});
        init_model();
        return;
    }
    if (selects.selects().isEmpty()) {
        // The seeding's selectSignal installs the model through reload_select.
        selects.init_selects(USER_INFO().username());
        if (m_model == nullptr) {
            init_model_data(selects.selects());
            init_model();
        }
        return;
    }
    init_model_data(selects.selects());
    init_model();
}

void PageSelect::init_model()
{
    m_model = new ButtonTableModel(&m_data, this);
    m_table_view->setModel(m_model);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &PageSelect::on_data_changed);
    m_table_view->resizeColumnsToContents();
}

void PageSelect::init_model_data(const QList<WatchlistRow> &all_select)
{
    if (all_select.isEmpty()) {
        m_data = DataFrame();
        return;
    }
    QList<QVariantList> rows;
    rows.reserve(all_select.size());
    for (const WatchlistRow &row : all_select)
        rows.append({true, row.code, row.name, market_name(row.market)});
    m_data = DataFrame({QStringLiteral("自选"), QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("市场")},
                       rows);
}

void PageSelect::reload_select(const QList<WatchlistRow> &all_select)
{
    init_model_data(all_select);
    if (m_model != nullptr) {
        m_model->update_data(&m_data);
        m_table_view->resizeColumnsToContents();
    } else {
        init_model();
    }
}

void PageSelect::on_data_changed(const QModelIndex &topLeft, const QModelIndex &)
{
    if (!topLeft.isValid() || topLeft.column() != 0 || m_model == nullptr)
        return;
    const bool ticked = m_model->data(topLeft, Qt::CheckStateRole).toInt() == Qt::Checked;
    if (m_data.empty())
        return;
    const int row = topLeft.row();
    if (row >= m_data.row_count() || m_data.column_count() < 3) {
        logger::error(lcPanels, QStringLiteral("on_data_changed:") + QStringLiteral("row %1 is not in the table").arg(row));
        return;
    }
    const QString code = m_data.at(row, 1).toString();
    const QString name = m_data.at(row, 2).toString();
    // A tick changes nothing: every row shown is in the watchlist. The removal rebuilds
    // this table (reload_select) before it returns.
    if (!ticked)
        S_SYMBOL().del_select_symbol(code, name);
}

void PageSelect::on_item_clicked(const QModelIndex &index)
{
    if (!index.isValid() || index.column() == 0)
        return;
    const int row = index.row();
    if (row >= m_data.row_count() || m_data.column_count() < 4) {
        logger::error(lcPanels, QStringLiteral("on_item_clicked:") + QStringLiteral("row %1 is not in the table").arg(row));
        return;
    }
    const QString code = m_data.at(row, 1).toString();
    const QString name = m_data.at(row, 2).toString();
    const std::optional<QString> market = get_key(NAME_MAP(), m_data.at(row, 3).toString());

    // Only a code missing from a present, non-empty code list counts as no longer
    // listed; without a usable list the entry stays, since a failed download must not
    // cost the watchlist its rows.
    const DigitsLookup digits =
        market ? DB().look_up_digits(*market, code) : DigitsLookup{DigitsLookup::Status::NoCodes, std::nullopt};
    switch (digits.status) {
    case DigitsLookup::Status::Found:
        SYMBOL().set_chart_symbol(code, name, QStringLiteral("D1"), *market);
        return;
    case DigitsLookup::Status::NotListed:
        showDialog(QStringLiteral("提示"), code + QStringLiteral("该品种已过期"));
        S_SYMBOL().del_select_symbol(code, name);
        return;
    case DigitsLookup::Status::NoCodes:
    case DigitsLookup::Status::Unreadable:
        showDialog(QStringLiteral("提示"), code + QStringLiteral("暂无码表数据"));
        return;
    }
}

void PageSelect::showDialog(const QString &title, const QString &content)
{
    fluent::MessageBox::show_dialog(title, content, this);
}
