/*
 * Builds the chart's tool bar and turns clicks into requests: menu picks leave as styleSignal or
 * overlaySignal with an id, while the toggle buttons from BASE_PRION write to the shared SYMBOL()
 * manager. The manager's chartSignal comes back through change_chart_signal, which brings the
 * checked button and the ruxi menu in line with the current selection. Menu entries carry only
 * their label, and the id is looked up again at trigger time, so a label must be unique within its
 * table.
 */
#include "chart/chart_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QVariant>

#include "chart/chart_vocabulary.h"
#include "fluent/command_separator.h"
#include "fluent/flow_layout.h"
#include "fluent/font.h"
#include "fluent/push_buttons.h"
#include "fluent/round_menu.h"
#include "store/symbol_managers.h"

namespace {

// The id of the triggered item: its label looked up in the table the menu was built from.
// Menus are built from the same tables, so a miss (empty id) does not occur in practice.
QString id_of(const Vocabulary &type_map, const QAction *action)
{
    // Both a missing action and an unknown label end as an empty id, and the callers emit their
    // signal all the same.
    return action == nullptr ? QString() : type_map.value(action->text()).value_or(QString());
}

} // namespace

ChartBar::ChartBar(QWidget *parent)
    : QWidget(parent)
{
    // A QButtonGroup is exclusive by default: checking one of its buttons unchecks the one checked
    // before.
    m_buttonGroup = new QButtonGroup(this);

    m_hBoxLayout = new QHBoxLayout(this);
    m_left_widget = new QWidget(this);
    m_right_widget = new QWidget(this);
    m_right_layout = new QHBoxLayout(m_right_widget);
    m_hBoxLayout->addWidget(m_left_widget);
    m_hBoxLayout->addWidget(m_right_widget);
    // The stretch can be set only once the item exists, as QBoxLayout ignores an index it does not
    // have. It gives spare width to the left side with the flowing buttons.
    m_hBoxLayout->setStretch(0, 1);

    // The slot dereferences two actions that create_ruxi_menu makes, so that menu has to exist
    // before the first chartSignal arrives.
    connect(&SYMBOL(), &ChartSymbolManager::chartSignal, this, &ChartBar::change_chart_signal);

    m_flowlayout = new fluent::FlowLayout(m_left_widget, false);

    // The menus have no parent widget and belong to their unique_ptr members; the buttons below
    // receive the raw pointers, so the menus must be created first.
    m_k_menu = create_menu(CHART_TYPE(), &ChartBar::onchange_k);
    m_vorn_menu = create_menu(VORN_TYPE(), &ChartBar::overlay_vorn);
    m_ruxi_menu = create_ruxi_menu(&ChartBar::overlay_ruxi);
    m_line_menu = create_menu(LINE_TYPE(), &ChartBar::overlay_line);
    m_channel_menu = create_menu(CHANNEL_TYPE(), &ChartBar::overlay_channel);
    m_shape_menu = create_menu(SHAPE_TYPE(), &ChartBar::overlay_shape);
    m_fibo_menu = create_menu(FIBO_TYPE(), &ChartBar::overlay_fibo);
    m_wave_menu = create_menu(WAVE_TYPE(), &ChartBar::overlay_wave);
    m_del_menu = create_menu(DEL_TYPE(), &ChartBar::del_onclick);

    // The order of these calls is the order of the buttons in the flow layout.
    add_dropdown_button(QStringLiteral("K线图"), m_k_menu.get());
    add_prion_botton();
    m_flowlayout->addWidget(new fluent::CommandSeparator(this));
    add_dropdown_button(QStringLiteral("岚"), m_vorn_menu.get());
    add_dropdown_button(QStringLiteral("枢"), m_ruxi_menu.get());
    m_separator = new fluent::CommandSeparator(this);
    m_flowlayout->addWidget(m_separator);
    add_dropdown_button(QStringLiteral("形"), m_shape_menu.get());
    add_dropdown_button(QStringLiteral("线"), m_line_menu.get());
    add_dropdown_button(QStringLiteral("通"), m_channel_menu.get());
    add_dropdown_button(QStringLiteral("婓"), m_fibo_menu.get());
    add_dropdown_button(QStringLiteral("浪"), m_wave_menu.get());
    add_dropdown_button(QStringLiteral("删"), m_del_menu.get());

    m_open_button = new fluent::TransparentTogglePushButton(QStringLiteral("教学"), this);
    m_open_button->setFixedSize(60, 25);
    fluent::setFont(m_open_button, 12);
    connect(m_open_button, &QPushButton::clicked, this, &ChartBar::open_clicked);
    m_right_layout->addWidget(m_open_button, 0, Qt::AlignRight);
}

// The menus go before the buttons that point at them (children die after this body);
// a button only keeps a guarded pointer to its menu.
ChartBar::~ChartBar() = default;

// Connects the menu as a whole rather than each action: QMenu::triggered hands over the picked
// action, and the handler finds its id by the label in the same table.
std::unique_ptr<fluent::RoundMenu> ChartBar::create_menu(const Vocabulary &type_map, MenuHandler onchange)
{
    auto menu = std::make_unique<fluent::RoundMenu>();
    for (const Vocabulary::Entry &row : type_map)
        menu->addAction(new fluent::Action(row.first, menu.get())); // owned by the menu
    connect(menu.get(), &QMenu::triggered, this, onchange);
    return menu;
}

// Built by hand, not from a table, because change_chart_signal needs pointers to single actions.
// The labels must still be keys of RUXI_TYPE(), where overlay_ruxi looks them up; otherwise it
// would emit an empty id. The menu owns the actions, and the members only point at them.
std::unique_ptr<fluent::RoundMenu> ChartBar::create_ruxi_menu(MenuHandler onchange)
{
    auto menu = std::make_unique<fluent::RoundMenu>();
    m_shu_action = new fluent::Action(QStringLiteral("数列"), menu.get());
    m_nong_action = new fluent::Action(QStringLiteral("节气"), menu.get());
    m_shi_action = new fluent::Action(QStringLiteral("时间之窗"), menu.get());
    menu->addAction(m_shu_action);
    menu->addAction(m_nong_action);
    menu->addAction(m_shi_action);
    connect(menu.get(), &QMenu::triggered, this, onchange);
    return menu;
}

void ChartBar::add_dropdown_button(const QString &text, fluent::RoundMenu *menu)
{
    auto *button = new fluent::TransparentDropDownPushButton(text, this);
    button->setMenu(menu);
    button->setMinimumWidth(50);
    button->setFixedHeight(30);
    fluent::setFont(button, 14);
    m_flowlayout->addWidget(button);
}

void ChartBar::add_prion_botton()
{
    for (const Vocabulary::Entry &row : BASE_PRION()) {
        auto *button = new fluent::TransparentTogglePushButton(row.first, this);
        button->setMinimumWidth(50);
        button->setFixedHeight(30);
        fluent::setFont(button, 14);
        // Copied so that the lambda holds its own string after the loop has moved on.
        const QString prion = row.second;
        connect(button, &QPushButton::clicked, this, [this, prion] { onchange_prion(prion); });
        m_flowlayout->addWidget(button);
        // Membership makes the button exclusive with the others and lets change_chart_signal find
        // it.
        m_buttonGroup->addButton(button);
    }
}

// Ignores the signal's argument and reads the manager's current value. When no label maps to that
// value, the button checked before stays checked. setChecked emits toggled but not clicked, so
// this update does not run onchange_prion again.
void ChartBar::change_chart_signal(const ChartSelection &)
{
    const QString &prion = SYMBOL().prion();
    for (QAbstractButton *button : m_buttonGroup->buttons())
        if (BASE_PRION().value(button->text()) == prion)
            button->setChecked(true);
    // Solar terms and time windows are calendar days: they only make sense on day bars.
    const bool daily = prion == QLatin1String("D1");
    m_nong_action->setDisabled(!daily);
    m_shi_action->setDisabled(!daily);
}

// By the time clicked arrives the toggle has already flipped, so isChecked() is the new state: a
// first click reads true, shows "关闭" and calls show_info. The view is fetched from the top-level
// window at each click; if the property is unset the pointer is null and only the label changes.
// Both methods are called by name, so they must be invokable without arguments.
void ChartBar::open_clicked()
{
    const bool on = m_open_button->isChecked();
    m_open_button->setText(on ? QStringLiteral("关闭") : QStringLiteral("教学"));
    QObject *view = window()->property("view_window").value<QObject *>();
    if (view != nullptr)
        QMetaObject::invokeMethod(view, on ? "show_info" : "close_info");
}

// Hands over neither code nor name, only the prion. The ruxi actions are not touched here; that
// happens in change_chart_signal.
void ChartBar::onchange_prion(const QString &prion)
{
    SYMBOL().set_chart_symbol(std::nullopt, std::nullopt, prion);
}

void ChartBar::onchange_k(QAction *action)
{
    emit styleSignal(QStringLiteral("change_k"), id_of(CHART_TYPE(), action));
}

// Common end of the overlay handlers. The caller must pass the table that belongs to its own menu,
// since the label is looked up there and nowhere else.
void ChartBar::emit_overlay_add(const Vocabulary &type_map, const QAction *action)
{
    emit overlaySignal(QStringLiteral("add"), id_of(type_map, action));
}

void ChartBar::overlay_vorn(QAction *action)
{
    emit_overlay_add(VORN_TYPE(), action);
}

void ChartBar::overlay_ruxi(QAction *action)
{
    emit_overlay_add(RUXI_TYPE(), action);
}

void ChartBar::overlay_line(QAction *action)
{
    emit_overlay_add(LINE_TYPE(), action);
}

void ChartBar::overlay_channel(QAction *action)
{
    emit_overlay_add(CHANNEL_TYPE(), action);
}

void ChartBar::overlay_shape(QAction *action)
{
    emit_overlay_add(SHAPE_TYPE(), action);
}

void ChartBar::overlay_fibo(QAction *action)
{
    emit_overlay_add(FIBO_TYPE(), action);
}

void ChartBar::overlay_wave(QAction *action)
{
    emit_overlay_add(WAVE_TYPE(), action);
}

// Uses the same signal as the overlay menus, so a receiver has to tell "del" from "add" by the
// first argument before it reads the id.
void ChartBar::del_onclick(QAction *action)
{
    emit overlaySignal(QStringLiteral("del"), id_of(DEL_TYPE(), action));
}
