/*
 * Turns the shared board filter, T_SYMBOL(), into rows of toggle buttons and turns clicks back
 * into filter changes. The checked button is worked out from the filter at each rebuild, not
 * remembered from the click. On a futures exchange click the product bar is rebuilt first and the
 * filter set afterwards, because the product bar reads the filter still in force. Both bars throw
 * away their old buttons and create new ones instead of updating them.
 */
#include "board/table_bar.h"

#include <QButtonGroup>

#include "board/table_class.h"
#include "board/table_window.h"
#include "fluent/flow_layout.h"
#include "fluent/font.h"
#include "fluent/push_buttons.h"
#include "store/symbol_managers.h"

namespace {

// The group forgets the old buttons at once; they themselves go later (see takeAllWidgets).
void clear_buttons(QButtonGroup *group, fluent::FlowLayout *layout)
{
    // buttons() returns a list of its own, so removing from the group inside the loop is fine.
    for (QAbstractButton *button : group->buttons())
        group->removeButton(button);
    layout->takeAllWidgets();
}

const QString kFuture = QStringLiteral("future");

fluent::TransparentTogglePushButton *toggle_button(const QString &label, QWidget *bar, int height, int pixel_size)
{
    auto *button = new fluent::TransparentTogglePushButton(label, bar);
    button->setFixedHeight(height);
    button->setMinimumWidth(50);
    fluent::setFont(button, pixel_size);
    return button;
}

} // namespace

TableBar::TableBar(TableWindow *parent)
    : QWidget(parent)
    , m_parent(parent)
    , m_h_box_layout(new fluent::FlowLayout(this, false))
    , m_button_group(new QButtonGroup(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QAbstractButton *TableBar::make_button(const QString &label)
{
    return toggle_button(label, this, 30, 14);
}

void TableBar::init_button()
{
    const TableSymbolManager &filter = T_SYMBOL();
    m_market = filter.market();
    m_exchange = filter.exchange();
    clear_buttons(m_button_group, m_h_box_layout);
    if (m_market == kFuture) {
        // A futures filter without a product leaves the product bar as it is: onchange_exchange
        // has just shown it, or onchange_future hides it after setting the filter.
        if (filter.product().has_value() && m_parent != nullptr)
            m_parent->tableSubBar()->show();
        add_future_button();
    } else if (m_parent != nullptr) {
        m_parent->tableSubBar()->hide();
    }
    add_button();
}

void TableBar::add_future_button()
{
    const TableSymbolManager &filter = T_SYMBOL();
    // The flags and labels pair up by position. The order also counts: if cont and night are both
    // 1, "主力" is checked first and the exclusive group then moves the check to "夜盘".
    const int checked[] = {filter.master(), filter.cont(), filter.night()};
    const QString labels[] = {QStringLiteral("主连"), QStringLiteral("主力"), QStringLiteral("夜盘")};
    for (int i = 0; i < 3; ++i) {
        QAbstractButton *button = make_button(labels[i]);
        connect(button, &QAbstractButton::clicked, this, [this, button] { onchange_future(button); });
        m_h_box_layout->addWidget(button);
        m_button_group->addButton(button);
        if (checked[i] == 1)
            button->setChecked(true);
    }
}

void TableBar::add_button()
{
    const OrderedPairs buttons = TABLE_BAR().value(m_market.value_or(QString()));
    for (const auto &[label, exchange] : buttons) {
        QAbstractButton *button = make_button(label);
        // The key is copied into the lambda, since the list of pairs is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, key = exchange] { onchange_exchange(key); });
        m_h_box_layout->addWidget(button);
        m_button_group->addButton(button);
        // An empty optional equals no string, so a filter without an exchange leaves all of these
        // unchecked.
        if (m_exchange == exchange)
            button->setChecked(true);
    }
}

// `exchange` refers to the key inside the clicked button's lambda. It stays valid during the
// rebuild only because the old buttons are deleted later, from the event loop.
void TableBar::onchange_exchange(const QString &exchange)
{
    m_exchange = exchange;
    const QString market = m_market.value_or(QString());
    if (market == kFuture && m_parent != nullptr) {
        // This must come before set_table_symbol: afterwards the filter would already name the
        // clicked exchange, and init_button could not tell which one was in force.
        m_parent->tableSubBar()->init_button(exchange);
        m_parent->tableSubBar()->show();
    }
    T_SYMBOL().set_table_symbol(market, exchange);
}

void TableBar::onchange_future(QAbstractButton *button)
{
    // Read before the filter changes: the rebuild below deletes this button (later).
    const QString text = button->text();
    // The label is the key here, so these texts must stay equal to those in add_future_button; a
    // text that matches none leaves the filter unchanged.
    if (text == QStringLiteral("主连"))
        T_SYMBOL().set_table_symbol(kFuture, std::nullopt, std::nullopt, 0, 0, 1);
    else if (text == QStringLiteral("主力"))
        T_SYMBOL().set_table_symbol(kFuture, std::nullopt, std::nullopt, 1, 0, 0);
    else if (text == QStringLiteral("夜盘"))
        T_SYMBOL().set_table_symbol(kFuture, std::nullopt, std::nullopt, 1, 1, 0);
    if (m_parent == nullptr)
        return;
    // These filters name no exchange, so there is no product list to offer.
    m_parent->tableSubBar()->hide();
    m_parent->init_data();
}

TableSubBar::TableSubBar(TableWindow *parent)
    : QWidget(parent)
    , m_parent(parent)
    , m_h_box_layout(new fluent::FlowLayout(this, false))
    , m_button_group(new QButtonGroup(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TableSubBar::init_button(const QString &exchange)
{
    m_exchange = exchange;
    // An exchange click starts a filter without a product (every contract of the
    // exchange), so no product shows checked, also when the click repeats the exchange
    // whose product was chosen. A product of another exchange could never match anyway.
    const TableSymbolManager &filter = T_SYMBOL();
    m_product = filter.exchange() == exchange ? std::nullopt : filter.product();
    clear_buttons(m_button_group, m_h_box_layout);
    add_sub_button();
}

void TableSubBar::add_sub_button()
{
    const OrderedPairs products = product_pairs().value(m_exchange.value_or(QString()));
    // The name is what the button shows, while the code is what the filter receives and what
    // decides the checked button.
    for (const auto &[code, name] : products) {
        auto *button = toggle_button(name, this, 25, 12);
        connect(button, &QAbstractButton::clicked, this, [this, key = code] { onchange_future(key); });
        m_h_box_layout->addWidget(button);
        m_button_group->addButton(button);
        if (m_product == code)
            button->setChecked(true);
    }
}

void TableSubBar::onchange_future(const QString &key)
{
    // The exchange is the one last passed to init_button, not read from the filter, so that call
    // has to come before any product click.
    T_SYMBOL().set_table_symbol(kFuture, m_exchange, key);
}
