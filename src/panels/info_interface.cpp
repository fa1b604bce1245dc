/*
 * Joins the chart's current instrument, the user's watchlist and the live feed in one panel. A
 * chart change refreshes the heading and the first two pages, a watchlist change only the check
 * box, and a tick goes to the first page if it belongs to the current instrument. The instrument
 * and the list are read from their shared managers each time, not kept here. In the other
 * direction, a click on the check box adds the instrument to the watchlist or removes it.
 */
#include "panels/info_interface.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "feed/feed_protocol.h"
#include "feed/ws_main.h"
#include "fluent/check_box.h"
#include "fluent/font.h"
#include "panels/button_widget.h"
#include "panels/page_me.h"
#include "panels/page_study.h"
#include "panels/page_symbol.h"
#include "panels/page_teach.h"
#include "panels/real_table.h"
#include "panels/symbol_table.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "teaching/study_widget.h"

InfoInterface::InfoInterface(QWidget *view_window)
    : fluent::SimpleCardWidget(view_window)
    , m_view_window(view_window)
{
    setObjectName(QStringLiteral("infoInterface"));
    connect(&SYMBOL(), &ChartSymbolManager::chartSignal, this, &InfoInterface::change_chart_signal);
    connect(&S_SYMBOL(), &SelectSymbolManager::selectSignal, this, &InfoInterface::reload_select);
    connect(&WS(), &WSMain::realDataSignal, this, &InfoInterface::set_real_data);

    m_layout = new QVBoxLayout(this);
    m_head_widget = new QWidget(this);
    m_head_box_layout = new QHBoxLayout(m_head_widget);
    m_check_box = new fluent::CheckBox(this);
    fluent::setFont(m_check_box, 15, QFont::DemiBold);
    // Nothing to add or remove before the chart has an instrument.
    m_check_box->setEnabled(false);
    // clicked comes from the user only (mouse or keyboard), never from setChecked.
    connect(m_check_box, &QAbstractButton::clicked, this,
            [this](bool checked) { check_box_click(checked ? Qt::Checked : Qt::Unchecked); });

    m_stacked_widget = new QStackedWidget(this);
    m_page_symbol = new PageSymbol(this);
    m_page_study = new PageStudy(this);
    m_page_teach = new PageTeach(this);
    m_page_me = new PageMe(this);
    // The order of adding fixes the stack indexes 0 to 3 that the show_page methods use.
    for (QWidget *page : {static_cast<QWidget *>(m_page_symbol), static_cast<QWidget *>(m_page_study),
                          static_cast<QWidget *>(m_page_teach), static_cast<QWidget *>(m_page_me)})
        m_stacked_widget->addWidget(page);
    setStyleSheet(QStringLiteral("QScrollArea{border: none;background-color: transparent;}"));
    m_bottom_widget = new ButtonWidget(this);
    init_ui();
}

void InfoInterface::init_ui()
{
    m_head_widget->setFixedHeight(48);
    m_head_box_layout->setContentsMargins(24, 0, 16, 0);
    m_head_box_layout->addWidget(m_check_box);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_head_widget);
    m_layout->addWidget(m_stacked_widget);
    m_layout->addWidget(m_bottom_widget, 0, Qt::AlignLeft);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QString &InfoInterface::main_mark()
{
    static const QString mark = QStringLiteral("(主)");
    return mark;
}

// The mark is forgiven in one direction. With the chart on "Copper(主)", rows named "Copper(主)" and
// "Copper" both match if the code is equal; with the chart on "Copper", a row "Copper(主)" does
// not. The mark is 3 characters long, which is what chopped() takes off.
bool InfoInterface::is_member_row(const WatchlistRow &row, const QString &code, const QString &name)
{
    if (row.code != code)
        return false;
    return row.name == name || (name.endsWith(main_mark()) && row.name == name.chopped(main_mark().size()));
}

// The signal's argument is ignored and SYMBOL() read instead, so the manager must already hold the
// new instrument when it emits.
void InfoInterface::change_chart_signal(const ChartSelection &)
{
    const ChartSymbolManager &symbol = SYMBOL();
    m_check_box->setText(symbol.name() + QStringLiteral(" | ") + symbol.code());
    m_check_box->setEnabled(true);
    // Pages 0 and 1 exist before anything can announce an instrument (see the constructor).
    if (m_page_symbol != nullptr) {
        m_page_symbol->symbol_widget()->init_data();
        m_page_symbol->real_widget()->init_data();
    }
    if (m_page_study != nullptr)
        m_page_study->study_widget()->init_obj_text();
    check_is_select();
}

void InfoInterface::reload_select(const QList<WatchlistRow> &)
{
    check_is_select();
}

// Runs after a chart change and after a watchlist change, as either can alter the answer. An empty
// list leaves the box unchecked. Setting the box here does not come back as a click, so it never
// edits the watchlist.
void InfoInterface::check_is_select()
{
    const QString code = SYMBOL().code();
    const QString name = SYMBOL().name();
    bool member = false;
    // After a failed read S_SYMBOL still holds the last list it read.
    for (const WatchlistRow &row : S_SYMBOL().selects()) {
        if (is_member_row(row, code, name)) {
            member = true;
            break;
        }
    }
    m_check_box->setChecked(member);
}

void InfoInterface::check_box_click(int state)
{
    const ChartSymbolManager &symbol = SYMBOL();
    const QString code = symbol.code();
    const QString name = symbol.name();
    const QString market = symbol.market();
    // The click has already flipped the box; with no instrument to store, this puts it back to
    // what the list says.
    if (code.isEmpty()) {
        check_is_select();
        return;
    }
    const QString username = USER_INFO().username();
    const std::optional<QString> exchange = DB().query_exchange(market, code);
    if (state == Qt::Checked) {
        // exchange is handed on as the lookup returned it, so it may hold no value.
        S_SYMBOL().insert_select_symbol(username, code, name, market, exchange);
        return;
    }
    // Both names go because is_member_row accepts both: for "Copper(主)" a remaining row "Copper"
    // would still count as a member and check the box again.
    S_SYMBOL().del_select_symbol(code, name);
    if (name.endsWith(main_mark()))
        S_SYMBOL().del_select_symbol(code, name.chopped(main_mark().size()));
}

void InfoInterface::set_real_data(const TickQuote &data)
{
    // The feed may still deliver a tick of the previous instrument after a switch: it
    // must not show as the new one's bid and ask.
    const QString symbol = feed::is_blank(data.symbol) ? QString() : feed::value_text(data.symbol).trimmed();
    // The empty test matters before an instrument is chosen: a blank tick symbol would otherwise
    // equal the empty current code and pass.
    if (symbol.isEmpty() || symbol != SYMBOL().code() || m_page_symbol == nullptr)
        return;
    m_page_symbol->symbol_widget()->set_real_data(data);
    m_page_symbol->real_widget()->set_real_data(data);
}

void InfoInterface::show_page_symbol()
{
    m_stacked_widget->setCurrentIndex(0);
}

void InfoInterface::show_page_study()
{
    m_stacked_widget->setCurrentIndex(1);
}

void InfoInterface::show_page_teach()
{
    m_stacked_widget->setCurrentIndex(2);
}

void InfoInterface::show_page_me()
{
    m_stacked_widget->setCurrentIndex(3);
}

// Only hides the panel. Its signal connections stay, so heading, check box and quotes keep
// following the chart while it is out of sight.
void InfoInterface::close_info()
{
    hide();
}
