// Chart figures, with a real web view (so a display is needed: without one the program runs
// itself again under xvfb-run):
//   history_10000_frame_to_script_ms  a 10,000-bar "result" frame, as the feed reads it on the
//                                     GUI thread, until the card has built and handed over
//                                     its page call
//   history_10000_drawn_ms            from that call until the page has painted the bars
//   tick_to_page_call_p99_us          a tick on realDataSignal until its page call is issued
//                                     (5,000 ticks, 99th percentile)
//   overlays_500_restore_ms           an instrument with 500 stored drawings: from the page
//                                     call that draws its history until the page has
//                                     re-created all 500 (host and page clocks in ms)
//   overlays_500_painted_ms           the same until the answer to a script handed over after
//                                     them, which the page runs after painting the drawings
//   overlays_500_frame_ms             a frame of the chart scrolling with those drawings in
//                                     view (median interval between animation frames)
//   overlays_none_frame_ms            the same chart scrolling with the drawings taken off
//   chart_switch_rtt40_ms             with the feed behind a slow-link relay of 40 ms round
//                                     trip: a chartSignal to another instrument until its
//                                     history batch (kSwitchBars bars) is painted
//   chart_switch_vs_limit             that, against one round trip plus the time a bare
//                                     klinecharts page takes to draw the same bars, same run
//   chart_pss_total_mb                proportional set size of the whole process tree (the
//                                     web engine's helper processes included) showing the
//                                     chart with 10,000 bars
//   chart_pss_vs_bare_page            that, against a bare klinecharts page with the same
//                                     bars in a plain QWebEngineView, in the same run
// The two memory figures come from two child processes of this program, one per page, so
// neither page's memory stays in the other's figure; both are measured at the same moment.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "chart/chart_interface.h"
#include "chart/frameless_web_engine_view.h"
#include "chart/page_call.h"
#include "chart/style_control.h"
#include "core/signal_bus.h"
#include "feed/feed_protocol.h"
#include "feed/ws_main.h"
#include "figure.h"
#include "gui.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "support/feed_peer.h"
#include "support/slow_link_relay.h"
#include "support/screens/chart_env.h"

namespace {

using bench::Clock;
using testsupport::FeedPeer;

constexpr int kBars = 10000;
constexpr int kTicks = 5000;
constexpr int kSwitchBars = 2000;
constexpr int kSwitchRoundTripMs = 40;
constexpr qint64 kStep = 5 * 60 * 1000; // five-minute bars
const QString kPrion = QStringLiteral("M5");

using bench::median;
using bench::ms_between;

qint64 first_bar_ms()
{
    return QDateTime(QDate(2024, 1, 2), QTime(9, 0)).toMSecsSinceEpoch();
}

// The same 10,000 bars for both pages.
QList<QJsonObject> bench_bars()
{
    QList<QJsonObject> bars;
    bars.reserve(kBars);
    double price = 3500.0;
    for (int i = 0; i < kBars; ++i) {
        const double open = price;
        price += ((i * 7919) % 13 - 6) * 0.5;
        const double close = price;
        bars.append(FeedPeer::bar(first_bar_ms() + i * kStep, open, std::max(open, close) + 2.5,
                                  std::min(open, close) - 2.0, close, 1200 + i % 300));
    }
    return bars;
}

// The page reports a frame painted after everything handed to it so far: the bench asks
// for the next animation frame, in which the chart library paints, and the page's title
// changes once that frame has run.
void ask_for_paint_report(QWebEnginePage *page, int n)
{
    page->runJavaScript(QStringLiteral("requestAnimationFrame(function () { document.title = 'drawn-%1'; });").arg(n));
}

// Waits in an event loop, not by polling: a poll sleeps between its looks, and the frames,
// socket data and queued calls that arrive meanwhile would wait for it too.
bool wait_for_title(QWebEnginePage *page, const QString &title, int timeout_ms = 30000)
{
    if (page->title() == title)
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(page, &QWebEnginePage::titleChanged, &loop, [&](const QString &now) {
        if (now == title)
            loop.quit();
    });
    limit.start(timeout_ms);
    loop.exec();
    return page->title() == title;
}

// The shared objects the chart card reaches, for one user and a loopback feed (behind a
// slow-link relay when a round trip is given).
struct ChartWorld
{
    QTemporaryDir dir;
    FeedPeer peer;
    std::unique_ptr<testsupport::SlowLinkRelay> relay;
    testsupport::ChartEnv env;
    QWidget window;
    ChartInterface *chart = nullptr;
    bool ready = false;

    explicit ChartWorld(int round_trip_ms = 0)
        : relay(round_trip_ms > 0 ? std::make_unique<testsupport::SlowLinkRelay>(peer.port(), round_trip_ms) : nullptr)
        , env(dir.path(),
              relay ? QStringLiteral("ws://127.0.0.1:%1/ws").arg(relay->port()) : peer.url().toString(),
              QStringLiteral("bench"))
    {
        peer.wait_for_connection();
        auto *layout = new QVBoxLayout(&window);
        chart = new ChartInterface(&window);
        layout->addWidget(chart);
        window.resize(1200, 720);
        window.show();
        ready = QTest::qWaitForWindowExposed(&window)
            && QTest::qWaitFor([&] { return chart->is_page_loaded(); }, 60000);
    }

    ~ChartWorld() { delete chart; }

    QWebEnginePage *page() const { return chart->webView()->page(); }
};

// Proportional set size of a process and all its descendants, in kB.
double tree_pss_kb(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : pids) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces, so read after its last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    double total = 0;
    QList<qint64> todo{root};
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeLast();
        todo += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:")) {
                total += line.mid(4).trimmed().split(' ').value(0).toDouble();
                break;
            }
        }
    }
    return total;
}

// A child that shows its page: settles, says "ready", waits for the parent's word and
// then prints its tree's PSS, so that both children are measured at the same moment
// (pages shared with other processes are split among them as they run at that moment).
int report_pss_when_asked()
{
    QTest::qWait(1500);
    // Memory the allocator keeps for reuse after the bars were handed over is not held by
    // either page: both children give it back before they are measured.
    malloc_trim(0);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 1;
    std::printf("pss_kb %.0f\n", tree_pss_kb(getpid()));
    std::fflush(stdout);
    return 0;
}

// Child process: the chart card showing 10,000 bars; prints its tree's PSS.
int pss_chart()
{
    ChartWorld world;
    if (!world.ready)
        return 1;
    QObject::connect(world.chart, &ChartInterface::pageCallSignal, world.chart, [&](const QString &script) {
        if (script.startsWith(QLatin1String("applyHistory(")))
            ask_for_paint_report(world.page(), 1);
    });
    // The card asks for the history; the batch reaches it as the feed hands it over.
    world.peer.set_responder([](const QJsonObject &) {});
    world.env.symbol.set_chart_symbol(QStringLiteral("rb2405"), QStringLiteral("螺纹钢"), kPrion, QStringLiteral("stock"));
    if (!QTest::qWaitFor([&] { return world.env.ws.pending_requests() > 0; }, 10000))
        return 1;
    {
        const feed::ServerFrame read = feed::parse_frame(
            FeedPeer::result_frame(QStringLiteral("kline-1-1"), FeedPeer::bars_payload(bench_bars())));
        emit world.env.ws.newDataSignal(KlineAnswer{read.bars, read.retry});
    }
    if (!wait_for_title(world.page(), QStringLiteral("drawn-1")))
        return 1;
    return report_pss_when_asked();
}

// The bars as the chart library takes them.
QJsonArray library_bars(const QList<QJsonObject> &list)
{
    QJsonArray bars;
    for (const QJsonObject &bar : list) {
        bars.append(QJsonObject{{QStringLiteral("timestamp"), bar.value(QLatin1String("t_local_ms"))},
                                {QStringLiteral("open"), bar.value(QLatin1String("o"))},
                                {QStringLiteral("high"), bar.value(QLatin1String("h"))},
                                {QStringLiteral("low"), bar.value(QLatin1String("l"))},
                                {QStringLiteral("close"), bar.value(QLatin1String("c"))},
                                {QStringLiteral("volume"), bar.value(QLatin1String("v"))}});
    }
    return bars;
}

// A bare klinecharts page in a plain QWebEngineView. The library reaches the page the way
// the chart page gets its scripts.
struct BarePage
{
    QWebEngineView view;
    bool ready = false;

    BarePage()
    {
        QFile library(QStringLiteral(":/chart/page/klinecharts.min.js"));
        if (!library.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_chart: no chart library in the resources\n");
            return;
        }
        view.resize(1176, 696);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) {
            std::fprintf(stderr, "bench_chart: the bare page's window was not shown\n");
            return;
        }
        QWebEngineScript script;
        script.setName(QStringLiteral("klinecharts"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setSourceCode(QString::fromUtf8(library.readAll()));
        view.page()->scripts().insert(script);
        bool loaded = false;
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&] { loaded = true; });
        view.setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">"
                                    "<div id=\"chart\" style=\"height:100vh\"></div>"
                                    "<script>var chart = klinecharts.init('chart');</script></body></html>"),
                     QUrl());
        ready = QTest::qWaitFor([&] { return loaded; }, 60000);
    }

    // Hands the bars over and waits until a frame after them has been painted.
    bool draw(const QJsonArray &bars, int n)
    {
        view.page()->runJavaScript(QStringLiteral("chart.applyNewData(")
                                   + QString::fromUtf8(QJsonDocument(bars).toJson(QJsonDocument::Compact))
                                   + QStringLiteral(");"));
        ask_for_paint_report(view.page(), n);
        return wait_for_title(view.page(), QStringLiteral("drawn-%1").arg(n));
    }
};

// Child process: the bare page with the same bars; prints its tree's PSS.
int pss_bare()
{
    BarePage page;
    if (!page.ready || !page.draw(library_bars(bench_bars()), 1))
        return 1;
    return report_pss_when_asked();
}

// The PSS of the chart child and of the bare child, measured at the same moment.
std::optional<std::pair<double, double>> children_pss_kb()
{
    struct Child
    {
        QProcess process;
        QByteArray output;
    };
    Child children[2];
    const char *modes[2] = {"--pss=chart", "--pss=bare"};
    for (int i = 0; i < 2; ++i) {
        Child &child = children[i];
        child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&child.process, &QProcess::readyReadStandardOutput, &child.process,
                         [&child] { child.output += child.process.readAllStandardOutput(); });
        child.process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(modes[i])});
    }
    const auto all_said = [&](const char *word) {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(std::begin(children), std::end(children),
                                   [&](const Child &c) { return c.output.contains(word); })
                    || std::any_of(std::begin(children), std::end(children),
                                   [](const Child &c) { return c.process.state() == QProcess::NotRunning; });
            },
            120000);
    };
    const auto pss = [](const Child &child) -> std::optional<double> {
        for (const QByteArray &line : child.output.split('\n'))
            if (line.startsWith("pss_kb "))
                return line.mid(7).toDouble();
        return std::nullopt;
    };
    std::optional<std::pair<double, double>> result;
    if (all_said("ready")) {
        for (Child &child : children)
            child.process.write("go\n");
        if (all_said("pss_kb ") && pss(children[0]) && pss(children[1]))
            result = std::pair{*pss(children[0]), *pss(children[1])};
    }
    for (int i = 0; i < 2; ++i) {
        Child &child = children[i];
        child.process.closeWriteChannel();
        if (!child.process.waitForFinished(10000))
            child.process.kill();
        if (!pss(child))
            std::fprintf(stderr, "bench_chart: the %s child gave no figure (%s, exit %d): %s\n", modes[i],
                         child.process.exitStatus() == QProcess::CrashExit ? "crashed" : "ended",
                         child.process.exitCode(), child.output.constData());
    }
    return result;
}

// Switching the chart to another instrument with the feed behind a slow link: from the
// chartSignal until the page has painted the new instrument's history, against one round
// trip plus the bare page's drawing of the same bars, in turns in the same run.
void switch_figures()
{
    ChartWorld world(kSwitchRoundTripMs);
    if (!world.ready) {
        std::fprintf(stderr, "bench_chart: the chart behind the slow link did not load\n");
        return;
    }
    QList<QJsonObject> bars = bench_bars();
    bars = bars.mid(bars.size() - kSwitchBars);
    // The answer's text is made once: the peer runs on this thread, and what a server spends
    // on its answers is not the client's.
    const QString slot = QStringLiteral("req-id-slot");
    const QString answer = FeedPeer::result_frame(slot, FeedPeer::bars_payload(bars));
    const qsizetype slot_at = answer.lastIndexOf(slot);
    Clock::time_point asked{};
    Clock::time_point handed{};
    std::vector<double> to_ask;
    std::vector<double> to_hand;
    std::vector<double> to_paint;
    world.peer.set_responder([&](const QJsonObject &action) {
        if (action.value(QLatin1String("action")).toString() == QLatin1String("kline.sync")) {
            asked = Clock::now();
            QString text = answer;
            world.peer.send_text(text.replace(slot_at, slot.size(), action.value(QLatin1String("req_id")).toString()));
        }
    });
    Clock::time_point read_at{};
    std::vector<double> to_read;
    std::vector<double> in_signal;
    QObject::connect(&world.env.ws, &WSMain::newDataSignal, world.chart, [&] { read_at = Clock::now(); },
                     Qt::DirectConnection);
    int round = 0;
    QObject::connect(world.chart, &ChartInterface::pageCallSignal, world.chart, [&](const QString &script) {
        if (script.startsWith(QLatin1String("applyHistory("))) {
            handed = Clock::now();
            ask_for_paint_report(world.page(), round);
        }
    });
    BarePage bare;
    if (!bare.ready) {
        std::fprintf(stderr, "bench_chart: the bare page did not load\n");
        return;
    }
    const QJsonArray bare_bars = library_bars(bars);

    std::vector<double> switches;
    std::vector<double> bare_draws;
    const QString codes[] = {QStringLiteral("rb2405"), QStringLiteral("rb2410")};
    for (round = 1; round <= 10; ++round) {
        const Clock::time_point start = Clock::now();
        world.env.symbol.set_chart_symbol(codes[round % 2], QStringLiteral("螺纹钢"), kPrion, QStringLiteral("stock"));
        const Clock::time_point signalled = Clock::now();
        if (!wait_for_title(world.page(), QStringLiteral("drawn-%1").arg(round))) {
            std::fprintf(stderr, "bench_chart: switch %d was not drawn\n", round);
            break;
        }
        if (round > 2) { // the first two load each instrument once
            switches.push_back(ms_between(start, Clock::now()));
            to_ask.push_back(ms_between(start, asked));
            to_hand.push_back(ms_between(asked, handed));
            to_read.push_back(ms_between(asked, read_at));
            in_signal.push_back(ms_between(start, signalled));
            to_paint.push_back(ms_between(handed, Clock::now()));
        }
        QTest::qWait(200);
        const Clock::time_point bare_start = Clock::now();
        if (!bare.draw(bare_bars, round))
            break;
        if (round > 2)
            bare_draws.push_back(ms_between(bare_start, Clock::now()));
        QTest::qWait(200);
    }
    const double limit = kSwitchRoundTripMs + median(bare_draws);
    std::fprintf(stderr, "bench_chart: chart switch of %d bars over %d ms round trip; bare page draws them in %.1f ms; "
                 "split: the chartSignal's handlers %.1f ms, to the request's arrival %.1f ms, on to the page call %.1f ms (read after %.1f ms), on to the paint %.1f ms\n",
                 kSwitchBars, kSwitchRoundTripMs, median(bare_draws), median(in_signal), median(to_ask), median(to_hand), median(to_read), median(to_paint));
    bench::figure("chart_switch_rtt40_ms", median(switches), "ms");
    bench::figure("chart_switch_vs_limit", switches.empty() ? 0.0 : median(switches) / limit, "ratio");
}

// The history and tick figures, on one chart.
void latency_figures()
{
    ChartWorld world;
    if (!world.ready)
        return;
    const QList<QJsonObject> bars = bench_bars();
    const QJsonObject payload = FeedPeer::bars_payload(bars);

    // The peer takes the requests and leaves them unanswered: the bench hands the card the
    // answer itself, as the feed does when a frame arrives (read the frame, emit the bars),
    // so the figure is the host's own work and not the loopback transfer.
    world.env.ws.set_request_timeout(600000);
    world.peer.set_responder([](const QJsonObject &) {});
    const QString frame = FeedPeer::result_frame(QStringLiteral("kline-1-1"), payload);
    Clock::time_point sent{};
    Clock::time_point handed{};
    bool history_call = false;
    int round = 0;
    Clock::time_point tick_issued{};
    std::vector<double> tick_us;
    QObject::connect(world.chart, &ChartInterface::pageCallSignal, world.chart, [&](const QString &script) {
        if (script.startsWith(QLatin1String("applyHistory("))) {
            handed = Clock::now();
            history_call = true;
            ask_for_paint_report(world.page(), round);
        } else if (script.startsWith(QLatin1String("updateTick("))) {
            tick_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - tick_issued).count());
        }
    });

    std::vector<double> to_script;
    std::vector<double> parse_ms;
    std::vector<double> drawn;
    const QString codes[] = {QStringLiteral("rb2405"), QStringLiteral("rb2410")};
    for (round = 1; round <= 8; ++round) {
        history_call = false;
        world.env.symbol.set_chart_symbol(codes[round % 2], QStringLiteral("螺纹钢"), kPrion, QStringLiteral("stock"));
        if (!QTest::qWaitFor([&] { return world.env.ws.pending_requests() > 0; }, 10000))
            break;
        sent = Clock::now();
        const feed::ServerFrame read = feed::parse_frame(frame);
        const Clock::time_point parsed = Clock::now();
        emit world.env.ws.newDataSignal(KlineAnswer{read.bars, read.retry});
        if (!history_call)
            break;
        to_script.push_back(ms_between(sent, handed));
        parse_ms.push_back(ms_between(sent, parsed));
        if (!wait_for_title(world.page(), QStringLiteral("drawn-%1").arg(round)))
            break;
        drawn.push_back(ms_between(handed, Clock::now()));
        QTest::qWait(200);
    }

    // Ticks of the followed instrument, each inside the last bar or opening the next.
    const QString code = world.env.symbol.code();
    const qint64 last_ms = first_bar_ms() + (kBars - 1) * kStep;
    for (int i = 0; i < kTicks; ++i) {
        const TickQuote tick{QJsonValue(3500.0 + i % 40), QJsonValue(3499.5 + i % 40), QJsonValue(3500.0 + i % 40),
                             QJsonValue(code), QString::number((last_ms + i * 20000) / 1000), 0};
        tick_issued = Clock::now();
        emit world.env.ws.realDataSignal(tick);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    std::sort(tick_us.begin(), tick_us.end());

    if (qEnvironmentVariableIsSet("VORN_BENCH_PROFILE")) {
        // The frame's reading, split: the JSON tree alone, then the whole reading; the page
        // call's encoding of the bars alone.
        std::vector<double> tree_ms;
        std::vector<double> encode_ms;
        std::vector<double> hand_ms;
        const feed::ServerFrame read = feed::parse_frame(frame);
        for (int i = 0; i < 8; ++i) {
            Clock::time_point t = Clock::now();
            const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8());
            tree_ms.push_back(ms_between(t, Clock::now()));
            t = Clock::now();
            const QString call = chart::PageCall("applyHistory").arg(1).arg(2).arg(QStringLiteral("D1")).bar_rows(read.bars).text();
            encode_ms.push_back(ms_between(t, Clock::now()));
            // The same text handed to the page, which does not run the call.
            const QString idle = QStringLiteral("0 && ") + call;
            t = Clock::now();
            world.page()->runJavaScript(idle);
            hand_ms.push_back(ms_between(t, Clock::now()));
            QTest::qWait(50);
        }
        std::fprintf(stderr, "bench_chart: history profile: reading %.2f ms (a JSON tree of the frame with its text alone: %.2f ms), "
                     "page call encoding %.2f ms, handing a script of its size to the page %.2f ms, frame to script %.2f ms\n",
                     median(parse_ms), median(tree_ms), median(encode_ms), median(hand_ms), median(to_script));
    }
    bench::figure("history_10000_frame_to_script_ms", median(to_script), "ms");
    bench::figure("history_10000_drawn_ms", median(drawn), "ms");
    bench::figure("tick_to_page_call_p99_us",
                  tick_us.empty() ? 0.0 : tick_us[std::min(tick_us.size() - 1, tick_us.size() * 99 / 100)], "us");
}

// Re-creating an instrument's stored drawings after its history batch.
void overlay_figures()
{
    ChartWorld world;
    if (!world.ready)
        return;
    world.env.ws.set_request_timeout(600000);
    world.peer.set_responder([](const QJsonObject &) {});
    QList<QJsonObject> bars = bench_bars();
    bars = bars.mid(bars.size() - 300);
    const QString frame = FeedPeer::result_frame(QStringLiteral("kline-1-1"), FeedPeer::bars_payload(bars));

    // 500 drawings of ten kinds, spread over the bars.
    const QString code = QStringLiteral("rb2405");
    const std::pair<const char *, int> kinds[] = {{"segment", 2},      {"straightLine", 2}, {"rayLine", 2},
                                                  {"priceLine", 1},    {"rect", 2},         {"circle", 2},
                                                  {"fibonacciLine", 2}, {"tamkXiang", 2},   {"iSHI", 1},
                                                  {"parallelStraightLine", 3}};
    for (int i = 0; i < 500; ++i) {
        const auto &[name, count] = kinds[i % 10];
        QJsonArray points;
        for (int p = 0; p < count; ++p) {
            const int index = (i * 7 + p * 13) % 300;
            const QJsonObject &bar = bars.at(index);
            points.append(QJsonObject{{QStringLiteral("timestamp"), bar.value(QLatin1String("t_local_ms"))},
                                      {QStringLiteral("value"), bar.value(QLatin1String("h"))},
                                      {QStringLiteral("dataIndex"), index}});
        }
        world.env.db.insert_overlays(code, QStringLiteral("stock"),
                                 QJsonObject{{QStringLiteral("key"), kPrion},
                                             {QStringLiteral("id"), QStringLiteral("bench_%1").arg(i)},
                                             {QStringLiteral("name"), QLatin1String(name)},
                                             {QStringLiteral("mode"), QStringLiteral("weak_magnet")},
                                             {QStringLiteral("points"), points},
                                             {QStringLiteral("styles"), QJsonObject{}}});
    }

    Clock::time_point handed{};
    qint64 handed_wall_ms = 0;
    Clock::time_point restored_at{};
    QObject::connect(world.chart, &ChartInterface::pageCallSignal, world.chart, [&](const QString &script) {
        if (script.startsWith(QLatin1String("applyHistory("))) {
            handed = Clock::now();
            handed_wall_ms = QDateTime::currentMSecsSinceEpoch();
        } else if (script.startsWith(QLatin1String("addDrawings("))) {
            // Scripts run in the order handed over: this one answers once all are made.
            world.page()->runJavaScript(QStringLiteral("chart.getOverlayById('bench_499') !== null"),
                                        [&](const QVariant &made) {
                                            if (made.toBool())
                                                restored_at = Clock::now();
                                        });
        }
    });
    const auto run_script = [&](const QString &script) {
        QVariant result;
        bool done = false;
        world.page()->runJavaScript(script, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        return QTest::qWaitFor([&] { return done; }, 10000) ? result : QVariant();
    };
    // The page notes when it has made the drawings, inside the same task.
    run_script(QStringLiteral("var benchAddDrawings = addDrawings; addDrawings = function (list) { "
                              "var ids = benchAddDrawings(list); window.benchRestoredAt = Date.now(); return ids; };"));
    std::vector<double> restored;
    std::vector<double> painted;
    const QString others[] = {QStringLiteral("rb2410"), QStringLiteral("rb2501")};
    for (int round = 1; round <= 6; ++round) {
        // Another instrument first, so the drawings leave the page and come back.
        restored_at = {};
        for (const QString &c : {others[round % 2], code}) {
            world.env.symbol.set_chart_symbol(c, QStringLiteral("螺纹钢"), kPrion, QStringLiteral("stock"));
            if (!QTest::qWaitFor([&] { return world.env.ws.pending_requests() > 0; }, 10000))
                return;
            const feed::ServerFrame read = feed::parse_frame(frame);
            emit world.env.ws.newDataSignal(KlineAnswer{read.bars, read.retry});
        }
        if (!QTest::qWaitFor([&] { return restored_at != Clock::time_point{}; }, 30000))
            break;
        painted.push_back(ms_between(handed, restored_at));
        restored.push_back(double(run_script(QStringLiteral("window.benchRestoredAt")).toLongLong() - handed_wall_ms));
        QTest::qWait(300);
    }

    // With VORN_BENCH_SHOT=FILE, the chart's canvases as the page painted them, laid on one
    // another into one PNG picture, for comparing the drawings between two builds.
    const QString shot = qEnvironmentVariable("VORN_BENCH_SHOT");
    if (!shot.isEmpty()) {
        const QString url = run_script(QStringLiteral(
            "(function () { var box = document.getElementById('chart').getBoundingClientRect(); "
            "var ratio = window.devicePixelRatio || 1; var out = document.createElement('canvas'); "
            "out.width = Math.round(box.width * ratio); out.height = Math.round(box.height * ratio); "
            "var ctx = out.getContext('2d'); document.querySelectorAll('#chart canvas').forEach(function (c) { "
            "var r = c.getBoundingClientRect(); if (r.width > 0 && r.height > 0) { "
            "ctx.drawImage(c, (r.left - box.left) * ratio, (r.top - box.top) * ratio, r.width * ratio, r.height * ratio); } }); "
            "return out.toDataURL('image/png'); })()")).toString();
        QFile file(shot);
        const QByteArray prefix("data:image/png;base64,");
        if (url.toLatin1().startsWith(prefix) && file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromBase64(url.toLatin1().mid(prefix.size())));
        else
            std::fprintf(stderr, "bench_chart: no picture written to %s\n", qPrintable(shot));
    }

    // With VORN_BENCH_PROFILE set, the time the frames spend in each kind of figure and how many
    // labels they draw, on stderr.
    const bool profile = qEnvironmentVariableIsSet("VORN_BENCH_PROFILE");
    if (profile)
        run_script(QStringLiteral(
            "window.benchProfile = { ms: {}, labels: 0 }; klinecharts.getSupportedFigures().forEach(function (name) { "
            "var proto = klinecharts.getFigureClass(name).prototype; var draw = proto.drawImp; "
            "proto.drawImp = function (ctx, attrs, styles) { var t = performance.now(); draw.call(this, ctx, attrs, styles); "
            "var p = window.benchProfile; p.ms[name] = (p.ms[name] || 0) + performance.now() - t; "
            "if (name.indexOf('ext') > 0) { p.labels += Array.isArray(attrs) ? attrs.length : 1; } }; }); "
            "['shiMarksForPoint', 'measureLevels', 'timeMarkBars'].forEach(function (name) { var f = window[name]; "
            "window[name] = function () { var t = performance.now(); var r = f.apply(this, arguments); "
            "var p = window.benchProfile; p.ms[name] = (p.ms[name] || 0) + performance.now() - t; return r; }; }); "
            "var scroll = chart.scrollByDistance.bind(chart); chart.scrollByDistance = function (d) { "
            "var t = performance.now(); scroll(d); var p = window.benchProfile; p.ms.scroll = (p.ms.scroll || 0) + performance.now() - t; };"));
    // Frames while the chart scrolls a few pixels back and forth (median interval).
    const auto scrolling_frames = [&] {
        run_script(QStringLiteral("window.benchFrames = []; (function step(n, last) { requestAnimationFrame(function () { "
                                  "var t = performance.now(); if (last) { window.benchFrames.push(t - last); } "
                                  "chart.scrollByDistance(n % 2 ? 3 : -3); if (n < 20) { step(n + 1, t); } }); })(0, 0);"));
        (void)QTest::qWaitFor([&] { return run_script(QStringLiteral("window.benchFrames.length")).toInt() >= 20; },
                              30000);
        std::vector<double> frames;
        for (const QVariant &v : run_script(QStringLiteral("window.benchFrames")).toList())
            frames.push_back(v.toDouble());
        return frames;
    };
    // With the drawings in view.
    const std::vector<double> frames = scrolling_frames();
    if (profile)
        std::fprintf(stderr, "bench_chart: frame profile over %zu frames: %s\n", frames.size() + 1,
                     qPrintable(run_script(QStringLiteral("JSON.stringify(window.benchProfile)")).toString()));

    const int count = run_script(QStringLiteral("(function () { var n = 0; for (var i = 0; i < 500; i++) "
                                                "{ if (chart.getOverlayById('bench_' + i)) n++; } return n; })()"))
                          .toInt();
    if (count != 500)
        std::fprintf(stderr, "bench_chart: %d of 500 drawings in the page\n", count);
    // The same chart with its drawings taken off the page, for reference.
    run_script(QStringLiteral("removeDrawing(); true"));
    QTest::qWait(300);
    const std::vector<double> bare_frames = scrolling_frames();
    bench::figure("overlays_500_restore_ms", median(restored), "ms");
    bench::figure("overlays_500_painted_ms", median(painted), "ms");
    bench::figure("overlays_500_frame_ms", median(frames), "ms");
    bench::figure("overlays_none_frame_ms", median(bare_frames), "ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = bench::start_on_x("bench_chart", argc, argv, {.web_engine = true}))
        return *status;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("--pss=chart"))
        return pss_chart();
    if (mode == QLatin1String("--pss=bare"))
        return pss_bare();

    if (mode == QLatin1String("--switch")) { // the switch figures alone
        switch_figures();
        return 0;
    }
    if (mode == QLatin1String("--overlays")) { // the drawing figures alone
        overlay_figures();
        return 0;
    }
    latency_figures();
    overlay_figures();
    {
        // In a child process of its own: a bare page made after the other parts' charts
        // may never finish loading in this one.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--switch")});
        if (!child.waitForFinished(300000))
            child.kill();
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        std::fflush(stdout);
    }
    const std::optional<std::pair<double, double>> pss = children_pss_kb();
    bench::figure("chart_pss_total_mb", pss ? pss->first / 1024.0 : 0.0, "mb");
    bench::figure("chart_pss_vs_bare_page", pss && pss->second > 0 ? pss->first / pss->second : 0.0, "ratio");
    return 0;
}
