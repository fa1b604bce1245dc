#pragma once

#include <QList>
#include <QString>

#include "fluent/card_widget.h"

class ButtonWidget;
class PageMe;
class PageStudy;
class PageSymbol;
class PageTeach;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;
struct ChartSelection;
struct TickQuote;
struct WatchlistRow;

namespace fluent {
class CheckBox;
}

// The chart view's right-hand panel. It follows the chart's instrument (SYMBOL): its head
// check box names the instrument ("name | code") and is ticked while the instrument is in
// the user's watchlist; ticking or unticking it by hand adds or removes it. Below, a stack
// of four pages (quote card and trade list, prediction composer, case library, own
// cases) and the tab bar that switches them.
//
// The box only mirrors the watchlist when it is set by the panel: only the user's clicks
// write to the store. It stays disabled until the first instrument is announced.
//
// A board opens a main contract under its name with "(主)" while the watchlist may hold
// it under the plain name, so a row of the plain name counts as well, and an untick
// removes both.
//
// Every announcement of the instrument (also a re-announcement of the same one) empties
// the quote card and trade list and resets the composer. Ticks of the chart's instrument
// reach the card and the list whether the panel is shown or not; ticks of any other
// instrument (a late one of the previous instrument) are dropped.
class InfoInterface final : public fluent::SimpleCardWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InfoInterface)
public:
    // view_window: the chart view, also the parent. Building the case pages runs their
    // first backend requests, which let pending events (ticks, announcements) run; the
    // handlers need only the head and pages 0 and 1, which exist by then.
    explicit InfoInterface(QWidget *view_window = nullptr);

    void change_chart_signal(const ChartSelection &symbol);
    void reload_select(const QList<WatchlistRow> &all_select);
    // Sets the box from the watchlist; writes nothing.
    void check_is_select();
    // The user's toggle: state is the box's new check state.
    void check_box_click(int state);
    void set_real_data(const TickQuote &data);
    void show_page_symbol();
    void show_page_study();
    void show_page_teach();
    void show_page_me();
    void close_info();

    // Whether a watchlist row stands for the instrument of this code and name.
    static bool is_member_row(const WatchlistRow &row, const QString &code, const QString &name);
    // The mark a board puts after a main contract's name.
    static const QString &main_mark();

    QWidget *view_window() const { return m_view_window; }
    QWidget *head_widget() const { return m_head_widget; }
    fluent::CheckBox *check_box() const { return m_check_box; }
    QStackedWidget *stackedWidget() const { return m_stacked_widget; }
    PageSymbol *page_symbol() const { return m_page_symbol; }
    PageStudy *page_study() const { return m_page_study; }
    PageTeach *page_teach() const { return m_page_teach; }
    PageMe *page_me() const { return m_page_me; }
    ButtonWidget *bottom_widget() const { return m_bottom_widget; }

private:
    void init_ui();

    QWidget *m_view_window = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_head_widget = nullptr;
    QHBoxLayout *m_head_box_layout = nullptr;
    fluent::CheckBox *m_check_box = nullptr;
    QStackedWidget *m_stacked_widget = nullptr;
    PageSymbol *m_page_symbol = nullptr;
    PageStudy *m_page_study = nullptr;
    PageTeach *m_page_teach = nullptr;
    PageMe *m_page_me = nullptr;
    ButtonWidget *m_bottom_widget = nullptr;
};
