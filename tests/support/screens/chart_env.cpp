/*
 * Sets up a chart with its shared objects in a test process and feeds it invented market data.
 * ChartEnv opens the database and installs the objects the chart works with, and
 * ChartHarnessWindow shows the chart itself. DemoFeed answers the chart's history requests through
 * a FeedPeer and sends ticks on a timer for one subscribed symbol. Bars and ticks both come from
 * demo_price, a pure function of symbol and time, so history requested in separate pages joins up
 * and live prices follow the same curve.
 */
#include "support/screens/chart_env.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <QDateTime>
#include <QJsonArray>
#include <QPainter>
#include <QTest>
#include <QWebEnginePage>
#include <QVBoxLayout>

#include "chart/chart_interface.h"
#include "settings/theme.h"
#include "support/feed_peer.h"

namespace testsupport {

// Makes the asynchronous call blocking: qWaitFor keeps the event loop running so the callback can
// arrive. After a timeout the result is an invalid QVariant.
QVariant run_script(QWebEnginePage *page, const QString &script, int timeout_ms)
{
    // Shared with the callback, which may outlive this call when the page hangs.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [result](const QVariant &v) { *result = {true, v}; });
    if (!QTest::qWaitFor([&] { return result->first; }, timeout_ms))
        qWarning("script timed out: %s", qPrintable(script));
    return result->second;
}

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kDay = 24 * 60 * kMinute;

// Scrambles the bits so that neighbouring bar times give unrelated noise. The arithmetic must stay
// unsigned, since it relies on wrapping.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A number in [-1, 1) fixed by the instrument, the bar and a salt.
double noise(const QString &symbol, qint64 ms, int salt)
{
    // The salt sits in the top bits, giving each use within one bar its own draw.
    const quint64 h = mix(quint64(qHash(symbol)) ^ mix(quint64(ms)) ^ (quint64(salt) << 56));
    // The shift leaves 53 bits, which a double holds exactly; dividing by 2^52 gives [0, 2), and
    // subtracting 1 centres it on zero.
    return double(h >> 11) / double(1ULL << 52) - 1.0;
}

// Intraday codes only: "H4" gives 240, "M15" gives 15, and a missing or non-positive number gives
// 1. Callers handle D1, W1 and N1 first.
qint64 step_minutes(const QString &prion)
{
    bool ok = false;
    const int n = prion.mid(1).toInt(&ok);
    if (!ok || n <= 0)
        return 1;
    return prion.startsWith(QLatin1Char('H')) ? n * 60 : n;
}

} // namespace

ChartEnv::ChartEnv(const QString &data_dir, const QString &feed_url, const QString &user)
    : db(data_dir)
    , ws(feed_url)
{
    db.init_db(user);
    m_shared.install(settings);
    m_shared.install(db, [](DBMain &d) { d.stop_db(); });
    m_shared.install(symbol);
    m_shared.install(bus);
    m_shared.install(ws, [](WSMain &w) {
        w.stop();
        w.wait(2000);
    });
    ws.set_reconnect_interval(500);
    ws.init_ws(user);
}

ChartEnv::~ChartEnv() = default;

void ChartEnv::add_watch(const QString &code, const QString &name, const QString &market)
{
    // Without a current user the row is stored under an empty user name.
    db.insert_select({{QVariant(), db.username().value_or(QString()), code, name, market, QVariant()}});
}

ChartHarnessWindow::ChartHarnessWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("chart_harness"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_chart = new ChartInterface(this);
    layout->addWidget(m_chart);
}

void ChartHarnessWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
}

// Start of the bar that contains ms. Days, weeks and months follow the local calendar, while
// intraday bars are aligned to the epoch.
qint64 bar_floor(qint64 ms, const QString &prion)
{
    if (prion == QLatin1String("D1") || prion == QLatin1String("W1") || prion == QLatin1String("N1")) {
        QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
        if (prion == QLatin1String("W1"))
            date = date.addDays(1 - date.dayOfWeek());
        else if (prion == QLatin1String("N1"))
            date = QDate(date.year(), date.month(), 1);
        return date.startOfDay().toMSecsSinceEpoch();
    }
    const qint64 step = step_minutes(prion) * kMinute;
    // The second modulo keeps the remainder non-negative before 1970: with one-minute bars, -1
    // floors to -60000, not to 0.
    return ms - ((ms % step) + step) % step;
}

// Steps by calendar units for D1, W1 and N1, because days and months vary in length. A negative
// count steps forward, which demo_bars uses to find the next bar.
qint64 bars_before(qint64 start_ms, const QString &prion, int count)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(start_ms);
    if (prion == QLatin1String("D1"))
        return start.addDays(-count).toMSecsSinceEpoch();
    if (prion == QLatin1String("W1"))
        return start.addDays(-7LL * count).toMSecsSinceEpoch();
    if (prion == QLatin1String("N1"))
        return start.addMonths(-count).toMSecsSinceEpoch();
    return start_ms - count * step_minutes(prion) * kMinute;
}

double demo_price(const QString &symbol, qint64 ms)
{
    static const double bases[] = {12.5, 38.2, 3650.0, 1.085};
    const double base = bases[qHash(symbol) % 4];
    const double phase = double(qHash(symbol) % 1000) / 100.0;
    const double days = double(ms) / double(kDay);
    const double hours = double(ms) / 3.6e6;
    // The swings add up to at most 26.1% of the base, so the price stays positive: a base of 12.5
    // moves between about 9.24 and 15.76.
    return base
        * (1.0 + 0.16 * std::sin(days / 61.0 + phase) + 0.07 * std::sin(days / 13.0 + 2.0 * phase)
           + 0.025 * std::sin(days / 2.7 + phase) + 0.006 * std::sin(hours / 1.9 + phase));
}

QList<QJsonObject> demo_bars(const QString &symbol, const QString &prion, qint64 end_ms, int count)
{
    QList<QJsonObject> bars;
    bars.reserve(count);
    // end_ms is exclusive: when it is exactly a bar's start, the last bar returned is the one
    // before, so an older page does not repeat that bar.
    const qint64 last_start = bar_floor(end_ms - 1, prion);
    qint64 start = bars_before(last_start, prion, count - 1);
    for (int i = 0; i < count; ++i) {
        const qint64 next = bars_before(start, prion, -1);
        const double span = std::sqrt(std::max<double>(double(next - start) / double(kDay), 1.0 / 1440.0));
        // Noise grows with the square root of the bar's length in days, capped at 4: 1.2% of the
        // price for D1, at most 4.8% for N1.
        const double amplitude = demo_price(symbol, start) * 0.012 * std::min(span, 4.0);
        const double open = demo_price(symbol, start) + amplitude * noise(symbol, start, 1);
        const double close = demo_price(symbol, next) + amplitude * noise(symbol, start, 2);
        // Measured outward from open and close, so high and low always enclose both.
        const double high = std::max(open, close) + amplitude * std::fabs(noise(symbol, start, 3));
        const double low = std::min(open, close) - amplitude * std::fabs(noise(symbol, start, 4));
        const double volume = std::round(1000.0 + 900.0 * noise(symbol, start, 5));
        const auto round_to = [](double v) { return std::round(v * 1000.0) / 1000.0; };
        bars.append(testsupport::FeedPeer::bar(start, round_to(open), round_to(high), round_to(low), round_to(close),
                                               volume));
        start = next;
    }
    return bars;
}

DemoFeed::DemoFeed(testsupport::FeedPeer &peer, int tick_ms, QObject *parent)
    : QObject(parent)
    , m_peer(peer)
{
    m_peer.set_responder([this](const QJsonObject &frame) {
        if (m_history_delay_ms > 0 && frame.value(QLatin1String("action")).toString() == QLatin1String("kline.sync"))
            QTimer::singleShot(m_history_delay_ms, this, [this, frame] { answer(frame); });
        else
            answer(frame);
    });
    connect(&m_tick_timer, &QTimer::timeout, this, &DemoFeed::send_tick);
    m_tick_timer.start(tick_ms);
}

void DemoFeed::answer(const QJsonObject &frame)
{
    const QString action = frame.value(QLatin1String("action")).toString();
    const QJsonObject params = frame.value(QLatin1String("params")).toObject();
    const QString symbol = params.value(QLatin1String("symbol")).toString();
    if (action == QLatin1String("tick.subscribe")) {
        m_symbol = symbol;
    } else if (action == QLatin1String("tick.unsubscribe")) {
        // An unsubscribe for an earlier symbol is ignored, so subscribing to B and then leaving A
        // keeps B's ticks running.
        if (symbol == m_symbol)
            m_symbol.clear();
    } else if (action == QLatin1String("kline.sync")) {
        const QString prion = params.value(QLatin1String("timeframe")).toString();
        const qint64 from = params.value(QLatin1String("from_time")).toInteger();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QList<QJsonObject> bars =
            from > 0 ? demo_bars(symbol, prion, from, 200) : demo_bars(symbol, prion, now + 1, 300);
        m_peer.send_result(frame.value(QLatin1String("req_id")).toString(), testsupport::FeedPeer::bars_payload(bars));
    }
}

void DemoFeed::send_tick()
{
    if (m_symbol.isEmpty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const double price = std::round(demo_price(m_symbol, now) * 1000.0) / 1000.0;
    m_peer.send_update(QStringLiteral("tick:") + m_symbol,
                       QJsonObject{{QStringLiteral("symbol"), m_symbol},
                                   {QStringLiteral("last"), price},
                                   {QStringLiteral("bid"), price},
                                   {QStringLiteral("ask"), price},
                                   {QStringLiteral("ts_local_ms"), now}});
}

} // namespace testsupport
