#pragma once

#include <memory>
#include <optional>

#include <QFrame>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "feed/feed_protocol.h"
#include "settings/theme.h"

class ChartBar;
class ChartBridge;
class FramelessWebEngineView;
class OverlayControl;

class QVBoxLayout;
class QWebChannel;
class StyleControl;
struct ChartSelection;

// The chart card of the chart view: the K-line chart of SYMBOL's instrument and period,
// drawn by the chart page in a web view. The card asks the feed (WS) for the latest bars
// on every chartSignal, writes them into the page, follows the instrument's ticks, fetches
// older bars when the page scrolls to its left edge, follows the application's theme and
// tells the main window when the first history has been drawn (closeSplashSignal).
//
// Host and page meet in two places only: run_js, which hands scripts to the page in order
// (every value in them written by chart::PageCall), and the web-channel object
// "connection" (ChartBridge), through which the page calls back.
//
// Answers are matched to what is on screen. The feed ties each answer to its request and
// drops the answers to requests that a newer latest-history request superseded; the card
// on top of that takes a latest-history batch only while it waits for one for SYMBOL's
// current instrument and period, and older bars only while it waits for them for the
// series on screen. Anything else (a late or stray batch) is dropped, so one instrument's
// bars are never drawn under another's name. Ticks of any symbol but the followed one are
// dropped too. A "retry" answer is asked again after a growing delay (1 s, 2 s, 4 s, ...,
// at most 10 s), for as long as the chart shows that series; after the fifth retry the
// chart is left empty, the loading notice ends and the splash is handed over, and the
// chart goes on asking quietly (at once when the feed connects again). Bars that answer
// an earlier request of the series waited for, late, are drawn too, also during a pause.
// A failed page of older bars is forgotten, and the next scroll to the left edge asks
// again after a pause that grows the same way; only an answer without bars ends the
// paging.
class ChartInterface final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartInterface)
public:
    explicit ChartInterface(QWidget *view_window = nullptr);
    ~ChartInterface() override;

    QVBoxLayout *vBoxLayout() const { return m_vBoxLayout; }
    FramelessWebEngineView *webView() const { return m_webView; }
    StyleControl *sc() const { return m_sc; }
    OverlayControl *oc() const { return m_oc; }
    ChartBar *chart_bar() const { return m_chart_bar; }

    // Page start and instrument changes.
    void init_ui();
    void page_loaded(bool ok);
    void init_symbol();
    void change_chart_signal(const ChartSelection &symbol);
    void onThemeChanged(fluent::Theme theme);
    // From the page: passed on as signalBus's sendRangeSignal.
    void get_visible_range(const QString &from_time, const QString &to_time);

    // History and ticks.
    void end_real_msg();
    void send_new_data();
    void send_more_data();
    void send_real_data();
    void set_new_data(const KlineAnswer &data);
    void set_more_data(const KlineAnswer &data);
    // The feed has connected: a chart left empty by giving up asks for its history again.
    void feed_connected();
    void set_real_data(const TickQuote &data);
    // From the page: the time of the chart's first bar in milliseconds, or empty.
    void load_moredata(const QString &timestamp);

    // Drawings. The page reports a finished (insert) or moved (update) drawing with the
    // number of the history series it was drawn on; the record is filed under that series'
    // instrument, whatever the chart shows when the report arrives. A record the page
    // could not have made whole (unknown tool, no id, a measurement without its two
    // prices) is not stored.
    void insert_overlay(const QJsonObject &overlay, qint64 series);
    void update_overlay(const QJsonObject &overlay, qint64 series);
    // Puts the instrument's stored drawings back after a history batch: those of the
    // chart's period shown, the others hidden. A stored record that is not a drawing the
    // page knows is skipped with a line in the log.
    void load_overlay();
    // Shows the stored drawings of the chart's period and hides the rest.
    void show_overlay();
    // Right click on a drawing: a menu at the cursor. The measurement menu offers
    // "画线回测" and "删除", the menu of other drawings "删除".
    void vorn_right_menu(const QString &obj_id, const QJsonObject &point);
    void overlay_right_menu(const QString &obj_id);
    // Deletes the stored row of a drawing and leaves the page as it is.
    void web_to_right(const QString &ob_id);
    // "画线回测": does nothing yet.
    void right_to_trader(double data_index, double value);
    // "删除": removes the drawing from the page and from the store.
    void right_del_vorn(const QString &obj_id);
    // The menu last opened by a right click (tests pick its entries).
    QMenu *right_menu() const { return m_right_menu; }
    // The page's bars for the time marks of tool ruxi_type ("iNong" or "shijian"), taken
    // from the series with that number: one text per bar, handed to the drawing manager.
    void callback_inong(const QString &ruxi_type, const QJsonArray &kline, qint64 series);

    // Hands one script to the page without waiting for it. Scripts made before the page has
    // loaded wait and run, in order, once it has.
    void run_js(const QString &script);
    bool is_page_loaded() const { return m_page_loaded; }

    // How "retry" answers are asked again: the first delay, doubled on each further try up
    // to max_delay_ms, and the number of tries before the chart stops showing that it
    // waits (it goes on asking). Failed pages of older bars pause the paging by the same
    // ladder.
    static constexpr int kMaxRetryDelayMs = 10000;
    void set_retry_policy(int first_delay_ms, int max_retries, int max_delay_ms = kMaxRetryDelayMs);

    // The card's own style sheet: no background of its own, a faint rounded fill painted
    // over the window's. Any other sheet (an opaque background for a screenshot) turns
    // that fill off until this one is set again.
    static inline const QString kOwnStyleSheet = QStringLiteral("ChartInterface{background-color: transparent;}");

signals:
    // The first history batch after page start has been drawn.
    void closeSplashSignal();
    // A script was handed to the page (tests and benchmarks watch the page calls).
    void pageCallSignal(const QString &script);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // An instrument and period: what a history request asks for and what a batch shows.
    struct Series
    {
        QString code;
        QString market;
        QString prion;

        friend bool operator==(const Series &, const Series &) = default;
    };
    // The tick subscription in force.
    struct TickFollow
    {
        QString symbol;
        QString market;
        QString period;

        friend bool operator==(const TickFollow &, const TickFollow &) = default;
    };

    static Series current_series();
    // The instrument and period of a series number the page reported; the series on screen
    // (or SYMBOL's) for a number that is not known any more.
    Series series_of(qint64 series) const;
    void show_right_menu(QMenu *menu);
    void request_latest();
    void retry_or_give_up(const Series &series);
    qint64 retry_delay(int tries) const;
    void draw_history(const Series &series, const KlineBars &bars, bool follow_ticks);
    void run_call(const QString &script);

    std::optional<double> m_utc_to;
    std::optional<qint64> m_utc_from;
    bool m_close_splash_mark = false;
    std::optional<TickFollow> m_cache_message_data;
    QVBoxLayout *m_vBoxLayout = nullptr;
    FramelessWebEngineView *m_webView = nullptr;
    std::unique_ptr<QWebChannel> m_channel;
    ChartBridge *m_bridge = nullptr;
    StyleControl *m_sc = nullptr;
    OverlayControl *m_oc = nullptr;
    ChartBar *m_chart_bar = nullptr;
    QPointer<QMenu> m_right_menu;

    // Number of the series the page was last told to show; the page ignores batches of
    // any other.
    qint64 m_series_id = 0;
    // What the recent series numbers stand for, so that a drawing reported late is filed
    // under the series it was drawn on.
    QHash<qint64, Series> m_series_history;
    static constexpr qint64 kSeriesHistory = 64;
    std::optional<Series> m_on_screen;
    // The series whose latest history the chart waits for, from the request until bars
    // for it are drawn (across retries), and whether a request for it is out.
    std::optional<Series> m_awaited_new;
    bool m_request_open = false;
    std::optional<Series> m_awaited_more;
    QTimer m_retry_timer;
    int m_retries = 0;
    int m_first_retry_delay_ms = 1000;
    int m_max_retry_delay_ms = kMaxRetryDelayMs;
    int m_max_retries = 5;
    // The chart has stopped showing that it waits for its latest history and asks quietly.
    bool m_quiet = false;
    // Older-history pages that failed in a row, and the pause they impose: a scroll to the
    // left edge during it is held and asked for when it ends.
    int m_more_failures = 0;
    QTimer m_more_pause;
    std::optional<QString> m_held_more;
    bool m_page_loaded = false;
    QStringList m_waiting_scripts;
};
