// Teaching figures, with real widgets, the loopback admin peer and (for the composer and
// opening a case) a real chart card on a loopback feed; a display is needed: without one
// the program runs itself again under xvfb-run.
//   case_compose_ms            "截图" on a 1280x800 chart of 10,000 bars with 500 stored
//                              drawings, until the case is shown (grab, PNG write,
//                              clipboard, range, lookup, upload, scaling); median
//   case_compose_vs_parts      that, against grab, PNG write and one upload of the same
//                              picture alone, in the same run
//   case_submit_ms             "提交" until "提交成功" opens; median
//   case_list_999_ms           pressing "影线" with 999 cases until the table is reset; median
//   case_list_vs_bare_request  that, against the same "list_tech" request through QX alone
//   case_open_ms               a double-click on a case of another instrument until the page
//                              shows its picture (1280x800 PNG) and grid and the scroll is
//                              asked for; median
//   image_viewer_open_ms       an ImageViewer with a 2500x1200 screenshot until it has been
//                              painted on screen; median

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSaveFile>
#include <QTest>
#include <QTimer>

#include "chart/chart_interface.h"
#include "figure.h"
#include "gui.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"
#include "fluent/text_edit.h"
#include "fluent/table_view.h"
#include "board/base_pandas_model.h"
#include "support/feed_peer.h"
#include "support/screens/chart_env.h"
#include "teaching/image_viewer.h"
#include "teaching/study_widget.h"
#include "teaching/teach_widget.h"
#include "teaching/teaching_fixture.h"
#include "teaching/teaching_host.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;
using testsupport::AdminPeer;
using testsupport::PeerReply;
using namespace teachingtest;

// Samples behind the compose, submit, parts, open and viewer medians; case_lists has its own count
// of 21.
constexpr int kRuns = 15;

// Runs the event loop until `done`, waking at least every 5 ms (so the clock is not held
// up by the loop's own sleeping).
bool spin_until(const std::function<bool()> &done, int timeout_ms = 30000)
{
    // WaitForMoreEvents sleeps until something arrives. Without this timer an idle application
    // could sleep on, and neither `done` nor the timeout would be looked at again.
    QTimer wake;
    wake.start(5);
    const Clock::time_point start = Clock::now();
    // The condition is tested before any event is handled, so one that already holds returns true
    // at once. On a timeout the result is false and the caller decides what to do.
    while (!done()) {
        if (ms_since(start) > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Notes when a notice opens and answers it.
class NoticeWatch final : public QObject
{
public:
    // A filter on the application object sees the events of the widgets in the GUI thread, so a
    // notice is caught without knowing who opens it.
    NoticeWatch() { qApp->installEventFilter(this); }
    ~NoticeWatch() override { qApp->removeEventFilter(this); }
    NoticeWatch(const NoticeWatch &) = delete;
    NoticeWatch &operator=(const NoticeWatch &) = delete;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<fluent::MessageBox *>(watched)) {
                shown_at = Clock::now();
                text = box->contentLabel->text();
                // The click waits for the next turn of the event loop instead of happening in the
                // middle of the Show event. With box as the timer's context, the click is dropped
                // if the box is destroyed first.
                QTimer::singleShot(0, box, [box] { box->yesButton->click(); });
            }
        }
        // The event is only observed; returning true would keep it from the widget.
        return false;
    }
    // Both fields describe the latest notice. Clear text before an action whose notice is to be
    // checked, or an earlier message could be taken for the new one.
    Clock::time_point shown_at;
    QString text;
};

// Notes the first paint of a widget.
class PaintWatch final : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Later paints leave the time alone, so one watch serves one widget showing;
        // image_viewer_open makes a new one for each run.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            at = Clock::now();
        }
        return false;
    }
    bool painted = false;
    Clock::time_point at;
};

// A stored drawing with two points, at times a and b in milliseconds. Its key "M5" matches the
// period that compose_and_submit selects on the chart.
QJsonObject drawing(const QString &id, const QString &name, qint64 a, qint64 b)
{
    const QJsonArray points{QJsonObject{{"timestamp", a}, {"value", 3500.25}, {"dataIndex", 1}},
                            QJsonObject{{"timestamp", b}, {"value", 3512.5}, {"dataIndex", 2}}};
    return {{"key", "M5"}, {"id", id}, {"name", name}, {"mode", "weak_magnet"}, {"points", points},
            {"styles", QJsonObject()}, {"extendData", QJsonValue()}};
}

// One case as the admin peer lists it. The picture depends on whether the id is even: id 2 names
// case_0.png and id 999 names case_1.png, so two served pictures are enough for any list. The
// method is the one that case_lists asks for in its bare request.
QJsonObject case_json(int id, const QString &symbol, const QString &market)
{
    return {{"id", id},
            {"symbol", symbol},
            {"prion", "D1"},
            {"name", "示例"},
            {"market", market},
            {"method", "影线测量法"},
            {"imageUrl", QStringLiteral("/profile/upload/case_%1.png").arg(id % 2)},
            {"content", "分析"},
            {"pointATime", "2024-05-06 00:00:00"},
            {"pointAValue", 10.5},
            {"pointBTime", "2024-05-06 00:00:00"},
            {"pointBValue", 9.5},
            {"startTime", "2024-01-02 00:00"},
            {"endTime", "2024-06-01 00:00"},
            {"score", ""},
            {"username", "讲师甲"},
            {"userRole", "讲师"}};
}

// Times composing and submitting in one loop, since each submission needs the case just composed,
// and then times the parts alone on the same chart. A failed composition or submission leaves the
// function early, so none of its three figures is printed.
void compose_and_submit()
{
    TeachingEnv t(QStringLiteral("普通角色"));
    testsupport::FeedPeer peer;
    // Five minutes in milliseconds, the spacing of M5 bars.
    const qint64 step = 5 * 60 * 1000;
    // 09:00 is local time, which is why main sets TZ before this runs.
    const qint64 first = QDateTime(QDate(2024, 1, 2), QTime(9, 0)).toMSecsSinceEpoch();
    peer.set_responder([&peer, first, step](const QJsonObject &frame) {
        if (frame.value("action").toString() != QLatin1String("kline.sync"))
            return;
        QList<QJsonObject> bars;
        // A request from time 0 gets the whole history. A request from any later time still gets
        // an answer, but with no bars, so the chart stays at 10,000.
        const qint64 from = frame.value("params").toObject().value("from_time").toInteger();
        if (from == 0) {
            double price = 3500.0;
            for (int i = 0; i < 10000; ++i) {
                const double open = price;
                // A repeatable price walk in steps from -3.0 to +3.0, so each run draws the same
                // chart. Bar 0 has 0 % 13 - 6 = -6, half of which takes 3500 to 3497; with the
                // margins below, its high is 3502.5 and its low 3495.
                price += ((i * 7919) % 13 - 6) * 0.5;
                bars.append(testsupport::FeedPeer::bar(first + i * step, open, std::max(open, price) + 2.5,
                                                       std::min(open, price) - 2.0, price, 1200 + i % 300));
            }
        }
        // The request's own id goes back with the bars, tying the answer to the question.
        peer.send_result(frame.value("req_id").toString(), testsupport::FeedPeer::bars_payload(bars));
    });
    t.connect_feed(peer.url().toString());
    peer.wait_for_connection();
    const QString code = QStringLiteral("IF2406");
    const QString market = QStringLiteral("future");
    // 499 segments, each spanning five bars (seg-10 runs from bar 10 to bar 15); the box below
    // makes 500.
    for (int i = 0; i < 499; ++i)
        t.db.insert_overlays(code, market,
                             drawing(QStringLiteral("seg-%1").arg(i), QStringLiteral("segment"), first + i * step,
                                     first + (i + 5) * step));
    t.db.insert_overlays(code, market, drawing(QStringLiteral("box"), QStringLiteral("tamkXiang"), first + 9000 * step,
                                               first + 9050 * step));
    t.db.insert_select({{QVariant(), QStringLiteral("tester"), code, QStringLiteral("沪深主连"), market, QVariant()}});

    StudyHost host;
    host.resize(1280 + 400 + 30, 800 + 20);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        std::fprintf(stderr, "the window did not show\n");
    spin_until([&] { return host.chart()->is_page_loaded(); }, 60000);
    SYMBOL().set_chart_symbol(code, QStringLiteral("沪深主连"), QStringLiteral("M5"), market);
    QTest::qWait(4000); // the 10,000 bars and the 500 drawings are drawn
    // Prints the size the layout really gave the card, since the window size above only aims at
    // 1280x800.
    std::fprintf(stderr, "chart card %dx%d\n", host.chart()->width(), host.chart()->height());

    StudyWidget *study = host.study();
    // Has to exist before the first click: it answers the notices that submitting opens, and the
    // loop reads their text and time from it.
    NoticeWatch notices;
    std::vector<double> compose;
    std::vector<double> submit;
    int uploads = t.admin.request_count(QStringLiteral("common/upload"));
    for (int i = 0; i < kRuns; ++i) {
        // The reset and the events it leaves behind are dealt with before the clock starts, so no
        // round pays for the one before it.
        study->init_obj_text();
        QCoreApplication::processEvents();
        const Clock::time_point start = Clock::now();
        study->button_1()->click();
        // The case counts as shown only when both hold: the data is there and the text edit has
        // gone. The wait gives up after the default 30 seconds.
        if (!spin_until([&] { return study->data().has_value() && study->text_edit()->isHidden(); })) {
            std::fprintf(stderr, "no case was built (%s)\n", qPrintable(notices.text));
            return;
        }
        compose.push_back(ms_since(start));
        ++uploads;

        notices.text.clear();
        const Clock::time_point submitted = Clock::now();
        study->button_3()->click(); // returns once the notice has been answered
        if (notices.text != QStringLiteral("提交成功")) {
            std::fprintf(stderr, "submission: %s\n", qPrintable(notices.text));
            return;
        }
        // Measured to the moment the notice opened. The time after click() returns would also
        // include answering it.
        submit.push_back(std::chrono::duration<double, std::milli>(notices.shown_at - submitted).count());
    }

    // The parts alone: grab, PNG write, one upload of that picture.
    std::vector<double> parts;
    const QString path = t.env.root() + QStringLiteral("/parts.png");
    for (int i = 0; i < kRuns; ++i) {
        // The clock covers the same kind of work as composing does: a fresh grab, a PNG written
        // through QSaveFile and one upload. With 300 ms for composing and 200 ms for the parts,
        // the ratio below is 1.5.
        const Clock::time_point start = Clock::now();
        const QImage image = host.chart()->grab().toImage();
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        image.save(&file, "PNG");
        file.commit();
        QX().request(QStringLiteral("upload_image"), {path});
        parts.push_back(ms_since(start));
    }
    const double compose_ms = median(compose);
    bench::figure("case_compose_ms", compose_ms, "ms");
    bench::figure("case_compose_vs_parts", compose_ms / median(parts), "ratio");
    bench::figure("case_submit_ms", median(submit), "ms");
}

// Times the button press and the bare request by turns in one loop, so a slow spell of the machine
// weighs on both sides of the ratio.
void case_lists()
{
    TeachingEnv t(QStringLiteral("讲师"));
    QJsonArray rows;
    // Codes are padded to three digits: i = 7 gives "600007" and i = 999 gives "600999".
    for (int i = 1; i <= 999; ++i)
        rows.append(case_json(i, QStringLiteral("600%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("stock")));
    t.admin.set_reply(QStringLiteral("system/teachernews/list"), PeerReply::json(AdminPeer::list_reply(rows)));
    CaseHostPage host;
    QWidget &page = *host.page();
    page.resize(400, 800);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        std::fprintf(stderr, "the window did not show\n");
    TeachWidget *list = host.list();
    std::vector<double> pressed;
    std::vector<double> bare;
    for (int i = 0; i < 21; ++i) {
        Clock::time_point start = Clock::now();
        list->buttons().at(1)->click();
        // Read as soon as click() returns, so the figure covers what the button's handler does
        // before returning; the row count is checked outside the measured time.
        pressed.push_back(ms_since(start));
        if (list->model()->rowCount() != 999)
            std::fprintf(stderr, "the table shows %d rows\n", list->model()->rowCount());
        start = Clock::now();
        const QVariant reply = QX().request(QStringLiteral("list_tech"), {QStringLiteral("影线测量法")});
        bare.push_back(ms_since(start));
        Q_UNUSED(reply);
    }
    bench::figure("case_list_999_ms", median(pressed), "ms");
    bench::figure("case_list_vs_bare_request", median(pressed) / median(bare), "ratio");
}

// Opens two cases by turns, so that each double-click changes the instrument. The peers, both
// pictures and the list are set up before the window is built, and the chart page gets time to
// load before the first sample.
void case_open()
{
    TeachingEnv t(QStringLiteral("讲师"));
    testsupport::FeedPeer peer;
    testsupport::DemoFeed feed(peer, 24 * 3600 * 1000);
    t.connect_feed(peer.url().toString());
    peer.wait_for_connection();
    t.db.insert_select({{QVariant(), QStringLiteral("tester"), QStringLiteral("600000"), QStringLiteral("示例"),
                         QStringLiteral("stock"), QVariant()}});
    // Row 0 is the future with id 2 and picture case_0.png; row 1 is the stock with id 1 and
    // picture case_1.png.
    const QJsonArray rows{case_json(2, QStringLiteral("IF2406"), QStringLiteral("future")),
                          case_json(1, QStringLiteral("600000"), QStringLiteral("stock"))};
    t.admin.set_reply(QStringLiteral("system/teachernews/list"), PeerReply::json(AdminPeer::list_reply(rows)));
    // The two pictures have the same size but different colours, so both cases cost about the same
    // to show and can be told apart on screen.
    for (int i = 0; i < 2; ++i)
        t.admin.set_reply(QStringLiteral("/profile/upload/case_%1.png").arg(i),
                          PeerReply::bytes(png_of(1280, 800, QColor(30 + 90 * i, 120, 200)), 200, "image/png"));
    ListsHost host;
    host.resize(1600, 900);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        std::fprintf(stderr, "the window did not show\n");
    spin_until([&] { return host.chart()->is_page_loaded(); }, 60000);
    QTest::qWait(1500);
    TeachWidget *list = host.teach_page()->teach_widget();
    int scrolls = 0;
    QObject::connect(&signalBus(), &SignalBus::overlaySignal, [&scrolls] { ++scrolls; });
    std::vector<double> opened;
    for (int i = 0; i < kRuns; ++i) {
        const QModelIndex index = list->model()->index(i % 2, 0); // the other instrument each time
        const int before = scrolls;
        const Clock::time_point start = Clock::now();
        // The signal is emitted directly, leaving out mouse handling. Slots connected directly run
        // before emit returns, so the next line reads the clock after their work.
        emit list->tableView()->doubleClicked(index);
        opened.push_back(ms_since(start));
        // One opening must ask for exactly one scroll; none or two are reported as well as a
        // missing picture. The sample is kept either way.
        if (scrolls != before + 1 || host.teach_page()->image_label()->pixmap().isNull())
            std::fprintf(stderr, "the case did not open\n");
        // Lets work still queued after the opening finish before the next clock starts.
        QTest::qWait(300);
    }
    bench::figure("case_open_ms", median(opened), "ms");
}

// Builds a new viewer for each sample, so constructing it counts towards the figure as well as
// showing it. The case row is prepared once, outside the loop.
void image_viewer_open()
{
    TeachingEnv t(QStringLiteral("讲师"));
    t.admin.set_reply(QStringLiteral("/profile/upload/case_0.png"),
                      PeerReply::bytes(png_of(2500, 1200, QColor(40, 90, 160)), 200, "image/png"));
    // Id 0 is even, so the row names case_0.png, the one picture served above.
    CaseRow row = case_row(DataFrame::from_records(QJsonArray{case_json(0, "600000", "stock")}), 0);
    // The title is worked out from the row's other fields and stored in it before a viewer is
    // given the row.
    row.insert(QStringLiteral("title"), TeachWidget::generate_title(row));
    std::vector<double> opened;
    for (int i = 0; i < kRuns; ++i) {
        // Declared before the viewer, so it is destroyed after it and the installed filter stays
        // valid for the viewer's whole life.
        PaintWatch watch;
        const Clock::time_point start = Clock::now();
        ImageViewer viewer(row);
        viewer.installEventFilter(&watch);
        viewer.show();
        spin_until([&] { return watch.painted; });
        // Uses the time noted by the watch, not the time at which spin_until returned, so the
        // polling adds nothing to the sample.
        opened.push_back(std::chrono::duration<double, std::milli>(watch.at - start).count());
        // Closing and the events it causes fall outside the measured span and are handled before
        // the next viewer is made.
        viewer.close();
        QCoreApplication::processEvents();
    }
    bench::figure("image_viewer_open_ms", median(opened), "ms");
}

} // namespace

int main(int argc, char **argv)
{
    // A returned status means the run is already over, and this process passes it on as its exit
    // code; no value means carry on here. The screen has room for the widest window set up here,
    // 1280 + 400 + 30 = 1710 pixels.
    if (const std::optional<int> status =
            bench::start_on_x("bench_study", argc, argv, {.screen = "1920x1080x24", .web_engine = true}))
        return *status;
    // Set before any date is converted, so 09:00 in compose_and_submit means 01:00 UTC on any
    // machine.
    qputenv("TZ", "Asia/Shanghai");
    // Qt requires this attribute before the application object exists; Qt WebEngine relies on the
    // shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // One part by name ("lists", "viewer", "open", "compose"), or all. Options such as the
    // ones every benchmark is given ("--benchmark_min_time=0.2") are not part names.
    QString only;
    // The first argument without a leading dash wins and the rest are ignored:
    // "--benchmark_min_time=0.2 open" runs "open", while "lists open" runs only "lists".
    for (int i = 1; i < argc && only.isEmpty(); ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.startsWith(QLatin1Char('-')))
            only = argument;
    }
    const QStringList parts{QStringLiteral("lists"), QStringLiteral("viewer"), QStringLiteral("open"),
                            QStringLiteral("compose")};
    // An unknown name stops with status 2 before any part runs, so a typing error cannot pass for
    // a run without figures.
    if (!only.isEmpty() && !parts.contains(only)) {
        std::fprintf(stderr, "bench_study: no part named %s (%s)\n", qPrintable(only),
                     qPrintable(parts.join(QStringLiteral(", "))));
        return 2;
    }
    // Each part sets up its own TeachingEnv and window and drops them on return, so a part can run
    // alone. With no name given, the four run in this order.
    if (only.isEmpty() || only == QLatin1String("lists"))
        case_lists();
    if (only.isEmpty() || only == QLatin1String("viewer"))
        image_viewer_open();
    if (only.isEmpty() || only == QLatin1String("open"))
        case_open();
    if (only.isEmpty() || only == QLatin1String("compose"))
        compose_and_submit();
    return 0;
}
