// The chart card in a real web view, driven against a loopback feed peer: the page loads
// and draws the first batch, ticks update the last bar or open the next one, scrolling to
// the left edge asks for older bars and puts them in front, quick instrument switches never
// show one instrument's bars under another, "retry" answers back off and are asked again
// until bars come, late answers are still drawn, theme,
// candle type and tooltip calls reach the page, and a picture of the chart is saved.
// Everything is checked through the page itself (the chart library's own state).

#include <memory>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include "chart/chart_interface.h"
#include "chart/frameless_web_engine_view.h"
#include "chart/style_control.h"
#include "support/screens/chart_env.h"
#include "settings/theme.h"
#include "support/feed_peer.h"
#include "support/test_env.h"

using testsupport::FeedPeer;

namespace {

using testsupport::Instrument;

const Instrument kStock{QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock")};
// A future with no code list in the store: its digits are unknown, so prices get 2 decimals.
const Instrument kFuture{QStringLiteral("rb2405"), QStringLiteral("螺纹钢"), QStringLiteral("future")};
const Instrument kDemo{QStringLiteral("IF2406"), QStringLiteral("沪深300"), QStringLiteral("index")};

qint64 midnight(const QDate &day)
{
    return day.startOfDay().toMSecsSinceEpoch();
}

// Daily bars ending on `last`: prices near `base`, so the bars of different instruments
// can be told apart by their prices.
QList<QJsonObject> daily_bars(double base, int count, const QDate &last)
{
    QList<QJsonObject> bars;
    for (int i = 0; i < count; ++i) {
        const double open = base + i * 0.01;
        const double close = open + (i % 2 == 0 ? 0.05 : -0.05);
        bars.append(FeedPeer::bar(midnight(last.addDays(i - count + 1)), open, std::max(open, close) + 0.1,
                                  std::min(open, close) - 0.1, close, 100 + i));
    }
    return bars;
}

KlineBars as_kline_bars(const QList<QJsonObject> &bars)
{
    KlineBars out;
    for (const QJsonObject &bar : bars)
        out.append(*feed::read_bar(bar));
    return out;
}

QJsonObject tick(const QString &symbol, const QJsonValue &last, const QJsonValue &bid, qint64 ms)
{
    QJsonObject data{{QStringLiteral("symbol"), symbol}, {QStringLiteral("ts_local_ms"), ms}};
    if (!last.isUndefined())
        data.insert(QStringLiteral("last"), last);
    if (!bid.isUndefined())
        data.insert(QStringLiteral("bid"), bid);
    return data;
}

} // namespace

class TestChartInterface : public QObject
{
    Q_OBJECT

public:
    TestChartInterface()
    {
        m_peer.set_responder([this](const QJsonObject &frame) { on_frame(frame); });
    }

private slots:
    void initTestCase();
    void first_batch_is_drawn();
    void ticks_update_or_open_bars();
    void scrolling_left_prepends_older_bars();
    void quick_switches_show_only_the_current_instrument();
    void retry_backs_off_then_asks_quietly();
    void mostly_retry_answers_end_drawn();
    void late_answer_is_drawn_data();
    void late_answer_is_drawn();
    void failed_older_page_is_asked_again();
    void chart_left_empty_draws_when_the_feed_returns();
    void theme_and_candle_style_reach_the_page();
    void tooltip_shows_names_as_text_data();
    void tooltip_shows_names_as_text();
    void visible_range_reaches_the_bus();
    void scroll_to_an_unreachable_time_ends();
    void screenshot();
    void cleanupTestCase();

private:
    void on_frame(const QJsonObject &frame);
    void respond(const QJsonObject &frame);
    void open(const Instrument &instrument, const QString &prion = QStringLiteral("D1"));
    QList<QJsonObject> history_requests() const;

    // Runs a script in the page after everything the card has handed it, and returns its
    // result.
    QVariant js(const QString &script);
    int bar_count() { return js(QStringLiteral("chart.getDataList().length")).toInt(); }
    QVariantMap last_bar()
    {
        return js(QStringLiteral("(function () { var l = chart.getDataList(); return l.length ? l[l.length - 1] : null; })()"))
            .toMap();
    }
    QVariantMap first_bar() { return js(QStringLiteral("chart.getDataList()[0] || null")).toMap(); }
    bool loading_shown() { return js(QStringLiteral("document.querySelector('#chart .loading').style.display")) == "flex"; }

    testsupport::TestEnv m_env;
    FeedPeer m_peer;
    std::unique_ptr<testsupport::ChartEnv> m_chart_env;
    std::unique_ptr<testsupport::ChartHarnessWindow> m_window;
    ChartInterface *m_chart = nullptr;
    std::unique_ptr<QSignalSpy> m_splash;

    // What the peer answers: the latest bars per instrument, successive older batches per
    // instrument (none left: no bars), or "retry" to everything; held requests wait.
    QHash<QString, QList<QJsonObject>> m_latest;
    QHash<QString, QList<QList<QJsonObject>>> m_older;
    bool m_retry = false;
    int m_retry_latest = 0; // latest-history requests still to answer "retry"
    int m_fail_more = 0; // older-history requests still to answer "retry"
    bool m_hold = false;
    QList<QJsonObject> m_held;
};

void TestChartInterface::on_frame(const QJsonObject &frame)
{
    if (frame.value(QLatin1String("action")).toString() != QLatin1String("kline.sync"))
        return;
    if (m_hold)
        m_held.append(frame);
    else
        respond(frame);
}

void TestChartInterface::respond(const QJsonObject &frame)
{
    const QString id = frame.value(QLatin1String("req_id")).toString();
    const QJsonObject params = frame.value(QLatin1String("params")).toObject();
    const QString symbol = params.value(QLatin1String("symbol")).toString();
    if (m_retry) {
        m_peer.send_result(id, QJsonObject{{QStringLiteral("status"), QStringLiteral("retry")}});
        return;
    }
    QList<QJsonObject> bars = m_latest.value(symbol);
    if (params.value(QLatin1String("from_time")).toInteger() == 0 && m_retry_latest > 0) {
        --m_retry_latest;
        m_peer.send_result(id, QJsonObject{{QStringLiteral("status"), QStringLiteral("retry")}});
        return;
    }
    if (params.value(QLatin1String("from_time")).toInteger() > 0 && m_fail_more > 0) {
        --m_fail_more;
        m_peer.send_result(id, QJsonObject{{QStringLiteral("status"), QStringLiteral("retry")}});
        return;
    }
    if (params.value(QLatin1String("from_time")).toInteger() > 0) {
        QList<QList<QJsonObject>> &older = m_older[symbol];
        bars = older.isEmpty() ? QList<QJsonObject>() : older.takeFirst();
    }
    m_peer.send_result(id, FeedPeer::bars_payload(bars));
}

QList<QJsonObject> TestChartInterface::history_requests() const
{
    QList<QJsonObject> out;
    for (const QJsonObject &f : m_peer.actions(QStringLiteral("kline.sync")))
        out.append(f.value(QLatin1String("params")).toObject());
    return out;
}

void TestChartInterface::open(const Instrument &instrument, const QString &prion)
{
    SYMBOL().set_chart_symbol(instrument.code, instrument.name, prion, instrument.market);
}

QVariant TestChartInterface::js(const QString &script)
{
    return testsupport::run_script(m_chart->webView()->page(), script);
}

void TestChartInterface::initTestCase()
{
    QVERIFY(m_peer.is_listening());
    m_latest[kStock.code] = daily_bars(10.0, 300, QDate(2024, 3, 14));
    m_chart_env = std::make_unique<testsupport::ChartEnv>(m_env.data_dir(), m_peer.url().toString(),
                                                           QStringLiteral("13800000000"));
    QVERIFY(m_peer.wait_for_connection());
    m_chart_env->add_watch(kStock.code, kStock.name, kStock.market);

    m_window = std::make_unique<testsupport::ChartHarnessWindow>();
    m_chart = m_window->chart();
    m_splash = std::make_unique<QSignalSpy>(m_chart, &ChartInterface::closeSplashSignal);
    m_window->resize(1200, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_chart->is_page_loaded(), 30000);
}

void TestChartInterface::first_batch_is_drawn()
{
    // The page start opens the first watchlist row on "D1".
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 300, 15000);
    const QJsonObject last = m_latest[kStock.code].last();
    QCOMPARE(last_bar().value(QStringLiteral("close")).toDouble(), last.value(QLatin1String("c")).toDouble());
    QCOMPARE(last_bar().value(QStringLiteral("timestamp")).toLongLong(), midnight(QDate(2024, 3, 14)));
    QVERIFY(!loading_shown());
    QCOMPARE(js(QStringLiteral("chart.getPriceVolumePrecision().price")).toInt(), 2);
    QCOMPARE(m_splash->count(), 1);

    const QList<QJsonObject> requests = history_requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value(QLatin1String("symbol")).toString(), kStock.code);
    QCOMPARE(requests.first().value(QLatin1String("timeframe")).toString(), QStringLiteral("D1"));
    // After the batch the chart follows the instrument's ticks.
    QTRY_COMPARE(m_peer.actions(QStringLiteral("tick.subscribe")).size(), 1);
    QCOMPARE(m_peer.actions(QStringLiteral("tick.subscribe")).first().value(QLatin1String("params")).toObject(),
             (QJsonObject{{QStringLiteral("market"), kStock.market}, {QStringLiteral("symbol"), kStock.code}}));
}

void TestChartInterface::ticks_update_or_open_bars()
{
    const qint64 day = midnight(QDate(2024, 3, 14));
    const qint64 hour = 3600 * 1000;
    const QJsonValue none(QJsonValue::Undefined);
    struct Case
    {
        const char *name;
        QJsonObject tick;
        int bars;
        double close;
        qint64 last_start;
    };
    const Case cases[] = {
        {"a tick later that day updates the last bar", tick(kStock.code, 10.9, 10.8, day + 10 * hour), 300, 10.9, day},
        {"a tick of another instrument is dropped", tick(QStringLiteral("999999"), 99.0, 99.0, day + 11 * hour), 300,
         10.9, day},
        {"a tick without a usable price is dropped", tick(kStock.code, 0, QString(), day + 11 * hour), 300, 10.9, day},
        {"the bid stands in for a missing last price", tick(kStock.code, none, 11.1, day + 12 * hour), 300, 11.1, day},
        {"a tick after midnight opens the next bar", tick(kStock.code, 11.3, 11.2, day + 33 * hour), 301, 11.3,
         day + 24 * hour},
        {"the next tick stays in the new bar", tick(kStock.code, 11.4, 11.2, day + 34 * hour), 301, 11.4, day + 24 * hour},
    };
    for (const Case &c : cases) {
        QSignalSpy delivered(&m_chart_env->ws, &WSMain::realDataSignal);
        m_peer.send_update(QStringLiteral("tick:") + c.tick.value(QLatin1String("symbol")).toString(), c.tick);
        QVERIFY2(delivered.wait(5000), c.name);
        QCOMPARE(bar_count(), c.bars);
        const QVariantMap last = last_bar();
        QVERIFY2(last.value(QStringLiteral("close")).toDouble() == c.close, c.name);
        QVERIFY2(last.value(QStringLiteral("timestamp")).toLongLong() == c.last_start, c.name);
    }
    // The new bar took the tick's price for all four prices; the high follows later ticks.
    QCOMPARE(last_bar().value(QStringLiteral("open")).toDouble(), 11.3);
    QCOMPARE(last_bar().value(QStringLiteral("high")).toDouble(), 11.4);
}

void TestChartInterface::scrolling_left_prepends_older_bars()
{
    const QDate first_day = QDate(2024, 3, 14).addDays(-299);
    const QList<QJsonObject> older = daily_bars(7.0, 200, first_day.addDays(-1));
    m_older[kStock.code] = {older};
    open(kStock);
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 300, 10000);
    QTRY_VERIFY(!loading_shown());

    // The view does not reach the first bar yet: nothing older is asked for.
    QTest::qWait(300);
    m_peer.clear_frames();
    js(QStringLiteral("chart.scrollByDistance(100000)"));
    QTRY_COMPARE(history_requests().size(), 1);
    const QJsonObject request = history_requests().first();
    QCOMPARE(request.value(QLatin1String("symbol")).toString(), kStock.code);
    QCOMPARE(request.value(QLatin1String("from_time")).toInteger(), midnight(first_day));

    QTRY_COMPARE(bar_count(), 500);
    QCOMPARE(first_bar().value(QStringLiteral("timestamp")).toLongLong(), midnight(first_day.addDays(-200)));
    QCOMPARE(first_bar().value(QStringLiteral("close")).toDouble(), older.first().value(QLatin1String("c")).toDouble());
    QVERIFY(!loading_shown());

    // The next window has no bars: the chart is told so and asks no more.
    m_peer.clear_frames();
    js(QStringLiteral("chart.scrollByDistance(100000)"));
    QTRY_COMPARE(history_requests().size(), 1);
    QTRY_VERIFY(!loading_shown());
    QCOMPARE(bar_count(), 500);
    m_peer.clear_frames();
    js(QStringLiteral("chart.scrollByDistance(-5000); chart.scrollByDistance(100000)"));
    QTest::qWait(300);
    QCOMPARE(history_requests().size(), 0);
}

void TestChartInterface::quick_switches_show_only_the_current_instrument()
{
    m_latest[kStock.code] = daily_bars(10.0, 300, QDate(2024, 3, 14));
    m_latest[kFuture.code] = daily_bars(5000.0, 150, QDate(2024, 3, 13));
    const auto shows_stock = [this] {
        const QVariantMap last = last_bar();
        return !last.isEmpty() && last.value(QStringLiteral("close")).toDouble() < 1000.0;
    };

    m_peer.clear_frames();
    m_hold = true;
    open(kStock);
    open(kFuture);
    open(kStock);
    open(kFuture);
    QTRY_COMPARE(m_held.size(), 4);
    // The peer answers slowly and out of order; the future's latest request comes last.
    for (const int i : {2, 0, 1, 3}) {
        respond(m_held.at(i));
        QTest::qWait(150);
        QVERIFY2(!shows_stock(), qPrintable(QStringLiteral("after answer %1").arg(i)));
    }
    m_hold = false;
    m_held.clear();
    QTRY_COMPARE(bar_count(), 150);
    QCOMPARE(last_bar().value(QStringLiteral("close")).toDouble(),
             m_latest[kFuture.code].last().value(QLatin1String("c")).toDouble());
    // No digits for the future: 2 decimals.
    QCOMPARE(js(QStringLiteral("chart.getPriceVolumePrecision().price")).toInt(), 2);

    // Batches nobody waits for, as a late or stray answer would be, are not drawn.
    emit m_chart_env->ws.newDataSignal(KlineAnswer{as_kline_bars(m_latest[kStock.code]), false});
    emit m_chart_env->ws.moreDataSignal(KlineAnswer{as_kline_bars(daily_bars(10.0, 50, QDate(2023, 1, 1))), false});
    QCOMPARE(bar_count(), 150);
    QVERIFY(!shows_stock());
}

void TestChartInterface::retry_backs_off_then_asks_quietly()
{
    QElapsedTimer clock;
    clock.start();
    QList<qint64> sent;
    const QMetaObject::Connection watch = connect(&m_peer, &FeedPeer::frameReceived, this, [&](const QString &text) {
        if (text.contains(QLatin1String("kline.sync")))
            sent.append(clock.elapsed());
    });
    const auto restore = qScopeGuard([&] {
        disconnect(watch);
        m_retry = false;
        m_chart->set_retry_policy(1000, 5);
    });
    m_retry = true;
    m_chart->set_retry_policy(200, 2, 400);
    open(kStock);
    // After the counted tries the chart stops showing that it waits.
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 3 && !loading_shown(), 10000);
    // Each try waits longer than the one before (timers may fire up to 5% early).
    QVERIFY2(sent[1] - sent[0] >= 190, qPrintable(QString::number(sent[1] - sent[0])));
    QVERIFY2(sent[2] - sent[1] >= 380, qPrintable(QString::number(sent[2] - sent[1])));
    QCOMPARE(bar_count(), 0);
    // It goes on asking at the longest pause, without a loading notice.
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 5, 10000);
    QVERIFY2(sent[3] - sent[2] >= 380, qPrintable(QString::number(sent[3] - sent[2])));
    QVERIFY2(sent[4] - sent[3] >= 380, qPrintable(QString::number(sent[4] - sent[3])));
    QVERIFY(!loading_shown());
    QCOMPARE(bar_count(), 0);
    // The server has bars again: a later try draws them.
    m_retry = false;
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 300, 10000);
    QVERIFY(!loading_shown());
}

// Nine answers in ten "retry": the chart gives up showing the wait after its counted
// tries, keeps asking, and draws the bars of the tenth.
void TestChartInterface::mostly_retry_answers_end_drawn()
{
    m_latest[kFuture.code] = daily_bars(5000.0, 150, QDate(2024, 3, 13));
    open(kStock);
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 300, 10000);
    m_chart->set_retry_policy(20, 5, 80);
    const auto restore = qScopeGuard([this] {
        m_retry_latest = 0;
        m_chart->set_retry_policy(1000, 5);
    });
    QStringList histories;
    const QMetaObject::Connection watch = connect(m_chart, &ChartInterface::pageCallSignal, this, [&](const QString &script) {
        if (script.startsWith(QLatin1String("applyHistory(")))
            histories.append(script);
    });
    const auto unwatch = qScopeGuard([&watch] { disconnect(watch); });
    m_peer.clear_frames();
    m_retry_latest = 9;
    open(kFuture);
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 150, 15000);
    QCOMPARE(last_bar().value(QStringLiteral("close")).toDouble(),
             m_latest[kFuture.code].last().value(QLatin1String("c")).toDouble());
    QCOMPARE(history_requests().size(), 10);
    QVERIFY(!loading_shown());
    // First the empty chart of the give-up, then the bars.
    QCOMPARE(histories.size(), 2);
    QVERIFY(histories.first().contains(QLatin1String("[]")));
}

// A server slower than the feed's limit: the feed answers "retry" at the limit, and the
// bars the server sends later for that request are drawn, whether the chart is pausing
// before its next try or has asked again.
void TestChartInterface::late_answer_is_drawn_data()
{
    QTest::addColumn<int>("pause"); // the chart's retry pause, in ms
    QTest::newRow("during the pause") << 600000;
    QTest::newRow("while asking again") << 10;
}

void TestChartInterface::late_answer_is_drawn()
{
    QFETCH(int, pause);
    m_latest[kFuture.code] = daily_bars(5000.0, 150, QDate(2024, 3, 13));
    open(kStock);
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 300, 10000);
    m_chart_env->ws.set_request_timeout(200);
    m_chart->set_retry_policy(pause, 5, pause);
    const auto restore = qScopeGuard([this] {
        m_hold = false;
        m_held.clear();
        m_chart_env->ws.set_request_timeout(20000);
        m_chart->set_retry_policy(1000, 5);
    });
    QSignalSpy answers(&m_chart_env->ws, &WSMain::newDataSignal);
    // Only the first request has the short limit: the chart's next request, made after
    // this "retry" has been handled, waits as long as the test needs.
    const QMetaObject::Connection lengthen = connect(&m_chart_env->ws, &WSMain::newDataSignal, this, [this] {
        m_chart_env->ws.set_request_timeout(600000);
    });
    const auto unhook = qScopeGuard([&lengthen] { disconnect(lengthen); });
    m_held.clear();
    m_hold = true;
    open(kFuture);
    // The first request runs past the limit and is answered "retry" by the feed.
    QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 10000);
    QVERIFY(answers.first().at(0).value<KlineAnswer>().retry);
    if (pause < 1000)
        QTRY_VERIFY_WITH_TIMEOUT(m_held.size() >= 2, 10000); // asked again
    QCOMPARE(bar_count(), 0);
    // Only now does the server answer that first request.
    respond(m_held.first());
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 150, 10000);
    QVERIFY(!loading_shown());
    QCOMPARE(last_bar().value(QStringLiteral("close")).toDouble(),
             m_latest[kFuture.code].last().value(QLatin1String("c")).toDouble());
}

// A failed page of older bars is not the start of history: the next scroll to the left
// edge asks for the same window again, after a pause; only an answer without bars ends
// the paging.
void TestChartInterface::failed_older_page_is_asked_again()
{
    const int pause = 600;
    const QDate first_day = QDate(2024, 3, 14).addDays(-299);
    m_older[kStock.code] = {daily_bars(7.0, 200, first_day.addDays(-1))};
    m_chart->set_retry_policy(pause, 5);
    const auto restore = qScopeGuard([this] { m_chart->set_retry_policy(1000, 5); });
    open(kStock);
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 300, 10000);
    QTRY_VERIFY(!loading_shown());
    QTest::qWait(300);

    m_fail_more = 1;
    m_peer.clear_frames();
    QElapsedTimer clock;
    js(QStringLiteral("chart.scrollByDistance(100000)"));
    QTRY_COMPARE(history_requests().size(), 1);
    clock.start();
    QTRY_COMPARE(m_fail_more, 0);
    QTRY_VERIFY(!loading_shown());
    QCOMPARE(bar_count(), 300);

    // Back to the edge at once: asked for again once the pause is over.
    js(QStringLiteral("chart.scrollByDistance(-5000); chart.scrollByDistance(100000)"));
    QTRY_COMPARE_WITH_TIMEOUT(history_requests().size(), 2, 5000);
    QVERIFY2(clock.elapsed() >= pause * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(history_requests().at(1).value(QLatin1String("from_time")).toInteger(), midnight(first_day));
    QTRY_COMPARE(bar_count(), 500);
    QCOMPARE(first_bar().value(QStringLiteral("timestamp")).toLongLong(), midnight(first_day.addDays(-200)));

    // An answer without bars ends the paging: no further scroll asks.
    m_peer.clear_frames();
    js(QStringLiteral("chart.scrollByDistance(100000)"));
    QTRY_COMPARE(history_requests().size(), 1);
    QTRY_VERIFY(!loading_shown());
    js(QStringLiteral("chart.scrollByDistance(-5000); chart.scrollByDistance(100000)"));
    QTest::qWait(pause + 300);
    QCOMPARE(history_requests().size(), 1);
    QCOMPARE(bar_count(), 500);
}

// With the feed down the chart stops showing that it waits and stays empty; when the feed
// is back it asks for its history on the new connection, draws it and follows the ticks.
void TestChartInterface::chart_left_empty_draws_when_the_feed_returns()
{
    m_latest[kFuture.code] = daily_bars(5000.0, 150, QDate(2024, 3, 13));
    m_chart_env->ws.set_reconnect_interval(200);
    m_chart_env->ws.set_request_timeout(300);
    m_chart->set_retry_policy(100, 1);
    const auto restore = qScopeGuard([this] {
        if (!m_peer.is_listening())
            m_peer.come_back();
        m_chart_env->ws.set_request_timeout(20000);
        m_chart_env->ws.set_reconnect_interval(5000);
        m_chart->set_retry_policy(1000, 5);
    });
    m_peer.go_away();
    QTRY_COMPARE(m_peer.connection_count(), 0);

    m_peer.clear_frames();
    QSignalSpy answers(&m_chart_env->ws, &WSMain::newDataSignal);
    open(kFuture);
    // The request and its one counted retry time out: the chart is left empty.
    QTRY_VERIFY_WITH_TIMEOUT(answers.size() >= 2, 5000);
    QVERIFY(answers.at(1).at(0).value<KlineAnswer>().retry);
    QTRY_VERIFY(!loading_shown());
    QCOMPARE(bar_count(), 0);

    // The answers on the new connection must not race the short limit.
    m_chart_env->ws.set_request_timeout(20000);
    QVERIFY(m_peer.come_back());
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 150, 5000);
    QVERIFY(!history_requests().isEmpty());
    for (const QJsonObject &request : history_requests())
        QCOMPARE(request.value(QLatin1String("symbol")).toString(), kFuture.code);
    QTRY_VERIFY(!m_peer.actions(QStringLiteral("tick.subscribe")).isEmpty());
    QCOMPARE(m_peer.actions(QStringLiteral("tick.subscribe")).last().value(QLatin1String("params")).toObject()
                 .value(QLatin1String("symbol")).toString(),
             kFuture.code);
    const qint64 day = midnight(QDate(2024, 3, 13));
    QSignalSpy delivered(&m_chart_env->ws, &WSMain::realDataSignal);
    m_peer.send_update(QStringLiteral("tick:") + kFuture.code, tick(kFuture.code, 5100.5, 5100.0, day + 3600 * 1000));
    QVERIFY(delivered.wait(5000));
    QTRY_COMPARE(last_bar().value(QStringLiteral("close")).toDouble(), 5100.5);
}

void TestChartInterface::theme_and_candle_style_reach_the_page()
{
    open(kStock);
    QTRY_COMPARE(bar_count(), 300);
    const QString grid = QStringLiteral("chart.getStyles().grid.horizontal.color");
    const QString up = QStringLiteral("chart.getStyles().candle.bar.upColor");
    const QString type = QStringLiteral("chart.getStyles().candle.type");

    fluent::setTheme(fluent::Theme::Dark);
    QTRY_COMPARE(js(grid).toString(), QStringLiteral("#292929"));
    QCOMPARE(js(up).toString(), QStringLiteral("#F92855"));
    fluent::setTheme(fluent::Theme::Light);
    QTRY_VERIFY(js(grid).toString() != QStringLiteral("#292929"));
    QCOMPARE(js(up).toString(), QStringLiteral("#F92855"));

    m_chart->sc()->slot(QStringLiteral("change_k"), QStringLiteral("area"));
    QCOMPARE(js(type).toString(), QStringLiteral("area"));
    m_chart->sc()->slot(QStringLiteral("change_k"), QStringLiteral("'); chart.clearData(); ('"));
    m_chart->sc()->slot(QStringLiteral("other"), QStringLiteral("ohlc"));
    QCOMPARE(js(type).toString(), QStringLiteral("area"));
    QCOMPARE(bar_count(), 300);
    // The candle type stays across an instrument change.
    open(kFuture);
    QTRY_COMPARE(bar_count(), 150);
    QCOMPARE(js(type).toString(), QStringLiteral("area"));
    m_chart->sc()->slot(QStringLiteral("change_k"), QStringLiteral("candle_solid"));
    QCOMPARE(js(type).toString(), QStringLiteral("candle_solid"));
}

void TestChartInterface::tooltip_shows_names_as_text_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prion");
    QTest::addColumn<QString>("period");
    QTest::newRow("quotes, backslash and a script tag")
        << QStringLiteral("A'B\"C\\D</script>") << QStringLiteral("D1") << QStringLiteral("日K线");
    QTest::newRow("a period without a name shows its code")
        << QStringLiteral("螺纹钢") << QStringLiteral("X7") << QStringLiteral("X7");
}

void TestChartInterface::tooltip_shows_names_as_text()
{
    QFETCH(QString, name);
    QFETCH(QString, prion);
    QFETCH(QString, period);
    open(Instrument{kStock.code, name, kStock.market}, prion);
    QTRY_COMPARE(bar_count(), 300);
    const QVariantList rows = js(QStringLiteral("chart.getStyles().candle.tooltip.custom")).toList();
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("：") + name);
    QCOMPARE(rows[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("：") + kStock.code);
    QCOMPARE(rows[2].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("：") + period);
    QCOMPARE(rows[3].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("time"));
}

void TestChartInterface::visible_range_reaches_the_bus()
{
    open(kStock);
    QTRY_COMPARE(bar_count(), 300);
    QSignalSpy range(&m_chart_env->bus, &SignalBus::sendRangeSignal);
    js(QStringLiteral("getRange()"));
    QTRY_COMPARE(range.count(), 1);
    const qint64 first = range.first().at(0).toString().toLongLong();
    const qint64 last = range.first().at(1).toString().toLongLong();
    QCOMPARE(last, midnight(QDate(2024, 3, 14)));
    QVERIFY(first > midnight(QDate(2024, 3, 14).addDays(-299)) && first < last);
}

void TestChartInterface::scroll_to_an_unreachable_time_ends()
{
    const QString running = QStringLiteral("Object.keys(chartState.scrolls).length");
    // A time inside the loaded bars takes one step, on a series that still has older bars.
    m_older[kStock.code] = {daily_bars(7.0, 50, QDate(2024, 3, 14).addDays(-300))};
    open(kStock);
    QTRY_COMPARE(bar_count(), 300);
    QTRY_VERIFY(!loading_shown());
    QCOMPARE(js(QStringLiteral("chartState.noMoreHistory")).toBool(), false);
    m_peer.clear_frames();
    const qint64 inside = midnight(QDate(2024, 1, 2));
    // The steps are counted, so the check waits for the scroll to end, not for a time.
    js(QStringLiteral("(function () { if (!window.stepsCounted) { var step = scrollUntilEnd; scrollUntilEnd ="
                      " function (t, id) { window.scrollSteps++; return step(t, id); }; window.stepsCounted = true; }"
                      " window.scrollSteps = 0; })()"));
    js(QStringLiteral("scrollToTime(%1)").arg(inside));
    QTRY_VERIFY(js(QStringLiteral("window.scrollSteps")).toInt() >= 1 && js(running).toInt() == 0);
    QCOMPARE(js(QStringLiteral("window.scrollSteps")).toInt(), 1);
    QCOMPARE(history_requests().size(), 0);
    QVERIFY(js(QStringLiteral("(function () { var r = chart.getVisibleRange(), l = chart.getDataList();"
                              " return l[r.from].timestamp <= %1 && l[r.to - 1].timestamp >= %1; })()")
                   .arg(inside))
                .toBool());

    // A time before every bar the feed has: the chart scrolls to its left edge, takes the
    // older bars there are, learns that there are no more, and stops.
    js(QStringLiteral("scrollToTime(%1)").arg(midnight(QDate(2000, 1, 3))));
    QTRY_COMPARE(history_requests().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(js(running).toInt(), 0, 10000);
    QCOMPARE(bar_count(), 350);
    QCOMPARE(history_requests().size(), 2);
    QVERIFY(js(QStringLiteral("chartState.noMoreHistory")).toBool());
    // Back to recent bars for the picture that follows.
    js(QStringLiteral("scrollToTime(%1)").arg(inside));
    QTRY_COMPARE(js(running).toInt(), 0);
}

void TestChartInterface::screenshot()
{
    m_latest[kDemo.code] = testsupport::demo_bars(kDemo.code, QStringLiteral("D1"),
                                                   QDateTime(QDate(2024, 3, 15), QTime(0, 0)).toMSecsSinceEpoch(), 300);
    open(kDemo);
    QTRY_COMPARE(bar_count(), 300);
    QTRY_VERIFY(!loading_shown());
    QTest::qWait(800); // the page paints on its next frames

    const QImage image = m_window->grab().toImage();
    QVERIFY(image.save(QStringLiteral(VORN_CHART_SCREENSHOT)));
    // The picture holds the page's drawing: rising (red) and falling (green) candles.
    int red = 0;
    int green = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p) > 220 && qGreen(p) < 80 && qBlue(p) > 60 && qBlue(p) < 110;
            green += qRed(p) < 70 && qGreen(p) > 170 && qBlue(p) > 120 && qBlue(p) < 160;
        }
    }
    QVERIFY2(red > 200 && green > 200, qPrintable(QStringLiteral("red %1, green %2").arg(red).arg(green)));
}

void TestChartInterface::cleanupTestCase()
{
    m_splash.reset();
    m_window.reset();
    m_chart_env.reset();
}

int main(int argc, char **argv)
{
    // The web engine shares OpenGL contexts with the widgets: set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestChartInterface test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chart_interface.moc"
