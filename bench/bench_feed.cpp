// Feed figures: reading a 100-row quote batch and a 1,000-bar history answer, the delay
// from a tick frame leaving the peer to realDataSignal on the main thread at 1,000 frames
// per second, and memory over 2,000 reconnect cycles.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include "feed/feed_protocol.h"
#include "feed/ws_main.h"
#include "figure.h"
#include "support/feed_peer.h"

namespace {

using bench::Clock;
using testsupport::FeedPeer;

// Builds one synthetic batch in which row i differs from its neighbours: the code is 600000 + i,
// and the price climbs by 0.37 a row, from 10.0 to 46.63 at row 99. The modulo terms give the two
// change fields falling, zero and rising values, 0.12 * (i % 7 - 3) running from -0.36 to 0.36.
QString quotes_frame(int rows)
{
    QJsonArray list;
    for (int i = 0; i < rows; ++i) {
        const double price = 10.0 + i * 0.37;
        list.append(QJsonObject{
            {QStringLiteral("代码"), QStringLiteral("%1").arg(600000 + i)},
            {QStringLiteral("品种"), QStringLiteral("品种%1").arg(i)},
            {QStringLiteral("最新价"), price},
            {QStringLiteral("涨跌"), 0.12 * (i % 7 - 3)},
            {QStringLiteral("涨幅"), 0.8 * (i % 5 - 2)},
            {QStringLiteral("成交量"), qint64(1000000 + 731 * i)},
            {QStringLiteral("成交额"), 1.5e8 + 1e5 * i},
            {QStringLiteral("总市值"), 2.1e10 + 3e7 * i},
            {QStringLiteral("最高"), price * 1.02},
            {QStringLiteral("最低"), price * 0.98},
            {QStringLiteral("开盘"), price * 0.99},
            {QStringLiteral("昨收"), price * 1.01},
        });
    }
    return FeedPeer::update_frame(QStringLiteral("symbols_list:stock"), list);
}

// Bars lie 60,000 ms apart, so bar 999 of 1,000 is stamped 1700059940000. The base price o climbs
// by 1.5 a bar to 3573.5 and drops back to 3500.0 every 50 bars, which keeps prices in a narrow
// band however many bars are asked for.
QString bars_frame(int bars)
{
    QList<QJsonObject> list;
    const qint64 start = 1700000000000;
    for (int i = 0; i < bars; ++i) {
        const double o = 3500.0 + (i % 50) * 1.5;
        list.append(FeedPeer::bar(start + i * 60000LL, o, o + 4.5, o - 3.0, o + 1.25, 1200 + i));
    }
    return FeedPeer::result_frame(QStringLiteral("kline-1700000000000-1"), FeedPeer::bars_payload(list));
}

void quotes_100_rows_parse(benchmark::State &state)
{
    // Built once outside the timed loop, so that only parsing, and freeing the parsed frame, is
    // measured.
    const QString frame = quotes_frame(100);
    for (auto _ : state) {
        feed::ServerFrame f = feed::parse_frame(frame);
        // Keeps the compiler from discarding a parse whose result nobody reads.
        benchmark::DoNotOptimize(f.quotes);
    }
}
BENCHMARK(quotes_100_rows_parse)->Unit(benchmark::kMicrosecond);

void kline_1000_bars_parse(benchmark::State &state)
{
    const QString frame = bars_frame(1000);
    for (auto _ : state) {
        feed::ServerFrame f = feed::parse_frame(frame);
        benchmark::DoNotOptimize(f.bars.data());
    }
}
BENCHMARK(kline_1000_bars_parse)->Unit(benchmark::kMillisecond);

// Runs the event loop until `done` is signalled or the time is up. QTest::qWaitFor would
// sleep 10 ms between rounds and so measure its own naps.
template <typename Sender, typename Signal>
void run_until(const Sender *sender, Signal signal, const std::function<bool()> &done, int timeout_ms)
{
    // The condition may already hold, and a signal emitted earlier does not come again; without
    // this check the loop would then sit until the timeout.
    if (done())
        return;
    QEventLoop loop;
    // The condition is looked at only when the signal arrives. A caller whose own slot updates
    // what `done` reads must connect that slot first, since Qt calls slots in the order of
    // connection; otherwise the last update would be missed.
    const QMetaObject::Connection c = QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    // With the loop as receiver, a timeout still pending on return has no effect. Nothing tells
    // the caller that time ran out, so callers test their count again.
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
}

// The feed started against the peer, connected (a raw text has gone through).
bool start_feed(WSMain &ws, FeedPeer &peer)
{
    ws.init_ws(QStringLiteral("13800000000"));
    // The predicate sends one more ping on each round until the peer has recorded one, so several
    // may go out before this returns true.
    return QTest::qWaitFor(
        [&] {
            if (peer.frames().contains(QStringLiteral("ping")))
                return true;
            ws.send_message(QStringLiteral("ping"));
            return false;
        },
        10000);
}

// Each frame carries its sequence number in the ask field, which leads the receiving slot back to
// the send time in `sent`. Returns -1 when the feed did not start or no tick arrived.
double tick_latency_p99_us()
{
    constexpr int kFrames = 10000;
    FeedPeer peer;
    WSMain ws(peer.url().toString());
    if (!start_feed(ws, peer))
        return -1;

    std::vector<Clock::time_point> sent(kFrames);
    std::vector<double> latency_us;
    latency_us.reserve(kFrames);
    QObject::connect(&ws, &WSMain::realDataSignal, &ws, [&](const TickQuote &tick) {
        // A value that is not an integer becomes -1 and is skipped, as is a number outside `sent`.
        const int seq = tick.ask.toInt(-1);
        if (seq >= 0 && seq < kFrames)
            latency_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent[size_t(seq)]).count());
    });

    int next = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1); // 1,000 frames per second
    QObject::connect(&pace, &QTimer::timeout, &peer, [&] {
        if (next >= kFrames) {
            pace.stop();
            return;
        }
        const QString frame = FeedPeer::update_frame(
            QStringLiteral("tick:SHFE.rb2410"),
            QJsonObject{{QStringLiteral("ask"), next}, {QStringLiteral("bid"), 3520.0}, {QStringLiteral("last"), 3521.0},
                        {QStringLiteral("symbol"), QStringLiteral("rb2410")},
                        {QStringLiteral("ts_local_ms"), qint64(1700000000000) + next}});
        // Stamped after the frame is built and before it is sent: building the JSON is left out of
        // the delay, the send call is included.
        sent[size_t(next)] = Clock::now();
        peer.send_text(frame);
        ++next;
    });
    pace.start();
    // At one frame per millisecond the sending takes about 10 s, which leaves some 50 s for late
    // ticks.
    run_until(&ws, &WSMain::realDataSignal, [&] { return int(latency_us.size()) >= kFrames; }, 60000);
    if (int(latency_us.size()) < kFrames)
        std::fprintf(stderr, "only %zu of %d ticks arrived\n", latency_us.size(), kFrames);
    if (latency_us.empty())
        return -1;
    std::sort(latency_us.begin(), latency_us.end());
    // The index is truncated: with 10,000 samples 9999 * 0.99 = 9899.01 picks element 9899, and a
    // single sample picks element 0.
    return latency_us[size_t(double(latency_us.size() - 1) * 0.99)];
}

// Resident memory in kB, cut from the VmRSS line by dropping the label and the unit; 0 when the
// file or the line cannot be read.
long rss_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

double reconnect_soak_rss_growth_kb()
{
    constexpr int kWarmup = 200;
    constexpr int kCycles = 2000;
    FeedPeer peer;
    WSMain ws(peer.url().toString());
    ws.set_reconnect_interval(1);
    if (!start_feed(ws, peer))
        return -1;
    // Something to restore and one unanswered request to send again on every connect.
    ws.send_message(QStringLiteral("{\"type\": 1, \"data\": {\"market\": \"stock\", \"symbol\": \"600000,600004,000001\"}}"));
    ws.send_message(QStringLiteral("{\"type\": 2, \"data\": {\"market\": \"future\", \"symbol\": \"rb2410\"}}"));
    ws.send_message(QStringLiteral("{\"type\": 3, \"data\": {\"market\": \"future\", \"symbol\": \"rb2410\", \"period\": \"D1\"}}"));
    // Lets the event loop run so that the three messages can go out before the connections are
    // cut.
    QTest::qWait(50);

    // Every cycle logs two lines and prints two notices; keep them off the figures.
    auto quiet = std::make_unique<bench::Quiet>();

    peer.set_closing_new(true);
    peer.close_connections();
    // Cycles are counted from here, leaving out the connection made by start_feed. With a base of
    // 1, warm-up ends at 201 accepted connections and the soak at 2,201.
    const int base = peer.accepted_count();
    run_until(&peer, &FeedPeer::clientConnected, [&] { return peer.accepted_count() >= base + kWarmup; }, 60000);
    peer.clear_frames(); // the peer's own record is not the client's memory
    const long before = rss_kb();
    run_until(&peer, &FeedPeer::clientConnected,
              [&] { return peer.accepted_count() >= base + kWarmup + kCycles; }, 120000);
    QTest::qWait(50);
    // The record is emptied before this reading as it was before the first, so the two compare
    // like with like.
    peer.clear_frames();
    const long after = rss_kb();
    const int cycles = peer.accepted_count() - base - kWarmup;

    // Output is restored before the shortfall message, which would otherwise be silenced too.
    quiet.reset();
    if (cycles < kCycles)
        std::fprintf(stderr, "only %d reconnect cycles\n", cycles);
    return double(after - before);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::FigureReporter &reporter = bench::run_all(argc, argv);

    const double p99 = tick_latency_p99_us();
    const double growth = reconnect_soak_rss_growth_kb();

    bench::figure("tick_frame_to_signal_p99_us", p99, "us");
    // The name must match the registered benchmark function. Seconds are scaled to the unit
    // printed: 0.00025 s becomes 250 us.
    bench::figure("quotes_100_rows_parse_us", reporter.seconds("quotes_100_rows_parse") * 1e6, "us");
    bench::figure("kline_1000_bars_parse_ms", reporter.seconds("kline_1000_bars_parse") * 1e3, "ms");
    bench::figure("reconnect_soak_rss_growth_kb", growth, "kb");
    return 0;
}
