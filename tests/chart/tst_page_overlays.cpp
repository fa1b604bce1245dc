// The chart page's drawing functions in a real web view: the page is assembled from the
// bundle exactly as the chart card does it, bars go in through the page's own history
// functions, and the host object is a plain script object that records every call. Every
// tool of the tool bar and the page's own kinds are created complete from points; a stored
// id is created once; drawings are removed and shown or hidden by id; a measurement draws
// its ladder; real mouse clicks finish, drop and right-click drawings; time marks are
// reported as a drawing of the daily chart and keep their bars; the page's own text, polygon
// and line figures paint and hit-test exactly as the library's; a picture is saved.

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cmath>
#include <memory>

#include "chart/chart_vocabulary.h"
#include "chart/style_control.h"

namespace {

// Tests address bars by fixed index and depend on this number: the stored-id test reaches bar 50 +
// 79 = 129, the last one, and the time cycle's count 128 needs bar 127.
constexpr int kBars = 130;
// The series number given to the page with the bars. The page has to hand it back as the last
// argument of insert_overlay, update_overlay and callback_inong, which the tests check.
constexpr int kSeries = 7;
// The measured bar of the edge cases: open 105, close 103, high 110, low 100.
constexpr int kMeasureBar = 100;
// A narrow bar (low 100, high 101) whose ladder fits on the screen.
constexpr int kNarrowBar = 112;
// The bar on which the time cycle of the saved picture starts; its high is the cycle's point.
constexpr int kCycleBar = 60;

// The drawing tools of the pro edition that the page loads; the tool bar offers all but
// three of them.
const char *const kProTools[] = {"arrow", "circle", "rect", "parallelogram", "triangle", "fibonacciCircle",
                                 "fibonacciSegment", "fibonacciSpiral", "fibonacciSpeedResistanceFan",
                                 "fibonacciExtension", "gannBox", "threeWaves", "fiveWaves", "eightWaves",
                                 "anyWaves", "abcd", "xabcd"};

// Days of 2024 on which the solar-term marks stand ("转折"); a Sunday term (5 May) moves to
// the Monday.
const QSet<QDate> kTermDays{QDate(2024, 3, 5), QDate(2024, 3, 20), QDate(2024, 4, 4),  QDate(2024, 4, 19),
                            QDate(2024, 5, 6), QDate(2024, 5, 20), QDate(2024, 6, 5), QDate(2024, 6, 21)};

// One daily bar as the tests know it. The page gets the same prices as text with two decimals, so
// they must be whole cents for both sides to agree. The fields are filled by position: day, open,
// high, low, close.
struct Bar
{
    QDate day;
    double open;
    double high;
    double low;
    double close;
};

// Rounds to two decimals, halves away from zero: 105.604 becomes 10560.4, then 10560, then 105.6.
// Without it the prices here would differ from those the page reads from the two-decimal text.
double cents(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Weekday bars from 2 January 2024, gently waving between about 99 and 111.
QList<Bar> make_bars()
{
    QList<Bar> bars;
    QDate day(2024, 1, 2);
    for (int i = 0; i < kBars; ++i) {
        // Steps over the weekend, where dayOfWeek() is 6 or 7: after Friday 5 January the next bar
        // is Monday 8 January. With 130 weekdays the last bar falls on Monday 1 July 2024, so the
        // days in kTermDays all have a bar.
        while (day.dayOfWeek() > 5)
            day = day.addDays(1);
        // Even bars rise and odd bars fall by about 1.2 around the wave. Bar 0 has mid 105, so it
        // opens at 104.4 and closes at 105.6, with high 105.6 + 1.2 = 106.8 and low 104.4 - 1.0 =
        // 103.4.
        const double mid = 105.0 + 3.5 * std::sin(i / 7.0);
        const double open = cents(mid + (i % 2 == 0 ? -0.6 : 0.6));
        const double close = cents(mid + (i % 2 == 0 ? 0.6 : -0.6));
        bars.append({day, open, cents(std::max(open, close) + 1.2), cents(std::min(open, close) - 1.0), close});
        day = day.addDays(1);
    }
    // The two special bars replace prices only and keep their day, so the run of weekdays stays
    // unbroken. Mind the field order here: 105, 110, 100, 103 is open, high, low, close.
    bars[kMeasureBar] = {bars[kMeasureBar].day, 105, 110, 100, 103};
    bars[kNarrowBar] = {bars[kNarrowBar].day, 100.7, 101, 100, 100.3};
    return bars;
}

QString number(double v)
{
    // Format 'f' never switches to an exponent and keeps both decimals, so 100 becomes 100.00. The
    // text serves as a bar's price and, unquoted, as a number inside a script.
    return QString::number(v, 'f', 2);
}

qint64 ms(const QDate &day)
{
    // Midnight in the machine's own time zone. The bars go to the page as a date text without a
    // zone, so both sides agree only as long as the page reads that text as local time too.
    return day.startOfDay().toMSecsSinceEpoch();
}

// A value as a script literal (JSON).
QString literal(const QJsonValue &v)
{
    // An array or object can be a JSON document by itself, and its compact text is a script
    // literal as it stands.
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // A JSON document has to be an array or object, so a single value is wrapped in a one-element
    // array and the two brackets are cut off again: D1 is written as ["D1"] and leaves "D1" with
    // its quotes. Quoting and escaping are thus left to the JSON writer.
    const QString wrapped = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    return wrapped.mid(1, wrapped.size() - 2);
}

// Collects the page's uncaught errors from the first script on, before the library loads.
const char *const kErrorCollector = R"(
window.pageErrors = [];
window.addEventListener('error', function (e) { window.pageErrors.push(String(e.message)); });
)";

// A host object that records its calls (arguments copied at the time of the call).
const char *const kFakeHost = R"(
window.hostCalls = [];
window.connection = {};
['insert_overlay', 'update_overlay', 'vorn_right_menu', 'overlay_right_menu', 'callback_inong',
 'load_moredata', 'get_visible_range'].forEach(function (method) {
    window.connection[method] = function () {
        var args = Array.prototype.slice.call(arguments);
        window.hostCalls.push({ method: method, args: JSON.parse(JSON.stringify(args)) });
    };
});
return true;
)";

} // namespace

// All tests share one page and one set of bars. initTestCase() loads them, and init() clears
// drawings and recorded calls before each test. Bars and the page's period are not reset between
// tests, so a test that changes either has to put it back itself.
class TestPageOverlays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function, and again before each data row of a test that
    // has rows.
    void init();
    void every_tool_is_created_complete_from_points();
    void a_stored_id_is_created_once();
    void stored_points_never_leave_a_drawing_in_placing();
    void remove_one_or_all();
    void show_and_hide();
    void restored_measurement_draws_its_ladder();
    void time_cycle_counts_from_the_first_bar();
    void mouse_finishes_moves_and_right_clicks_drawings();
    void incomplete_measurement_is_dropped();
    void time_marks_are_a_daily_drawing_and_keep_their_bars();
    void get_kline_hands_over_bars_and_series();
    void own_figures_paint_as_the_library_does_data();
    void own_figures_paint_as_the_library_does();
    void screenshot();

private:
    // Runs a function body in the page and returns what it returns (through JSON); an
    // exception comes back as {"exception": message}.
    QJsonValue run(const QString &body);
    // Lets the chart redraw everything and reports the page's uncaught errors.
    QJsonArray redraw_errors();
    // The recorded calls of one host method, oldest first, each an object with the method's name
    // and an args array.
    QJsonArray host_calls(const QString &method);
    // The widget point of a price on a bar.
    QPoint pixel(int bar, double price);
    // A web view passes its input to an inner widget, which it names as its focus proxy; mouse
    // events sent to the view itself would not reach the page. The view is the fallback while
    // there is no proxy.
    QWidget *input() const { return m_view->focusProxy() ? m_view->focusProxy() : m_view.get(); }
    void click(const QPoint &at, Qt::MouseButton button = Qt::LeftButton);
    // The bar's timestamp as text, ready to be put into a script as a number. The index must be
    // within m_bars.
    QString time_of(int bar) const { return QString::number(ms(m_bars.at(bar).day)); }

    // Created in initTestCase(), once the application exists, and owned here, so it goes away
    // together with the test object.
    std::unique_ptr<QWebEngineView> m_view;
    // The same bars the page was given; expected timestamps, highs and lows are taken from here.
    // Not changed after initTestCase().
    QList<Bar> m_bars;
};

// Makes a round trip to the page while the event loop runs, so the call looks synchronous to a
// test. The body needs its own return statement; without one the result is an undefined value,
// which reads as 0, false or empty.
QJsonValue TestPageOverlays::run(const QString &body)
{
    // The inner function gives the body a scope of its own, so its variables do not leak from one
    // call to the next. Its result sits under "value", which keeps a returned object with an
    // "exception" field apart from a real exception. The line break after the body keeps a closing
    // line comment in it from swallowing the brackets.
    const QString script = QStringLiteral("(function () { try { return JSON.stringify({ value: (function () {\n") + body
        + QStringLiteral("\n})() }); } catch (e) { return JSON.stringify({ exception: String(e && e.stack || e) }); } })()");
    // The callback may still arrive after the wait below has given up. It therefore shares
    // ownership of the result instead of pointing at a local variable that is gone by then.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    m_view->page()->runJavaScript(script, [result](const QVariant &v) { *result = {true, v}; });
    // Waiting runs the event loop, without which the callback could not be delivered. After ten
    // seconds the result stays empty, and the caller gets an undefined value along with the
    // warning.
    if (!QTest::qWaitFor([&] { return result->first; }, 10000))
        qWarning("script timed out");
    const QJsonObject out = QJsonDocument::fromJson(result->second.toString().toUtf8()).object();
    // The whole object goes back to the caller, who may look for the message. A caller that asks
    // for a number or a bool gets 0 or false from it.
    if (out.contains(QLatin1String("exception"))) {
        qWarning().noquote() << "page exception:" << out.value(QLatin1String("exception")).toString();
        return out;
    }
    return out.value(QLatin1String("value"));
}

QJsonArray TestPageOverlays::redraw_errors()
{
    // Callbacks for an animation frame run before that frame is painted. The second one, requested
    // from within the first, runs a frame later, when the chart has had a full frame to draw in.
    run(QStringLiteral("window.framesDone = false; chart.resize();"
                       "requestAnimationFrame(function () { requestAnimationFrame(function () { window.framesDone = true; }); });"));
    // The flag is polled with further scripts. If it is never set, the test goes on with a warning
    // and with the errors collected so far.
    if (!QTest::qWaitFor([&] { return run(QStringLiteral("return window.framesDone;")).toBool(); }, 5000))
        qWarning("no animation frame");
    // The list is not emptied between tests, so an uncaught error in one test also shows up in the
    // checks of the tests after it.
    return run(QStringLiteral("return window.pageErrors;")).toArray();
}

QJsonArray TestPageOverlays::host_calls(const QString &method)
{
    // literal() supplies the quotes around the method's name. The page does the filtering, so only
    // the wanted calls are carried over.
    return run(QStringLiteral("return hostCalls.filter(function (c) { return c.method === %1; });").arg(literal(method)))
        .toArray();
}

QPoint TestPageOverlays::pixel(int bar, double price)
{
    // The library's coordinates do not include where the chart element lies in the page, so the
    // left and top of its rectangle are added. The result is a widget point as long as the page is
    // neither zoomed nor scrolled. The price goes in with two decimals.
    const QJsonObject p = run(QStringLiteral("var c = chart.convertToPixel({ timestamp: %1, value: %2 }, { paneId: 'candle_pane' });"
                                             "var r = document.getElementById('chart').getBoundingClientRect();"
                                             "return { x: r.left + c.x, y: r.top + c.y };")
                                  .arg(time_of(bar), number(price)))
                              .toObject();
    // Mouse events need whole points, so a click can be up to half a point off the exact price.
    // Tests that need an exact price rely on the magnet.
    return {qRound(p.value(QLatin1String("x")).toDouble()), qRound(p.value(QLatin1String("y")).toDouble())};
}

// Sends a real click and returns after at least 740 ms (60 + 60 + 20 + 600), during which the page
// can react. Coming from eight points below makes the second move a true change of position even
// if the mouse already stood on the target.
void TestPageOverlays::click(const QPoint &at, Qt::MouseButton button)
{
    // The chart listens to the mouse only once it has entered; a click after one within
    // 500 ms would count as a double click.
    QTest::mouseMove(input(), at + QPoint(0, 8));
    QTest::qWait(60);
    QTest::mouseMove(input(), at);
    QTest::qWait(60);
    QTest::mousePress(input(), button, {}, at);
    QTest::mouseRelease(input(), button, {}, at, 20);
    QTest::qWait(600);
}

void TestPageOverlays::initTestCase()
{
    QString error;
    // The script and the page come from the same class, each with an error text that is shown if
    // it is missing. A failed check in this function makes Qt Test skip the tests.
    const std::optional<QString> script = StyleControl::page_script(&error);
    QVERIFY2(script, qPrintable(error));
    const std::optional<QString> html = StyleControl::page_document(false, &error);
    QVERIFY2(html, qPrintable(error));

    m_view = std::make_unique<QWebEngineView>();
    m_view->resize(1000, 600);
    QWebEnginePage *page = m_view->page();
    // Scripts for document creation take effect for documents loaded after they are added, so both
    // are inserted before setHtml().
    QWebEngineScript collector;
    collector.setName(QStringLiteral("errors"));
    collector.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world is the one the page's own scripts and runJavaScript() use. In a separate
    // world window.pageErrors would be set on another window object and run() could not read it.
    collector.setWorldId(QWebEngineScript::MainWorld);
    collector.setSourceCode(QString::fromLatin1(kErrorCollector));
    page->scripts().insert(collector);
    QWebEngineScript chart_script;
    chart_script.setName(QStringLiteral("vorn-chart"));
    chart_script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Also in the main world, so that run() can reach chart, klinecharts, addDrawing and the
    // page's other functions by name.
    chart_script.setWorldId(QWebEngineScript::MainWorld);
    chart_script.setRunsOnSubFrames(false);
    chart_script.setSourceCode(*script);
    page->scripts().insert(chart_script);
    // Set up before the load starts, so the signal cannot be missed.
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->setHtml(*html, QUrl());
    // The window has to be on screen: redraw_errors() waits for animation frames, and those are
    // not served for a page that is hidden.
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
    // loadFinished also comes after a failed load; its bool argument tells the two apart.
    QVERIFY(loaded.first().first().toBool());
    // The host object is put in place before the bars, so calls made while they load are recorded
    // as well. It knows seven methods; a call to another name on it would throw in the page.
    QVERIFY(run(QString::fromLatin1(kFakeHost)).toBool());

    m_bars = make_bars();
    QJsonArray bars;
    // Prices and volume go over as text and the day as a date with time zero, not as numbers and
    // timestamps. The page has to convert them, and later checks compare the outcome with m_bars.
    for (const Bar &b : m_bars)
        bars.append(QJsonObject{{QStringLiteral("datetime"), b.day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))},
                                {QStringLiteral("open"), number(b.open)},
                                {QStringLiteral("high"), number(b.high)},
                                {QStringLiteral("low"), number(b.low)},
                                {QStringLiteral("close"), number(b.close)},
                                {QStringLiteral("volume"), QStringLiteral("1.5")}});
    // %1 stands twice, so one arg() call gives both functions the same series number, and the next
    // one fills in the bars. The returned count must be 130: every bar was taken over.
    QCOMPARE(run(QStringLiteral("beginHistory(%1); var n = applyHistory(%1, 2, 'D1', %2); loading(false); return n;")
                     .arg(kSeries)
                     .arg(literal(bars)))
                 .toInt(),
             kBars);
    // The own kinds are registered when the script loads.
    const QJsonArray supported = run(QStringLiteral("return klinecharts.getSupportedOverlays();")).toArray();
    for (const char *name : {"tamkDan", "tamkYing", "tamkXiang", "iSHI", "iNong"})
        QVERIFY2(supported.contains(QString::fromLatin1(name)), name);
    // A first full redraw with bars and no drawings; an error here belongs to the page or the
    // bars, not to a tool.
    QCOMPARE(redraw_errors(), QJsonArray());
}

void TestPageOverlays::init()
{
    // removeDrawing() without an id removes everything, including a drawing still being placed.
    // The calls are cleared second, so anything reported during the removal is dropped too.
    // Setting the length to 0 empties the very array that the host object appends to.
    run(QStringLiteral("removeDrawing(); hostCalls.length = 0;"));
}

// The script asks each tool's class for its totalStep, which is one more than the points it takes:
// a total of 3 means two points. Totals of 1 or from 100 up get three points, and the tamk kinds
// two. Each tool then answers with one word: unknown, missing, placing, changed or ok.
void TestPageOverlays::every_tool_is_created_complete_from_points()
{
    // Each name is taken once, even if it is in both a menu and kProTools, as circle is. The
    // script's answer is keyed by name, so a repeated one would make the sizes compared below
    // differ.
    QStringList names;
    for (const Vocabulary *table : {&LINE_TYPE(), &CHANNEL_TYPE(), &SHAPE_TYPE(), &FIBO_TYPE(), &WAVE_TYPE(), &VORN_TYPE(),
                                    &RUXI_TYPE()}) {
        for (const auto &[label, id] : *table) {
            // "shijian" names a kind of time marks, drawn by "iNong".
            if (id != QLatin1String("shijian") && !names.contains(id))
                names.append(id);
        }
    }
    // Adds arrow, fibonacciSpiral and fibonacciSpeedResistanceFan, the three loaded tools that no
    // menu holds.
    for (const char *tool : kProTools) {
        if (!names.contains(QLatin1String(tool)))
            names.append(QString::fromLatin1(tool));
    }
    for (const char *own : {"tamkDan", "tamkYing", "tamkXiang", "iSHI", "iNong"})
        QVERIFY2(names.contains(QLatin1String(own)), own);

    // Each tool with as many points as it takes (three for the open-ended wave), on bars
    // five apart, alternately at a low and a high.
    const QJsonObject result = run(QStringLiteral(R"(
var bars = chart.getDataList();
var out = {};
%1.forEach(function (name) {
    var Tool = klinecharts.getOverlayClass(name);
    if (!Tool) { out[name] = 'unknown'; return; }
    var steps = new Tool().totalStep;
    var count = steps > 1 && steps < 100 ? steps - 1 : 3;
    if (name.indexOf('tamk') === 0) {
        count = 2;
    }
    var points = [];
    for (var i = 0; i < count; i++) {
        var k = 60 + 5 * i;
        points.push({ timestamp: bars[k].timestamp, dataIndex: k, value: i % 2 ? bars[k].high : bars[k].low });
    }
    var options = { name: name, id: 'tool-' + name, points: points, mode: 'weak_magnet', visible: true };
    if (name === 'iNong') {
        options.points = [{ dataIndex: 0, value: 20 }];
        options.extendData = { texts: ['转折'], times: [bars[70].timestamp] };
    }
    if (name === 'tamkDan' || name === 'tamkYing') {
        options.mode = 'strong_magnet';
    }
    var id = addDrawing(options, name === 'tamkDan' || name === 'tamkYing' ? 'vorn' : 'plain');
    var o = chart.getOverlayById(id);
    out[name] = o === null ? 'missing' : o.isDrawing() ? 'placing'
        : o.name !== name || o.points.length !== options.points.length ? 'changed' : 'ok';
});
return out;
)")
                                       .arg(literal(QJsonArray::fromStringList(names))))
                                   .toObject();
    // Also catches a script that threw: its answer is an object with the single field "exception",
    // far smaller than the list of names.
    QCOMPARE(result.size(), names.size());
    for (const QString &name : names)
        QVERIFY2(result.value(name).toString() == QLatin1String("ok"),
                 qPrintable(name + QStringLiteral(": ") + result.value(name).toString()));

    // All drawn together without an error; a finished single-bar measurement switches to
    // the weak magnet on its first redraw.
    QCOMPARE(redraw_errors(), QJsonArray());
    // Has to come after redraw_errors(), which causes the redraw that changes the mode; both kinds
    // were created with strong_magnet.
    QCOMPARE(run(QStringLiteral("return chart.getOverlayById('tool-tamkDan').mode;")).toString(), QStringLiteral("weak_magnet"));
    QCOMPARE(run(QStringLiteral("return chart.getOverlayById('tool-tamkYing').mode;")).toString(), QStringLiteral("weak_magnet"));
    // Restoring reports nothing to the host.
    QCOMPARE(host_calls(QStringLiteral("insert_overlay")), QJsonArray());

    // An explicit null has to mean the same as no argument: remove all.
    run(QStringLiteral("removeDrawing(null);"));
    // Returns the names still present rather than a count, so a failure shows which tools were
    // left behind.
    QCOMPARE(run(QStringLiteral("return %1.filter(function (n) { return chart.getOverlayById('tool-' + n) !== null; });")
                     .arg(literal(QJsonArray::fromStringList(names))))
                 .toArray(),
             QJsonArray());
}

// The batch has 351 entries: one for stored-1, which already exists, 300 segments, and 50 repeats,
// one after each segment whose number divides by six. The onRemoved handlers are attached by tool
// name after the creation and reach the drawings already there.
void TestPageOverlays::a_stored_id_is_created_once()
{
    // The library calls onRemoved once per drawing it removes, which counts the drawings of
    // an id.
    const QJsonObject result = run(QStringLiteral(R"(
var bars = chart.getDataList();
var at = function (k, value) { return { timestamp: bars[k].timestamp, dataIndex: k, value: value }; };
var line = function (id, value) {
    return { name: 'horizontalStraightLine', id: id, points: [at(80, value)], mode: 'weak_magnet', visible: true };
};
var first = addDrawing(line('stored-1', 103), 'plain');
var again = addDrawing(line('stored-1', 107), 'plain');
var batch = [[line('stored-1', 108), 'plain']];
for (var i = 0; i < 300; i++) {
    batch.push([{ name: 'segment', id: 'many-' + i, points: [at(40 + i % 80, 101), at(50 + i % 80, 106)],
                  mode: 'weak_magnet', visible: i % 2 === 0 }, 'plain']);
    if (i % 6 === 0) {
        batch.push([{ name: 'segment', id: 'many-' + i, points: [at(40, 99), at(41, 99)] }, 'plain']);
    }
}
var created = addDrawings(batch);
var createdAgain = addDrawings(batch);
var removed = {};
chart.overrideOverlay({ name: 'horizontalStraightLine', onRemoved: function (e) { removed[e.overlay.id] = (removed[e.overlay.id] || 0) + 1; } });
chart.overrideOverlay({ name: 'segment', onRemoved: function (e) { removed[e.overlay.id] = (removed[e.overlay.id] || 0) + 1; } });
var kept = chart.getOverlayById('stored-1').points[0].value;
var hidden = chart.getOverlayById('many-1').visible;
removeDrawing('stored-1');
removeDrawing();
return { first: first, again: again, created: created.length, createdAgain: createdAgain.length, kept: kept,
         hidden: hidden, removed: removed };
)"))
                                   .toObject();
    QCOMPARE(result.value(QLatin1String("first")).toString(), QStringLiteral("stored-1"));
    QCOMPARE(result.value(QLatin1String("again")).toString(), QStringLiteral("stored-1"));
    // 300 of 351 entries: stored-1 was there before the batch, and a repeat within the batch is
    // dropped as well.
    QCOMPARE(result.value(QLatin1String("created")).toInt(), 300);
    // Giving the whole batch again creates nothing, since each id is now taken.
    QCOMPARE(result.value(QLatin1String("createdAgain")).toInt(), 0);
    // The first creation stands: the later ones changed nothing.
    QCOMPARE(result.value(QLatin1String("kept")).toDouble(), 103.0);
    // many-1 has an odd number and was stored with visible false, so it must come out hidden.
    QCOMPARE(result.value(QLatin1String("hidden")).toBool(), false);
    const QJsonObject removed = result.value(QLatin1String("removed")).toObject();
    // The 300 segments and stored-1.
    QCOMPARE(removed.size(), 301);
    // A count of 2 would mean that a second drawing was hiding behind the id, which
    // getOverlayById() alone could not show.
    for (auto it = removed.begin(); it != removed.end(); ++it)
        QVERIFY2(it.value().toInt() == 1, qPrintable(it.key()));
    QCOMPARE(redraw_errors(), QJsonArray());
}

// Each case is stored differently: open-ended waves with three points, a complete segment, a box
// with one point, and a segment with no points at all. Only the last is meant to be placed by
// hand.
void TestPageOverlays::stored_points_never_leave_a_drawing_in_placing()
{
    // The any-wave tool takes an open number of points and a box stored with one point is
    // short of one: the library would keep either in placing, where it takes the next
    // clicks and is pushed out by the next drawing created.
    const QJsonObject result = run(QStringLiteral(R"(
var bars = chart.getDataList();
var at = function (k, value) { return { timestamp: bars[k].timestamp, dataIndex: k, value: value }; };
var waves = function (id) { return [{ name: 'anyWaves', id: id, points: [at(70, 101), at(75, 108), at(80, 103)] }, 'plain']; };
var ids = addDrawings([waves('waves-1'), [{ name: 'segment', id: 'seg', points: [at(60, 101), at(66, 104)] }, 'plain'],
                       waves('waves-2'), waves('waves-1')]);
var single = addDrawing({ name: 'tamkXiang', id: 'half-box', points: [at(90, 104)] }, 'plain');
var placing = addDrawing({ name: 'segment', mode: 'weak_magnet', visible: true }, 'plain');
var state = function (id) { var o = chart.getOverlayById(id); return o === null ? 'missing' : o.isDrawing() ? 'placing' : 'done'; };
return { ids: ids, states: ['waves-1', 'waves-2', 'seg', 'half-box', placing].map(state),
         points: chart.getOverlayById('waves-2').points.length };
)"))
                                   .toObject();
    // The ids come back in another order than the batch: waves-1 leads the batch, yet seg is first
    // here. The second waves-1 adds no entry.
    QCOMPARE(result.value(QLatin1String("ids")).toArray(),
             (QJsonArray{QStringLiteral("seg"), QStringLiteral("waves-1"), QStringLiteral("waves-2")}));
    // The fifth state guards the other side: a drawing created without points must stay in
    // placing, or the user could not place it with the mouse.
    QCOMPARE(result.value(QLatin1String("states")).toArray(),
             (QJsonArray{QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("done"),
                         QStringLiteral("placing")}));
    // Finishing the wave early must neither add nor drop a point.
    QCOMPARE(result.value(QLatin1String("points")).toInt(), 3);
    QCOMPARE(redraw_errors(), QJsonArray());
}

// Takes three vertical lines and removes b, then an id that does not exist, then everything. The
// present() helper lists the survivors after each step.
void TestPageOverlays::remove_one_or_all()
{
    const QJsonObject result = run(QStringLiteral(R"(
var bars = chart.getDataList();
var line = function (id, k) {
    return { name: 'verticalStraightLine', id: id, points: [{ timestamp: bars[k].timestamp, dataIndex: k, value: 105 }] };
};
['a', 'b', 'c'].forEach(function (id, i) { addDrawing(line(id, 70 + i), 'plain'); });
var present = function () { return ['a', 'b', 'c'].filter(function (id) { return chart.getOverlayById(id) !== null; }); };
removeDrawing('b');
var afterOne = present();
removeDrawing('no-such-id');
var afterUnknown = present();
var placing = addDrawing({ name: 'segment', mode: 'weak_magnet', visible: true }, 'plain');
var placingFound = chart.getOverlayById(placing) !== null && chart.getOverlayById(placing).isDrawing();
removeDrawing(null);
return { afterOne: afterOne, afterUnknown: afterUnknown, placingFound: placingFound, afterAll: present(),
         placingGone: chart.getOverlayById(placing) === null };
)"))
                                   .toObject();
    QCOMPARE(result.value(QLatin1String("afterOne")).toArray(), (QJsonArray{QStringLiteral("a"), QStringLiteral("c")}));
    // An unknown id changes nothing; above all it must not be treated like a missing id, which
    // removes all.
    QCOMPARE(result.value(QLatin1String("afterUnknown")).toArray(), (QJsonArray{QStringLiteral("a"), QStringLiteral("c")}));
    // Shows that the unfinished drawing was there and in placing. Without this, finding it gone
    // afterwards would prove nothing.
    QVERIFY(result.value(QLatin1String("placingFound")).toBool());
    QCOMPARE(result.value(QLatin1String("afterAll")).toArray(), QJsonArray());
    QVERIFY(result.value(QLatin1String("placingGone")).toBool());
}

// showDrawings() takes pairs of id and visibility. The first call swaps both drawings and carries
// an unknown id, which must be passed over without stopping the rest.
void TestPageOverlays::show_and_hide()
{
    const QJsonArray result = run(QStringLiteral(R"(
var bars = chart.getDataList();
var line = function (id, visible) {
    return { name: 'priceLine', id: id, points: [{ timestamp: bars[90].timestamp, dataIndex: 90, value: 104 }], visible: visible };
};
addDrawing(line('shown', true), 'plain');
addDrawing(line('hidden', false), 'plain');
var seen = function () { return [chart.getOverlayById('shown').visible, chart.getOverlayById('hidden').visible]; };
var out = [seen()];
showDrawings([['shown', false], ['hidden', true], ['no-such-id', true]]);
out.push(seen());
showDrawings([['shown', true]]);
out.push(seen());
removeDrawing();
return out;
)"))
                                  .toArray();
    // Three snapshots of shown and hidden: as created, after the swap, and after a call that names
    // only shown. In the last one hidden keeps its true, so drawings left out of a call are not
    // touched.
    QCOMPARE(result, (QJsonArray{QJsonArray{true, false}, QJsonArray{false, true}, QJsonArray{true, true}}));
}

// The points are the high 110 and the low 100 of the measured bar. As the y axis returns the price
// unchanged, a line's y is its price. The figures come as three groups: solid lines, dashed lines
// and labels.
void TestPageOverlays::restored_measurement_draws_its_ladder()
{
    // The library keeps the template's figure function on the drawing; called with a y axis
    // that maps a price to itself, it shows the rows, kinds and labels of the ladder.
    const QJsonObject result = run(QStringLiteral(R"(
var t = %1;
var id = addDrawing({ name: 'tamkDan', id: 'ladder', points: [{ timestamp: t, value: 110 }, { timestamp: t, value: 100 }],
                      mode: 'strong_magnet', visible: true }, 'vorn');
var o = chart.getOverlayById(id);
var figures = o.createPointFigures({ overlay: o, coordinates: [], bounding: { width: 500, height: 300 },
    precision: { price: 2, volume: 1 }, xAxis: null, yAxis: { convertToPixel: function (v) { return v; } } });
return {
    kinds: figures.map(function (f) { return f.type; }),
    solid: figures[0].attrs.map(function (a) { return a.coordinates[0].y; }),
    dashed: figures[1].attrs.length,
    dash: figures[1].styles,
    across: figures[0].attrs.concat(figures[1].attrs).every(function (a) {
        return a.coordinates[0].x === 0 && a.coordinates[1].x === 500 && a.coordinates[0].y === a.coordinates[1].y; }),
    labels: figures[2].attrs.map(function (a) { return a.text; }),
    labelsAtRight: figures[2].attrs.every(function (a) { return a.x === 500 && a.align === 'right' && a.baseline === 'bottom'; }),
    labelsDeaf: figures[2].ignoreEvent,
    styles: o.styles
};
)")
                                       .arg(time_of(kMeasureBar)))
                                   .toObject();
    QCOMPARE(result.value(QLatin1String("kinds")).toArray(),
             (QJsonArray{QStringLiteral("line"), QStringLiteral("line"), QStringLiteral("text")}));
    const QJsonArray solid = result.value(QLatin1String("solid")).toArray();
    // Five solid and six dashed lines make the eleven rungs, matching the eleven labels checked
    // further down.
    QCOMPARE(solid.size(), 5);
    // The rungs are computed in floating point, so they are compared with a small tolerance
    // instead of for equality.
    for (const auto &[i, price] : {std::pair{0, 110.0}, {1, 100.0}, {2, 72.7}, {3, 45.6}, {4, 12.0}})
        QVERIFY(std::abs(solid.at(i).toDouble() - price) < 1e-9);
    QCOMPARE(result.value(QLatin1String("dashed")).toInt(), 6);
    QCOMPARE(result.value(QLatin1String("dash")).toObject(),
             (QJsonObject{{QStringLiteral("style"), QStringLiteral("dashed")}, {QStringLiteral("dashedValue"), QJsonArray{8, 4}}}));
    QVERIFY(result.value(QLatin1String("across")).toBool());
    QStringList labels;
    for (const QJsonValue &v : result.value(QLatin1String("labels")).toArray())
        labels.append(v.toString());
    // Solid and dashed rungs are mixed here, from the top price down. Labels drop trailing zeros:
    // 110 and 12, not 110.00 and 12.00.
    QCOMPARE(labels, (QStringList{"110 (a线)", "100 (b线)", "91.7 (1线)", "84.9 (2线)", "72.7 (3线)", "65.8 (4线)",
                                  "58.7 (5线)", "45.6 (6线)", "36.6 (7线)", "27.1 (8线)", "12 (极线)"}));
    QVERIFY(result.value(QLatin1String("labelsAtRight")).toBool());
    // Labels take no mouse events, so a click on one does not count as a click on the drawing.
    QVERIFY(result.value(QLatin1String("labelsDeaf")).toBool());
    // The drawing was created without styles, so the orange line and the transparent label
    // background are the page's own.
    const QJsonObject styles = result.value(QLatin1String("styles")).toObject();
    QCOMPARE(styles.value(QLatin1String("line")).toObject().value(QLatin1String("color")).toString(), QStringLiteral("#ff9600"));
    QCOMPARE(styles.value(QLatin1String("text")).toObject().value(QLatin1String("backgroundColor")).toString(),
             QStringLiteral("rgba(0, 0, 0, 0)"));
    QCOMPARE(redraw_errors(), QJsonArray());
    run(QStringLiteral("removeDrawing();"));
}

// Both axes return their input, so x is a bar's index and y a price. The script swaps
// chart.getVisibleRange for one that covers all bars, takes the figures, and puts the real
// function back at once, since the chart itself goes on using it.
void TestPageOverlays::time_cycle_counts_from_the_first_bar()
{
    const QJsonObject result = run(QStringLiteral(R"(
var bars = chart.getDataList();
var id = addDrawing({ name: 'iSHI', id: 'cycle', points: [{ timestamp: bars[0].timestamp, dataIndex: 0, value: bars[0].high }] }, 'plain');
var o = chart.getOverlayById(id);
var axis = { convertToPixel: function (v) { return v; } };
var figuresNow = function () {
    return o.createPointFigures({ overlay: o, coordinates: [], bounding: { width: 500, height: 300 },
        precision: { price: 2, volume: 1 }, xAxis: axis, yAxis: axis });
};
var countLabels = function (list) {
    var n = 0;
    list.filter(function (f) { return f.type === 'text'; }).forEach(function (f) { n += f.attrs.length; });
    return n;
};
// Marks of bars out of view are left out of the frame; with every bar in view all are drawn.
var partly = countLabels(figuresNow());
var visibleRange = chart.getVisibleRange;
chart.getVisibleRange = function () { return { from: 0, to: bars.length, realFrom: 0, realTo: bars.length }; };
var figures = figuresNow();
chart.getVisibleRange = visibleRange;
var labels = [];
figures.filter(function (f) { return f.type === 'text'; }).forEach(function (f) {
    f.attrs.forEach(function (a) { labels.push(Number(a.text)); });
});
removeDrawing();
return { groups: figures.map(function (f) { return f.type + ' ' + (f.type === 'text' ? f.styles.backgroundColor : f.styles.color); }), labels: labels.sort(function (a, b) { return a - b; }),
         first: figures[8].attrs[0], partly: partly };
)"))
                                   .toObject();
    const QString grey = QStringLiteral("rgba(146, 154, 165, .2)");
    const QString blue = QStringLiteral("rgba(22, 119, 255, .7)");
    const QString red = QStringLiteral("#f92855");
    const QString other = QStringLiteral("rgba(255, 150, 0, .4)");
    QJsonArray groups;
    // The kind is the outer loop: four line groups, four polygon groups, four text groups, each in
    // the same order of colours. Text therefore starts at index 8, which is where the script takes
    // its first label from.
    for (const char *type : {"line", "polygon", "text"}) {
        for (const QString &color : {grey, blue, red, other})
            groups.append(QString::fromLatin1(type) + QLatin1Char(' ') + color);
    }
    QCOMPARE(result.value(QLatin1String("groups")).toArray(), groups);
    // Counts up to 128 fit in the 130 bars from the first one.
    const QJsonArray labels = result.value(QLatin1String("labels")).toArray();
    // The script sorts the labels as numbers, so the first and last are the smallest and largest
    // count.
    QCOMPARE(labels.first().toInt(), 1);
    QCOMPARE(labels.last().toInt(), 128);
    QCOMPARE(labels.size(), 46);
    // Holds only while the window is too narrow for all 130 bars; a wider view would draw every
    // mark at once.
    QVERIFY(result.value(QLatin1String("partly")).toInt() < 46);
    // Count 1 stands on the first bar: grey, 20 px above 6 px over its high.
    const QJsonObject first = result.value(QLatin1String("first")).toObject();
    QCOMPARE(first.value(QLatin1String("text")).toString(), QStringLiteral("1"));
    QCOMPARE(first.value(QLatin1String("x")).toDouble(), 0.0);
    // The first bar's high is 106.8, so the label's y is 106.8 - 31 = 75.8. Pixels grow downwards,
    // which is why a place above the bar is a smaller number.
    QCOMPARE(first.value(QLatin1String("y")).toDouble(), m_bars.first().high - 6 - 20 - 5);
}

void TestPageOverlays::mouse_finishes_moves_and_right_clicks_drawings()
{
    run(QStringLiteral("hostCalls.length = 0;"));
    // Created without id and points: the page returns an id of its own and waits for the mouse to
    // place the drawing.
    const QString id = run(QStringLiteral("return addDrawing({ name: 'tamkDan', mode: 'strong_magnet', visible: true }, 'vorn');"))
                           .toString();
    QVERIFY(!id.isEmpty());
    // A click just above the high snaps to it: the ladder runs from the high to the low.
    click(pixel(kMeasureBar, 110) - QPoint(0, 2));
    // One click has to be enough. The page supplies the second point itself, and only a finished
    // drawing is reported.
    QTRY_COMPARE(host_calls(QStringLiteral("insert_overlay")).size(), 1);
    const QJsonArray args = host_calls(QStringLiteral("insert_overlay")).first().toObject().value(QLatin1String("args")).toArray();
    QCOMPARE(args.size(), 2);
    QCOMPARE(args.at(1).toInt(), kSeries);
    const QJsonObject record = args.at(0).toObject();
    // keys() is in alphabetical order, so the list is too. Comparing it whole also makes sure that
    // no further field gets into the stored record.
    QCOMPARE(record.keys(), (QStringList{"id", "key", "mode", "name", "points", "styles"}));
    QCOMPARE(record.value(QLatin1String("key")).toString(), QStringLiteral("D1"));
    QCOMPARE(record.value(QLatin1String("id")).toString(), id);
    QCOMPARE(record.value(QLatin1String("name")).toString(), QStringLiteral("tamkDan"));
    const QJsonArray points = record.value(QLatin1String("points")).toArray();
    QCOMPARE(points.size(), 2);
    // Exactly 110, though the click was two points higher: the strong magnet set the price, not
    // the mouse.
    QCOMPARE(points.at(0).toObject().value(QLatin1String("value")).toDouble(), 110.0);
    // JSON has only floating-point numbers; milliseconds of this size fit into one without loss,
    // so converting back is exact.
    QCOMPARE(qint64(points.at(0).toObject().value(QLatin1String("timestamp")).toDouble()), ms(m_bars.at(kMeasureBar).day));
    // The second point is compared as a whole: the bar's low and the same timestamp, and nothing
    // else, not even a dataIndex.
    QCOMPARE(points.at(1).toObject(), (QJsonObject{{QStringLiteral("value"), 100.0},
                                                   {QStringLiteral("timestamp"), double(ms(m_bars.at(kMeasureBar).day))}}));
    QCOMPARE(redraw_errors(), QJsonArray());
    QCOMPARE(run(QStringLiteral("return chart.getOverlayById(%1).mode;").arg(literal(id))).toString(), QStringLiteral("weak_magnet"));

    // A press and release on a ladder line rewrites the record.
    const QPoint on_line(300, pixel(kMeasureBar, 100).y());
    click(on_line);
    // The mouse does not move between press and release here, and still exactly one update is
    // expected.
    QTRY_COMPARE(host_calls(QStringLiteral("update_overlay")).size(), 1);
    const QJsonArray moved = host_calls(QStringLiteral("update_overlay")).first().toObject().value(QLatin1String("args")).toArray();
    QCOMPARE(moved.at(0).toObject().value(QLatin1String("id")).toString(), id);
    QCOMPARE(moved.at(1).toInt(), kSeries);

    // A right click opens the measurement menu with the first point, and the drawing stays.
    click(on_line, Qt::RightButton);
    QTRY_COMPARE(host_calls(QStringLiteral("vorn_right_menu")).size(), 1);
    const QJsonArray menu = host_calls(QStringLiteral("vorn_right_menu")).first().toObject().value(QLatin1String("args")).toArray();
    QCOMPARE(menu.at(0).toString(), id);
    QCOMPARE(menu.at(1).toObject().value(QLatin1String("value")).toDouble(), 110.0);
    QVERIFY(run(QStringLiteral("return chart.getOverlayById(%1) !== null;").arg(literal(id))).toBool());
    // Clears the ladder away, so that the next right click cannot land on one of its lines instead
    // of the plain one.
    run(QStringLiteral("removeDrawing();"));

    // Any other drawing: the plain menu, and it stays too.
    const QString line = run(QStringLiteral("var b = chart.getDataList()[90];"
                                            "return addDrawing({ name: 'horizontalStraightLine', id: 'plain-line', mode: 'weak_magnet',"
                                            " points: [{ timestamp: b.timestamp, dataIndex: 90, value: 106.5 }] }, 'plain');"))
                             .toString();
    click(QPoint(300, pixel(90, 106.5).y()), Qt::RightButton);
    QTRY_COMPARE(host_calls(QStringLiteral("overlay_right_menu")).size(), 1);
    // The plain menu gets just the id, without the point that the measurement menu receives.
    QCOMPARE(host_calls(QStringLiteral("overlay_right_menu")).first().toObject().value(QLatin1String("args")).toArray(),
             (QJsonArray{line}));
    QVERIFY(run(QStringLiteral("return chart.getOverlayById('plain-line') !== null;")).toBool());
    // Calls have not been cleared since the first right click, so the count must still be 1; a
    // second would mean that the plain drawing had opened the measurement menu as well.
    QCOMPARE(host_calls(QStringLiteral("vorn_right_menu")).size(), 1);
    run(QStringLiteral("removeDrawing();"));
    QCOMPARE(redraw_errors(), QJsonArray());
}

void TestPageOverlays::incomplete_measurement_is_dropped()
{
    run(QStringLiteral("hostCalls.length = 0;"));
    // In the body the strong magnet snaps to a body end, which gives no second price.
    const QString dan = run(QStringLiteral("return addDrawing({ name: 'tamkDan', mode: 'strong_magnet', visible: true }, 'vorn');"))
                            .toString();
    // 104 lies midway between the open 105 and the close 103. Whichever end the magnet picks,
    // neither is the high or the low, so the outcome does not depend on rounding.
    click(pixel(kMeasureBar, 104));
    QTRY_VERIFY(run(QStringLiteral("return chart.getOverlayById(%1) === null;").arg(literal(dan))).toBool());

    // A box finished after its first point (the library's double click), through the
    // drawing's own draw-end callback.
    const QJsonValue box = run(QStringLiteral(R"(
var bars = chart.getDataList();
var id = addDrawing({ name: 'tamkXiang', mode: 'weak_magnet', visible: true }, 'plain');
var o = chart.getOverlayById(id);
o.points = [{ timestamp: bars[50].timestamp, dataIndex: 50, value: 104 }];
o.forceComplete();
o.onDrawEnd({ overlay: o });
return chart.getOverlayById(id) === null;
)"));
    QVERIFY(box.toBool());
    // A call that should not come cannot be waited for, so a late one gets 200 ms to arrive. The
    // check after it covers the measurement and the box alike.
    QTest::qWait(200);
    QCOMPARE(host_calls(QStringLiteral("insert_overlay")), QJsonArray());

    // A right click while placing drops the drawing without a menu.
    const QString placing = run(QStringLiteral("return addDrawing({ name: 'tamkYing', mode: 'strong_magnet', visible: true }, 'vorn');"))
                                .toString();
    click(pixel(kMeasureBar, 107), Qt::RightButton);
    QTRY_VERIFY(run(QStringLiteral("return chart.getOverlayById(%1) === null;").arg(literal(placing))).toBool());
    // The other half of the right-click rule: during placing the drawing goes, and the host hears
    // nothing about it.
    QCOMPARE(host_calls(QStringLiteral("vorn_right_menu")), QJsonArray());
    QCOMPARE(redraw_errors(), QJsonArray());
}

void TestPageOverlays::time_marks_are_a_daily_drawing_and_keep_their_bars()
{
    run(QStringLiteral("hostCalls.length = 0;"));
    QJsonArray texts;
    QJsonArray times;
    for (const Bar &b : m_bars) {
        // One text for each bar, in the same order as the times; 无 marks a bar without a mark.
        texts.append(kTermDays.contains(b.day) ? QStringLiteral("转折") : QStringLiteral("无"));
        times.append(double(ms(b.day)));
    }
    // The arguments are texts, times, colour and a distance. That 20 is stored as the point's
    // value and comes back in the expected height of the marks below.
    const QString id = run(QStringLiteral("return addTimeMarks(%1, %2, '#935edb', 20);").arg(literal(texts), literal(times))).toString();
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE(host_calls(QStringLiteral("insert_overlay")).size(), 1);
    const QJsonArray args = host_calls(QStringLiteral("insert_overlay")).first().toObject().value(QLatin1String("args")).toArray();
    QCOMPARE(args.at(1).toInt(), kSeries);
    const QJsonObject record = args.at(0).toObject();
    QCOMPARE(record.value(QLatin1String("key")).toString(), QStringLiteral("D1"));
    QCOMPARE(record.value(QLatin1String("id")).toString(), id);
    QCOMPARE(record.value(QLatin1String("name")).toString(), QStringLiteral("iNong"));
    // The single point has no timestamp, and its value is the distance of 20, not a price. The
    // bars are named by the times in extendData.
    QCOMPARE(record.value(QLatin1String("points")).toArray(),
             (QJsonArray{QJsonObject{{QStringLiteral("dataIndex"), 0}, {QStringLiteral("value"), 20}}}));
    // Both lists are stored in full, the 无 entries included, so text and time go on pairing by
    // position.
    QCOMPARE(record.value(QLatin1String("extendData")).toObject(),
             (QJsonObject{{QStringLiteral("texts"), texts}, {QStringLiteral("times"), times}}));
    const QJsonObject styles = record.value(QLatin1String("styles")).toObject();
    QCOMPARE(styles.value(QLatin1String("line")).toObject(),
             (QJsonObject{{QStringLiteral("style"), QStringLiteral("dashed")}, {QStringLiteral("color"), QStringLiteral("#935edb")}}));
    QCOMPARE(styles.value(QLatin1String("text")).toObject(),
             (QJsonObject{{QStringLiteral("color"), QStringLiteral("#fff")}, {QStringLiteral("backgroundColor"), QStringLiteral("#935edb")}}));
    // Shown on the daily chart.
    QVERIFY(run(QStringLiteral("return chart.getOverlayById(%1).visible;").arg(literal(id))).toBool());

    // The marks stand under the bars of their days, also after a new day's bar arrives.
    const QString marked_days = QStringLiteral(R"(
var o = chart.getOverlayById(%1);
var axis = { convertToPixel: function (v) { return v; } };
var figures = o.createPointFigures({ overlay: o, coordinates: [], bounding: { width: 500, height: 300 },
    precision: { price: 2, volume: 1 }, xAxis: axis, yAxis: axis });
var bars = chart.getDataList();
return figures[2].attrs.map(function (a) { return [bars[a.x].timestamp, a.text, Math.round(a.y - bars[a.x].low)]; });
)")
                                    .arg(literal(id));
    QJsonArray expected;
    for (const Bar &b : m_bars) {
        // The y expected is the low plus 6 + 20 + 25 = 51, below the bar because pixels grow
        // downwards. With the unchanged axis, a label's x is the index of its bar, which the
        // script turns back into a timestamp.
        if (kTermDays.contains(b.day))
            expected.append(QJsonArray{double(ms(b.day)), QStringLiteral("转折"), 6 + 20 + 25});
    }
    // A term day without a bar would silently be missing from the expected list; this makes sure
    // that all eight are in it.
    QCOMPARE(expected.size(), kTermDays.size());
    QCOMPARE(run(marked_days).toArray(), expected);
    run(QStringLiteral("var last = chart.getDataList()[chart.getDataList().length - 1];"
                       "chart.updateData({ timestamp: last.timestamp + 3 * 86400000, open: 104, high: 105, low: 103, close: 104.5, volume: 0 });"));
    // The new timestamp is three days after the last bar, so the bar is appended instead of
    // replacing the last one.
    QTRY_COMPARE(run(QStringLiteral("return chart.getDataList().length;")).toInt(), kBars + 1);
    // Marks paired by position from the newest bar would have moved by one here; marks paired by
    // time stay with their days.
    QCOMPARE(run(marked_days).toArray(), expected);

    // Marks stored as a plain text list pair from the newest bar backwards.
    const QJsonArray plain = run(QStringLiteral(R"(
var id = addDrawing({ name: 'iNong', id: 'old-marks', points: [{ dataIndex: 0, value: 40 }], extendData: ['15', '无', '*20'],
                      styles: { line: { color: '#fe7241' } }, mode: 'weak_magnet', visible: true }, 'plain');
var o = chart.getOverlayById(id);
var axis = { convertToPixel: function (v) { return v; } };
var figures = o.createPointFigures({ overlay: o, coordinates: [], bounding: { width: 500, height: 300 },
    precision: { price: 2, volume: 1 }, xAxis: axis, yAxis: axis });
removeDrawing(id);
return figures[2].attrs.map(function (a) { return [a.x, a.text]; });
)"))
                                 .toArray();
    // There are 131 bars now, so the three texts fall on bars 128, 129 and 130. 15 stands on 128,
    // which is kBars - 2, 无 draws nothing on 129, and *20 stands on 130, which is kBars.
    QCOMPARE(plain, (QJsonArray{QJsonArray{kBars - 2, QStringLiteral("15")}, QJsonArray{kBars, QStringLiteral("*20")}}));
    QCOMPARE(redraw_errors(), QJsonArray());

    // Off the daily chart the marks are made hidden, and still stored.
    run(QStringLiteral("hostCalls.length = 0; prion = 'H1';"));
    // prion is the page's current period, set to H1 just before. The call is otherwise the same as
    // on the daily chart.
    const QString hidden = run(QStringLiteral("return addTimeMarks(['转折'], [chart.getDataList()[5].timestamp], '#935edb', 20);")).toString();
    QVERIFY(!run(QStringLiteral("return chart.getOverlayById(%1).visible;").arg(literal(hidden))).toBool());
    QTRY_COMPARE(host_calls(QStringLiteral("insert_overlay")).size(), 1);
    // Undoes what init() does not: the period goes back to D1 and the added bar is cut off, as
    // later tests count on exactly 130 bars.
    run(QStringLiteral("prion = 'D1'; removeDrawing(); chart.applyNewData(chart.getDataList().slice(0, %1), true);").arg(kBars));
    QTRY_COMPARE(run(QStringLiteral("return chart.getDataList().length;")).toInt(), kBars);
}

// getKline() answers through callback_inong with the name it was asked for, the bars and the
// series number. For the case without a host, the script takes window.connection away and puts it
// back at its end; had the page thrown, run() would give an object, which reads as 0 instead of 1.
void TestPageOverlays::get_kline_hands_over_bars_and_series()
{
    run(QStringLiteral("hostCalls.length = 0; getKline('iNong');"));
    QTRY_COMPARE(host_calls(QStringLiteral("callback_inong")).size(), 1);
    const QJsonArray args = host_calls(QStringLiteral("callback_inong")).first().toObject().value(QLatin1String("args")).toArray();
    QCOMPARE(args.size(), 3);
    QCOMPARE(args.at(0).toString(), QStringLiteral("iNong"));
    QCOMPARE(args.at(1).toArray().size(), kBars);
    // Confirms that the page read the date text as local midnight, the same moment that ms()
    // computes.
    QCOMPARE(qint64(args.at(1).toArray().first().toObject().value(QLatin1String("timestamp")).toDouble()),
             ms(m_bars.first().day));
    QCOMPARE(args.at(2).toInt(), kSeries);
    // Without the host object the page calls nothing and throws nothing.
    QCOMPARE(run(QStringLiteral("var host = window.connection; window.connection = undefined; getKline('iNong');"
                                "addTimeMarks(['转折'], [1], '#935edb', 20); removeDrawing(); window.connection = host; return 1;"))
                 .toInt(),
             1);
}

void TestPageOverlays::own_figures_paint_as_the_library_does_data()
{
    // A figure kind, its attributes (drawn one by one, or handed over as one group), and
    // its styles.
    QTest::addColumn<QString>("kind");
    // Script source, not JSON: attributes and styles are pasted into the test script as they
    // stand, with unquoted names and single quotes.
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("styles");
    // Left open on purpose: each row that uses it adds its colours and the closing brace.
    const QString overlay_text = QStringLiteral(
        "{ style: 'fill', size: 12, family: 'Helvetica Neue', weight: 'normal', borderStyle: 'solid', borderSize: 1, "
        "borderRadius: 2, borderColor: '#1677FF', paddingLeft: 4, paddingRight: 4, paddingTop: 4, paddingBottom: 4, ");
    QTest::newRow("ladder labels, no background") << QStringLiteral("text")
        << QStringLiteral("[{ x: 300, y: 40.4, text: '3501.16 (1线)', align: 'right', baseline: 'bottom' },"
                          " { x: 300, y: 52.7, text: '12 (极线)', align: 'right', baseline: 'bottom' }]")
        << true << overlay_text + QStringLiteral("color: '#ff9600', backgroundColor: 'rgba(0, 0, 0, 0)' }");
    // The three boxes overlap and are see-through, so colours add up where they meet. Filling them
    // as one shape would give other pixels than painting them one after the other.
    QTest::newRow("overlapping cycle counts on a coloured box") << QStringLiteral("text")
        << QStringLiteral("[{ x: 40.5, y: 60.25, text: '8', align: 'center', baseline: 'bottom' },"
                          " { x: 46.5, y: 62.75, text: '123', align: 'center', baseline: 'bottom' },"
                          " { x: 52.3, y: 58.1, text: '21', align: 'center', baseline: 'bottom' }]")
        << true << overlay_text + QStringLiteral("color: '#fff', backgroundColor: 'rgba(22, 119, 255, .7)' }");
    QTest::newRow("one label, library defaults, centred") << QStringLiteral("text")
        << QStringLiteral("{ x: 150.6, y: 60.3, text: '3,502.50 (23.6%)', align: 'middle', baseline: 'middle' }")
        << false << QStringLiteral("{ color: '#1677FF', backgroundColor: '#f5f5f5' }");
    // style and borderColor now appear twice in the object. The later entry wins in a script, so
    // this row is drawn with stroke_fill and a black border.
    QTest::newRow("label with its own size and a framed box") << QStringLiteral("text")
        << QStringLiteral("[{ x: 10.5, y: 10.5, text: '无', width: 30, height: 18 }, { x: 60, y: 90, text: '转折', align: 'end', baseline: 'alphabetic' }]")
        << false << overlay_text + QStringLiteral("color: '#333', backgroundColor: '#fe7241', style: 'stroke_fill', borderColor: '#000' }");
    // The two triangles overlap, and with a see-through colour the shared part must come out as
    // dark as when they are painted singly.
    QTest::newRow("triangles, see-through colour") << QStringLiteral("polygon")
        << QStringLiteral("[{ coordinates: [{ x: 40.5, y: 50 }, { x: 36.5, y: 45 }, { x: 44.5, y: 45 }] },"
                          " { coordinates: [{ x: 42.2, y: 52.7 }, { x: 38.2, y: 47.7 }, { x: 46.2, y: 47.7 }] }]")
        << true << QStringLiteral("{ style: 'fill', color: 'rgba(255, 150, 0, .4)' }");
    QTest::newRow("polygon outline") << QStringLiteral("polygon")
        << QStringLiteral("[{ coordinates: [{ x: 20, y: 20 }, { x: 120.5, y: 30 }, { x: 60, y: 100.5 }] }]")
        << false << QStringLiteral("{ style: 'stroke_fill', color: '#f92855', borderColor: '#1677FF', borderSize: 2 }");
    // The horizontal line crosses both vertical ones, again in a see-through colour, and the
    // fractional coordinates bring in the rounding of line positions.
    QTest::newRow("dashed marks") << QStringLiteral("line")
        << QStringLiteral("[{ coordinates: [{ x: 40.5, y: 110 }, { x: 40.5, y: 60 }] },"
                          " { coordinates: [{ x: 43, y: 105.5 }, { x: 43, y: 50.5 }] },"
                          " { coordinates: [{ x: 0, y: 70.3 }, { x: 300, y: 70.3 }] }]")
        << true << QStringLiteral("{ style: 'dashed', color: 'rgba(146, 154, 165, .2)', dashedValue: [8, 4] }");
}

void TestPageOverlays::own_figures_paint_as_the_library_does()
{
    // The same attributes painted by the library's own drawing function, one by one as the
    // library draws a list, and by the figure the page registered under the kind's name;
    // then the places where each answers a mouse hit.
    QFETCH(QString, kind);
    QFETCH(QString, attrs);
    QFETCH(bool, group);
    QFETCH(QString, styles);
    // Both sides paint on canvases of 320 by 130. The pixel loop starts at 3, a pixel's alpha
    // byte, and compares the four bytes i - 3 to i. The hit test asks both sides at every second
    // pixel in each direction. A group is made from a copy of the list, which leaves the original
    // to the library's side.
    const QJsonObject result = run(QStringLiteral(R"(
var kind = %1;
var attrs = %2;
var styles = %3;
var library = {
    text: [klinecharts.utils.drawText, klinecharts.utils.checkCoordinateOnText],
    polygon: [klinecharts.utils.drawPolygon, klinecharts.utils.checkCoordinateOnPolygon],
    line: [klinecharts.utils.drawLine, klinecharts.utils.checkCoordinateOnLine]
}[kind];
var canvas = function () {
    var c = document.createElement('canvas');
    c.width = 320;
    c.height = 130;
    return c.getContext('2d');
};
var theirs = canvas();
[].concat(attrs).forEach(function (one) { library[0](theirs, one, styles); });
var ours = canvas();
var Figure = klinecharts.getFigureClass(kind);
var figure = new Figure({ name: kind, attrs: %4 ? figureGroup(attrs.slice()) : attrs, styles: styles });
figure.draw(ours);
var a = theirs.getImageData(0, 0, 320, 130).data;
var b = ours.getImageData(0, 0, 320, 130).data;
var differ = 0;
var painted = 0;
for (var i = 3; i < a.length; i += 4) {
    if (a[i] !== 0) { painted++; }
    if (a[i - 3] !== b[i - 3] || a[i - 2] !== b[i - 2] || a[i - 1] !== b[i - 1] || a[i] !== b[i]) { differ++; }
}
var hits = 0;
var missed = [];
for (var x = 0; x < 320; x += 2) {
    for (var y = 0; y < 130; y += 2) {
        var theirsHit = [].concat(attrs).some(function (one) { return library[1]({ x: x, y: y }, one, styles); });
        if (theirsHit) { hits++; }
        if (theirsHit !== figure.checkEventOn({ x: x, y: y })) { missed.push([x, y]); }
    }
}
return { painted: painted, differ: differ, hits: hits, missed: missed.slice(0, 5) };
)")
                                       .arg(literal(kind), attrs, styles, group ? QStringLiteral("true") : QStringLiteral("false")))
                                   .toObject();
    // Checked first, so that a script that threw fails with its own message and not with a
    // puzzling count of 0.
    QVERIFY2(!result.contains(QLatin1String("exception")), qPrintable(result.value(QLatin1String("exception")).toString()));
    // Two blank canvases would not differ either; this shows that the library did paint something.
    QVERIFY(result.value(QLatin1String("painted")).toInt() > 20);
    // No tolerance: a single pixel that differs in any of its four bytes fails the row.
    QCOMPARE(result.value(QLatin1String("differ")).toInt(), 0);
    // Likewise, two sides that never report a hit would agree everywhere.
    QVERIFY(result.value(QLatin1String("hits")).toInt() > 0);
    // Holds at most five of the points where the two sides disagree, enough to find the place from
    // the failure message.
    QCOMPARE(result.value(QLatin1String("missed")).toArray(), QJsonArray());
}

void TestPageOverlays::screenshot()
{
    run(QStringLiteral("removeDrawing(); hostCalls.length = 0;"));
    QJsonArray texts;
    QJsonArray times;
    for (const Bar &b : m_bars) {
        texts.append(kTermDays.contains(b.day) ? QStringLiteral("转折") : QStringLiteral("无"));
        times.append(double(ms(b.day)));
    }
    // A single-bar measurement from the low of a narrow bar (its whole ladder on screen), a
    // time cycle and the solar-term marks.
    run(QStringLiteral(R"(
var bars = chart.getDataList();
var n = %1, c = %2;
addDrawing({ name: 'tamkDan', id: 'shot-dan', points: [{ timestamp: bars[n].timestamp, dataIndex: n, value: bars[n].low },
            { value: bars[n].high, timestamp: bars[n].timestamp }], mode: 'strong_magnet', visible: true }, 'vorn');
addDrawing({ name: 'iSHI', id: 'shot-cycle', points: [{ timestamp: bars[c].timestamp, dataIndex: c, value: bars[c].high }],
             mode: 'weak_magnet', visible: true }, 'plain');
addTimeMarks(%3, %4, '#935edb', 20);
)")
           .arg(kNarrowBar)
           .arg(kCycleBar)
           .arg(literal(texts), literal(times)));
    // Redraws with all three drawings present, so errors that only show when they are together are
    // caught before the picture is taken.
    QCOMPARE(redraw_errors(), QJsonArray());
    // The page is painted apart from the widget; the wait gives the finished frame time to reach
    // the view before it is grabbed.
    QTest::qWait(500);

    const QImage image = m_view->grab().toImage();
    // VORN_OVERLAYS_SCREENSHOT has to be defined by the build as a string literal with the file's
    // path. Saving fails if that place cannot be written.
    QVERIFY(image.save(QStringLiteral(VORN_OVERLAYS_SCREENSHOT)));
    // The ladder's orange and the marks' purple are on the picture.
    int orange = 0;
    // Counts the marks' purple, #935edb; the other counter is for the ladder's #ff9600.
    int purple = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison adds 1 or 0. Red and green may be off by up to 11 from ff and 96,
            // and blue must be below 20, which allows for small shifts when the picture is
            // composed.
            orange += std::abs(c.red() - 0xff) < 12 && std::abs(c.green() - 0x96) < 12 && c.blue() < 20;
            purple += std::abs(c.red() - 0x93) < 12 && std::abs(c.green() - 0x5e) < 12 && std::abs(c.blue() - 0xdb) < 12;
        }
    }
    // A lower bound and no exact number, since the count varies with the screen's scale. A failure
    // prints the number that was found.
    QVERIFY2(orange > 1000, qPrintable(QString::number(orange)));
    QVERIFY2(purple > 200, qPrintable(QString::number(purple)));
}

int main(int argc, char **argv)
{
    // The web engine shares OpenGL contexts with the widgets: set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it: the web view that the test owns
    // must not outlive the application.
    TestPageOverlays test;
    // Returns the number of failed tests, so the exit code is 0 only if all of them passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_page_overlays.moc"
