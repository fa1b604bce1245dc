#pragma once

#include <memory>

#include <QString>
#include <QWidget>

class QAction;
class QButtonGroup;
class QHBoxLayout;
class Vocabulary;
struct ChartSelection;

namespace fluent {
class CommandSeparator;
class FlowLayout;
class RoundMenu;
class TransparentTogglePushButton;
} // namespace fluent

// The chart card's tool bar: candle type, the nine period buttons, the measurement and
// time tools, the drawing tools, the two ways of deleting drawings, and at the right the
// teaching toggle that shows or hides the chart view's symbol info panel.
//
// The bar draws nothing and keeps no state of its own. Each chosen menu item becomes
// exactly one command, two texts (verb, argument), on one of its signals: the chart card
// hands overlaySignal to the drawing manager and styleSignal to the page styler. A period
// button asks SYMBOL for that period; the bar then follows SYMBOL's chartSignal to mark the
// current period and to allow the two date-bound time tools ("节气", "时间之窗") on the
// daily period only. The menus and buttons come from the tables in chart_vocabulary.h, and
// a chosen item is mapped back to its id by its label.
//
// The teaching toggle reaches the chart view through the bar's top-level window: that
// window's property "view_window" (a Q_PROPERTY or dynamic property holding a QObject*)
// names an object with the invokable methods show_info() and close_info() (slots or
// Q_INVOKABLE). While no such window or object exists, the toggle only changes its text.
//
// Runs on the GUI thread only; SYMBOL must exist when the bar is built.
class ChartBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartBar)
public:
    // parent: the chart card, which lays the bar out above the chart page.
    explicit ChartBar(QWidget *parent = nullptr);
    ~ChartBar() override;

    QButtonGroup *buttonGroup() const { return m_buttonGroup; }
    QHBoxLayout *hBoxLayout() const { return m_hBoxLayout; }
    QWidget *left_widget() const { return m_left_widget; }
    QWidget *right_widget() const { return m_right_widget; }
    QHBoxLayout *right_layout() const { return m_right_layout; }
    fluent::FlowLayout *flowlayout() const { return m_flowlayout; }
    fluent::RoundMenu *k_menu() const { return m_k_menu.get(); }
    fluent::RoundMenu *vorn_menu() const { return m_vorn_menu.get(); }
    fluent::RoundMenu *ruxi_menu() const { return m_ruxi_menu.get(); }
    fluent::RoundMenu *line_menu() const { return m_line_menu.get(); }
    fluent::RoundMenu *channel_menu() const { return m_channel_menu.get(); }
    fluent::RoundMenu *shape_menu() const { return m_shape_menu.get(); }
    fluent::RoundMenu *fibo_menu() const { return m_fibo_menu.get(); }
    fluent::RoundMenu *wave_menu() const { return m_wave_menu.get(); }
    fluent::RoundMenu *del_menu() const { return m_del_menu.get(); }
    QAction *shu_action() const { return m_shu_action; }
    QAction *nong_action() const { return m_nong_action; }
    QAction *shi_action() const { return m_shi_action; }
    fluent::CommandSeparator *separator() const { return m_separator; }
    fluent::TransparentTogglePushButton *open_button() const { return m_open_button; }

    // SYMBOL's chartSignal (its argument is not read): marks the button of SYMBOL's period
    // and enables "节气" and "时间之窗" exactly on "D1".
    void change_chart_signal(const ChartSelection &symbol);
    // The teaching toggle's click: "关闭" and show_info() when on, "教学" and close_info()
    // when off.
    void open_clicked();
    // A period button's click: asks SYMBOL for this period, keeping the instrument.
    void onchange_prion(const QString &prion);

    // Menu handlers: the triggered item's label looked up in the menu's table, emitted as
    // one command.
    void onchange_k(QAction *action);
    void overlay_vorn(QAction *action);
    void overlay_ruxi(QAction *action);
    void overlay_line(QAction *action);
    void overlay_channel(QAction *action);
    void overlay_shape(QAction *action);
    void overlay_fibo(QAction *action);
    void overlay_wave(QAction *action);
    void del_onclick(QAction *action);

signals:
    // ("add", drawing or time-tool id) or ("del", "all" / "prion").
    void overlaySignal(const QString &verb, const QString &arg);
    // ("change_k", candle type).
    void styleSignal(const QString &verb, const QString &arg);

private:
    using MenuHandler = void (ChartBar::*)(QAction *);

    std::unique_ptr<fluent::RoundMenu> create_menu(const Vocabulary &type_map, MenuHandler onchange);
    std::unique_ptr<fluent::RoundMenu> create_ruxi_menu(MenuHandler onchange);
    void add_dropdown_button(const QString &text, fluent::RoundMenu *menu);
    void add_prion_botton();
    void emit_overlay_add(const Vocabulary &type_map, const QAction *action);

    QButtonGroup *m_buttonGroup = nullptr;
    QHBoxLayout *m_hBoxLayout = nullptr;
    QWidget *m_left_widget = nullptr;
    QWidget *m_right_widget = nullptr;
    QHBoxLayout *m_right_layout = nullptr;
    fluent::FlowLayout *m_flowlayout = nullptr;
    // The menus have no parent widget (they are popups); the bar owns them.
    std::unique_ptr<fluent::RoundMenu> m_k_menu;
    std::unique_ptr<fluent::RoundMenu> m_vorn_menu;
    std::unique_ptr<fluent::RoundMenu> m_ruxi_menu;
    std::unique_ptr<fluent::RoundMenu> m_line_menu;
    std::unique_ptr<fluent::RoundMenu> m_channel_menu;
    std::unique_ptr<fluent::RoundMenu> m_shape_menu;
    std::unique_ptr<fluent::RoundMenu> m_fibo_menu;
    std::unique_ptr<fluent::RoundMenu> m_wave_menu;
    std::unique_ptr<fluent::RoundMenu> m_del_menu;
    QAction *m_shu_action = nullptr;
    QAction *m_nong_action = nullptr;
    QAction *m_shi_action = nullptr;
    fluent::CommandSeparator *m_separator = nullptr;
    fluent::TransparentTogglePushButton *m_open_button = nullptr;
};
