// Drawings in a real chart page, end to end: a drawing placed with the mouse reaches the
// user's drawing table, comes back on its own period after a period change and after the
// card is built again on the same data folder, the delete requests act on page and store
// together, the right-click menus delete, late reports are filed under the instrument they
// were drawn on, incomplete or foreign records are never stored or run, and the time marks
// are computed and stored as a daily drawing.

#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include "chart/chart_bar.h"
#include "chart/chart_interface.h"
#include "chart/chart_vocabulary.h"
#include "chart/frameless_web_engine_view.h"
#include "chart/overlay_control.h"
#include "support/screens/chart_env.h"
#include "settings/theme.h"
#include "fluent/round_menu.h"
#include "support/feed_peer.h"
#include "support/log_capture.h"
#include "support/test_env.h"

using testsupport::FeedPeer;

namespace {

using testsupport::Instrument;

// The main instrument of the tests: helpers default to it, initTestCase() adds it to the watch
// list and init() opens it. kOther serves as the second instrument, whose rows must stay apart
// from these.
const Instrument kStock{QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock")};
const Instrument kOther{QStringLiteral("rb2405"), QStringLiteral("螺纹钢"), QStringLiteral("future")};

// A value written as a script literal.
QString lit(const QJsonValue &v)
{
    // An object can be the root of a JSON document, so it is written directly. Other values take
    // the detour through an array below.
    if (v.isObject()) {
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    // QJsonDocument takes only an object or an array as its root, so a plain value is wrapped in a
    // one-element array and the two brackets are cut off again: D1 becomes ["D1"] and then "D1".
    // The JSON escaping stays in place, so quotes inside a text cannot end the literal.
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Returns the first action whose text equals the label exactly, or null when the menu has none.
QAction *menu_item(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The timestamp is a bar time in milliseconds. It is stored as a double, which holds such values
// exactly because they lie far below 2^53.
QJsonObject point(qint64 timestamp, double value, int data_index)
{
    return QJsonObject{{QStringLiteral("timestamp"), double(timestamp)},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("dataIndex"), data_index}};
}

// Builds a drawing in the JSON shape that the store keeps. The key is the period the drawing
// belongs to, such as "D1" or "H1", and decides on which period it is visible.
QJsonObject record(const QString &key, const QString &id, const QString &name, const QJsonArray &points,
                   const QJsonValue &extend = QJsonValue::Undefined)
{
    QJsonObject r{{QStringLiteral("key"), key},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("mode"), QStringLiteral("weak_magnet")},
                  {QStringLiteral("points"), points},
                  {QStringLiteral("styles"), QJsonObject{}}};
    // Undefined stands for "not passed". The record then has no extendData member at all, which
    // differs from a member holding null.
    if (!extend.isUndefined())
        r.insert(QStringLiteral("extendData"), extend);
    return r;
}

} // namespace

// All tests share one feed, one store and, except for the restart test, one window, and init()
// brings page and store back to a known state before each. Rows reach the store in two ways:
// through the page or the card, as a user would cause it, or directly through seed(). The page and
// the store are then checked separately, with overlay() and stored(). Work in the page is
// asynchronous, so a check that follows a request usually waits with a QTRY macro.
class TestChartOverlays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void every_tool_is_created_through_the_card_data();
    void every_tool_is_created_through_the_card();
    void placed_drawing_is_stored_and_follows_its_period();
    void drawings_survive_a_restart();
    void delete_requests_act_on_page_and_store();
    void right_click_menus_delete_data();
    void right_click_menus_delete();
    void right_click_in_the_page_opens_the_menu();
    void late_reports_are_filed_under_their_instrument();
    void incomplete_measurements_are_not_stored();
    void stored_records_are_checked_before_they_run();
    void time_marks_are_stored_as_daily_drawings();
    void tool_bar_drives_the_chart();
    void bus_asks_for_scrolls_and_the_visible_range();
    void screenshots();
    void cleanupTestCase();

private:
    void build_window();
    void open(const Instrument &instrument, const QString &prion = QStringLiteral("D1"));
    QVariant js(const QString &script);
    int bar_count() { return js(QStringLiteral("chart.getDataList().length")).toInt(); }
    // The page's drawing of that id: {name, visible, mode, points}, or an empty map.
    QVariantMap overlay(const QString &id)
    {
        // A missing drawing gives null, which toMap() turns into an empty map, so isEmpty() means
        // that the page does not have the drawing. A hidden drawing still gives a filled map. The
        // id passes through lit(), so ids containing quotes work too.
        return js(QStringLiteral("(function () { var o = chart.getOverlayById(%1); return o ? { name: o.name, visible: "
                                 "o.visible, mode: o.mode, points: o.points } : null; })()")
                      .arg(lit(id)))
            .toMap();
    }
    QList<QJsonObject> stored(const Instrument &instrument = kStock) const;
    QJsonObject stored_one(const QString &id) const;
    void seed(const QJsonObject &r, const Instrument &instrument = kStock)
    {
        // Writes to the store behind the page's back. The page shows the row only after open() or
        // a newly built window loads it. A failed QVERIFY in a helper like this marks the test as
        // failed but returns only from the helper.
        QVERIFY(m_env_chart->db.insert_overlays(instrument.code, instrument.market, r));
    }
    // Pixel position in the view of a bar time and a price.
    QPoint pixel(qint64 timestamp, double value);
    // Index 0 is the oldest loaded bar. The tests use fixed indexes up to 290, which depend on the
    // 300 bars that build_window() waits for.
    qint64 bar_time(int index)
    {
        return js(QStringLiteral("chart.getDataList()[%1].timestamp").arg(index)).toLongLong();
    }
    double bar_value(int index, const char *field)
    {
        // The field is the name of a bar property, such as "high" or "low", and is put into the
        // script as it stands.
        return js(QStringLiteral("chart.getDataList()[%1].%2").arg(index).arg(QLatin1String(field))).toDouble();
    }
    // The web view passes input on to an inner widget, its focus proxy, and mouse events must be
    // sent there to reach the page. It is asked for at each use, so a rebuilt window needs no
    // extra care.
    QWidget *input() const { return m_chart->webView()->focusProxy(); }
    // Places a two-point tool. The chart takes two clicks within 500 ms for a double click,
    // so the clicks come at a user's pace.
    void click_twice(const QPoint &a, const QPoint &b)
    {
        QTest::mouseMove(input(), a);
        QTest::mouseClick(input(), Qt::LeftButton, {}, a);
        // 700 ms leaves a margin over the 500 ms double-click limit. With a shorter pause the
        // second click would not count as the tool's second point.
        QTest::qWait(700);
        QTest::mouseMove(input(), b);
        QTest::mouseClick(input(), Qt::LeftButton, {}, b);
    }

    // Members are destroyed in reverse order, so the data directory and the peer outlive the feed,
    // the environment and the window that use them.
    testsupport::TestEnv m_env;
    FeedPeer m_peer;
    std::unique_ptr<testsupport::DemoFeed> m_feed;
    std::unique_ptr<testsupport::ChartEnv> m_env_chart;
    std::unique_ptr<testsupport::ChartHarnessWindow> m_window;
    // Borrowed from m_window and set by build_window(). After m_window.reset() it must not be used
    // until build_window() has run again.
    ChartInterface *m_chart = nullptr;
};

QList<QJsonObject> TestChartOverlays::stored(const Instrument &instrument) const
{
    QList<QJsonObject> out;
    // A query without a result gives an empty list, just as a store without drawings does. The
    // first column of each row holds the drawing as JSON text.
    const std::optional<StoreRows> rows = m_env_chart->db.query_overlays(instrument.code, instrument.market);
    if (rows) {
        for (const StoreRow &row : *rows)
            out.append(QJsonDocument::fromJson(row.value(0).toString().toUtf8()).object());
    }
    return out;
}

// Searches only the rows of kStock. An unknown id gives an empty object, whose values read as
// undefined, so chained lookups in a QTRY check can run before the row exists.
QJsonObject TestChartOverlays::stored_one(const QString &id) const
{
    for (const QJsonObject &r : stored())
        if (r.value(QLatin1String("id")).toString() == id)
            return r;
    return {};
}

void TestChartOverlays::open(const Instrument &instrument, const QString &prion)
{
    // This only requests the change. The page loads the bars and drawings later, so callers wait
    // for the period, the bar count or a certain drawing before they go on.
    SYMBOL().set_chart_symbol(instrument.code, instrument.name, prion, instrument.market);
}

QVariant TestChartOverlays::js(const QString &script)
{
    return testsupport::run_script(m_chart->webView()->page(), script);
}

QPoint TestChartOverlays::pixel(qint64 timestamp, double value)
{
    // The result depends on the current scroll position and price scale of the candle pane.
    // Compute it after the chart has loaded and shortly before the click, since a pixel from an
    // earlier view may point elsewhere.
    const QVariantMap p = js(QStringLiteral("chart.convertToPixel({ timestamp: %1, value: %2 }, { paneId: 'candle_pane' })")
                                 .arg(timestamp)
                                 .arg(value))
                              .toMap();
    return QPoint(qRound(p.value(QStringLiteral("x")).toDouble()), qRound(p.value(QStringLiteral("y")).toDouble()));
}

void TestChartOverlays::build_window()
{
    // Assigning a new window would destroy the old one only after the new one exists. The restart
    // test therefore resets m_window first, so that the two do not overlap on the same store.
    m_window = std::make_unique<testsupport::ChartHarnessWindow>();
    m_chart = m_window->chart();
    m_window->resize(1200, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Starting the web engine and loading the page can take far longer than the usual five seconds
    // of QTRY_VERIFY, hence the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(m_chart->is_page_loaded(), 30000);
    // A loaded page does not yet have its bars. Scripts that read bars by index may run only after
    // this wait.
    QTRY_COMPARE_WITH_TIMEOUT(bar_count(), 300, 15000);
    // The page collects its own script errors: every test ends with none.
    js(QStringLiteral("window.pageErrors = []; window.addEventListener('error', function (e) { "
                      "window.pageErrors.push(String(e.message)); });"));
}

void TestChartOverlays::initTestCase()
{
    QVERIFY(m_peer.is_listening());
    // No ticks: the bars stay as loaded while drawings are placed on them.
    m_feed = std::make_unique<testsupport::DemoFeed>(m_peer, 24 * 3600 * 1000);
    // The account text given here also appears in the table name "chart_13800000000", into which
    // the test for checked records inserts its broken row. The two have to be changed together.
    m_env_chart = std::make_unique<testsupport::ChartEnv>(m_env.data_dir(), m_peer.url().toString(),
                                                           QStringLiteral("13800000000"));
    // The connection has to stand before the window is built, because the chart gets its bars
    // through it.
    QVERIFY(m_peer.wait_for_connection());
    m_env_chart->add_watch(kStock.code, kStock.name, kStock.market);
    build_window();
}

void TestChartOverlays::init()
{
    // Each test starts on the stock's daily chart with no drawing in page or store.
    m_env_chart->db.del_overlays(kStock.code, kStock.market);
    // The other instrument needs clearing too: the delete test leaves a row of kOther behind on
    // purpose, and the test for late reports expects none.
    m_env_chart->db.del_overlays(kOther.code, kOther.market);
    open(kStock);
    QTRY_COMPARE(bar_count(), 300);
    // The store is already empty, and this clears drawings left in the page. The error list is
    // emptied as well, so that a test answers only for its own script errors. The listener from
    // build_window() stays active.
    js(QStringLiteral("removeDrawing(null); window.pageErrors = [];"));
}

void TestChartOverlays::every_tool_is_created_through_the_card_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mode");
    // The rows come from the tool tables themselves, so a tool added to one of these vocabularies
    // is tested without a change here. In each entry the first text is the label, used as row
    // name, and the second is the tool name.
    for (const Vocabulary *table : {&VORN_TYPE(), &LINE_TYPE(), &CHANNEL_TYPE(), &SHAPE_TYPE(), &FIBO_TYPE(),
                                    &WAVE_TYPE()}) {
        for (const Vocabulary::Entry &row : *table) {
            // The two single-bar tools are picked out by name before the table is looked at, so
            // they get the strong magnet whichever table lists them. The other shapes get the
            // normal mode, and what remains gets the weak magnet.
            const QString mode = row.second == QLatin1String("tamkDan") || row.second == QLatin1String("tamkYing")
                ? QStringLiteral("strong_magnet")
                : table == &SHAPE_TYPE() ? QStringLiteral("normal")
                                         : QStringLiteral("weak_magnet");
            QTest::newRow(qPrintable(row.first)) << row.second << mode;
        }
    }
    // This tool is added by hand, apart from the tables above.
    QTest::newRow("数列") << QStringLiteral("iSHI") << QStringLiteral("weak_magnet");
}

void TestChartOverlays::every_tool_is_created_through_the_card()
{
    QFETCH(QString, name);
    QFETCH(QString, mode);
    // Five points on five bars are enough for every tool; tools that need fewer take the
    // first ones.
    QJsonArray points;
    // Gives the bars 200, 210, 220, 230 and 240, each point at the high of its bar, with time and
    // index naming the same bar.
    for (int i = 0; i < 5; ++i)
        points.append(point(bar_time(200 + 10 * i), bar_value(200 + 10 * i, "high"), 200 + 10 * i));
    const QString id = QStringLiteral("tool-") + name;
    // The mode of the data row is not passed here, so the mode compared below is the one chosen
    // for the tool by the code under test. The points are given, so the drawing is complete
    // without a click.
    m_chart->oc()->add_overlay(name, id, std::nullopt, points, QJsonObject{}, QStringLiteral("D1"));
    QTRY_COMPARE(overlay(id).value(QStringLiteral("name")).toString(), name);
    const QVariantMap o = overlay(id);
    QCOMPARE(o.value(QStringLiteral("visible")).toBool(), true);
    // The single-bar measurements switch to the weak magnet once they are complete.
    if (name != QLatin1String("tamkDan") && name != QLatin1String("tamkYing"))
        QCOMPARE(o.value(QStringLiteral("mode")).toString(), mode);

    // With a name only the page starts placing the tool.
    const QString placing = js(QStringLiteral("addDrawing({ name: %1, mode: %2, visible: true }, 'plain')")
                                   .arg(lit(name), lit(mode)))
                                .toString();
    // addDrawing() returns the id of the new drawing. It can be looked up at once, although no
    // point has been placed yet.
    QVERIFY(!placing.isEmpty());
    QCOMPARE(overlay(placing).value(QStringLiteral("name")).toString(), name);
    // Makes the chart lay itself out again, so that errors thrown while drawing the tool are in
    // the list when the next line reads it.
    js(QStringLiteral("chart.resize()"));
    QCOMPARE(js(QStringLiteral("window.pageErrors")).toStringList(), QStringList());
}

void TestChartOverlays::placed_drawing_is_stored_and_follows_its_period()
{
    // Without points the request starts placing the tool, and the two clicks below supply them.
    m_chart->oc()->slot(QStringLiteral("add"), QStringLiteral("segment"));
    const QPoint a = pixel(bar_time(250), bar_value(250, "low"));
    const QPoint b = pixel(bar_time(280), bar_value(280, "high"));
    click_twice(a, b);
    QTRY_COMPARE(stored().size(), 1);
    const QJsonObject r = stored().first();
    const QString id = r.value(QLatin1String("id")).toString();
    // The key is the period on which the drawing was made, and the later steps check that it stays
    // the same.
    QCOMPARE(r.value(QLatin1String("key")).toString(), QStringLiteral("D1"));
    QCOMPARE(r.value(QLatin1String("name")).toString(), QStringLiteral("segment"));
    QCOMPARE(r.value(QLatin1String("points")).toArray().size(), 2);
    // The click at the pixel of bar 250 must come back as exactly that bar's time, so pixel and
    // time conversion have to agree.
    QCOMPARE(r.value(QLatin1String("points")).toArray().at(0).toObject().value(QLatin1String("timestamp")).toDouble(),
             double(bar_time(250)));
    QCOMPARE(overlay(id).value(QStringLiteral("visible")).toBool(), true);

    // Another period: the drawing is in the page, hidden; back on "D1" it shows again.
    open(kStock, QStringLiteral("H1"));
    QTRY_COMPARE(js(QStringLiteral("prion")).toString(), QStringLiteral("H1"));
    // Presence is awaited before visibility is read. A missing drawing would also read as not
    // visible, so the order tells "hidden" from "not loaded yet".
    QTRY_VERIFY(!overlay(id).isEmpty());
    QCOMPARE(overlay(id).value(QStringLiteral("visible")).toBool(), false);
    open(kStock);
    QTRY_COMPARE(js(QStringLiteral("prion")).toString(), QStringLiteral("D1"));
    QTRY_COMPARE(overlay(id).value(QStringLiteral("visible")).toBool(), true);
    // A history batch drawn twice puts the drawing back once.
    open(kStock);
    QTRY_COMPARE(overlay(id).value(QStringLiteral("visible")).toBool(), true);
    // Loading the drawing back into the page must not report it as a new one, which would add a
    // second row.
    QCOMPARE(stored().size(), 1);

    // Dragging it rewrites its row: same id and key, new points.
    const QPoint mid((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
    // The midpoint lies on the line between the two placed points, away from its ends, so the
    // press grabs the whole drawing. The pixels date from before the period changes, so the chart
    // must have returned to the same view.
    const QPoint to = mid + QPoint(0, 40);
    // Again longer than the double-click limit, so that the press is not joined to an earlier
    // click.
    QTest::qWait(700);
    QTest::mousePress(input(), Qt::LeftButton, {}, mid);
    // Eight moves of 5 pixels end 40 pixels below the start, which is the release point. The
    // movement in steps makes the chart see a drag and not a jump.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(input(), mid + QPoint(0, 5 * step));
    QTest::mouseRelease(input(), Qt::LeftButton, {}, to);
    // A vertical drag changes the price of the points, so the value of the first point is
    // compared, not its time. The loop waits until the rewritten row has reached the store.
    QTRY_VERIFY(stored_one(id).value(QLatin1String("points")).toArray().at(0).toObject().value(QLatin1String("value"))
                != r.value(QLatin1String("points")).toArray().at(0).toObject().value(QLatin1String("value")));
    QCOMPARE(stored_one(id).value(QLatin1String("key")).toString(), QStringLiteral("D1"));
    QCOMPARE(stored().size(), 1);
}

void TestChartOverlays::drawings_survive_a_restart()
{
    // Bar times are read from the page, so they are taken before the window is destroyed. This one
    // is compared again at the end.
    const qint64 t = bar_time(260);
    seed(record(QStringLiteral("D1"), QStringLiteral("kept-d1"), QStringLiteral("straightLine"),
                {point(t, 10, 260), point(bar_time(290), 11, 290)}));
    seed(record(QStringLiteral("H1"), QStringLiteral("kept-h1"), QStringLiteral("rayLine"),
                {point(t, 10, 260), point(bar_time(290), 11, 290)}));
    // The card is destroyed and built again on the same data folder and store.
    m_window.reset();
    // Also sets m_chart to the new card. The tests that follow run in this new window.
    build_window();
    QTRY_VERIFY(!overlay(QStringLiteral("kept-d1")).isEmpty());
    QCOMPARE(overlay(QStringLiteral("kept-d1")).value(QStringLiteral("visible")).toBool(), true);
    QCOMPARE(overlay(QStringLiteral("kept-h1")).value(QStringLiteral("visible")).toBool(), false);
    // Shows that the point came back from the store with its time unchanged, not merely that a
    // drawing with this id exists.
    QCOMPARE(overlay(QStringLiteral("kept-d1")).value(QStringLiteral("points")).toList().at(0).toMap().value(
                 QStringLiteral("timestamp")).toLongLong(),
             t);
}

void TestChartOverlays::delete_requests_act_on_page_and_store()
{
    const QJsonArray two{point(bar_time(260), 10, 260), point(bar_time(290), 11, 290)};
    // This point has only an index and a value and no timestamp, unlike the points of the line.
    const QJsonArray marks_point{QJsonObject{{QStringLiteral("dataIndex"), 0}, {QStringLiteral("value"), 20}}};
    seed(record(QStringLiteral("D1"), QStringLiteral("d1-line"), QStringLiteral("segment"), two));
    seed(record(QStringLiteral("D1"), QStringLiteral("d1-marks"), QStringLiteral("iNong"), marks_point,
                QJsonArray{QStringLiteral("无"), QStringLiteral("转折")}));
    seed(record(QStringLiteral("H1"), QStringLiteral("h1-line"), QStringLiteral("segment"), two));
    // Another instrument's drawing is never touched.
    seed(record(QStringLiteral("D1"), QStringLiteral("other-line"), QStringLiteral("segment"), two), kOther);

    // Seeded rows are not in the page yet, and opening the chart loads them. On H1 only h1-line is
    // visible, while the two daily drawings are present but hidden.
    open(kStock, QStringLiteral("H1"));
    QTRY_COMPARE(js(QStringLiteral("prion")).toString(), QStringLiteral("H1"));
    QTRY_VERIFY(!overlay(QStringLiteral("d1-marks")).isEmpty());
    // A period delete removes the drawings whose key is the current period. Here that is h1-line
    // alone, so two of the three stored rows remain.
    m_chart->oc()->slot(QStringLiteral("del"), QStringLiteral("prion"));
    QCOMPARE(m_chart->oc()->del_mode(), QStringLiteral("prion"));
    QTRY_VERIFY(overlay(QStringLiteral("h1-line")).isEmpty());
    QVERIFY(!overlay(QStringLiteral("d1-line")).isEmpty());
    QVERIFY(!overlay(QStringLiteral("d1-marks")).isEmpty());
    QCOMPARE(stored().size(), 2);

    open(kStock);
    QTRY_COMPARE(js(QStringLiteral("prion")).toString(), QStringLiteral("D1"));
    // The same request on D1 now takes both daily drawings, the line and the marks, and the store
    // of this instrument is empty.
    m_chart->oc()->slot(QStringLiteral("del"), QStringLiteral("prion"));
    QTRY_VERIFY(overlay(QStringLiteral("d1-marks")).isEmpty());
    QVERIFY(overlay(QStringLiteral("d1-line")).isEmpty());
    QCOMPARE(stored().size(), 0);
    // Nothing stored: a period delete does nothing.
    m_chart->oc()->slot(QStringLiteral("del"), QStringLiteral("prion"));

    seed(record(QStringLiteral("D1"), QStringLiteral("d1-line"), QStringLiteral("segment"), two));
    seed(record(QStringLiteral("H1"), QStringLiteral("h1-line"), QStringLiteral("segment"), two));
    open(kStock);
    QTRY_VERIFY(!overlay(QStringLiteral("h1-line")).isEmpty());
    // Unlike the period delete, this one ignores the key: h1-line is hidden on the daily chart and
    // is removed all the same.
    m_chart->oc()->slot(QStringLiteral("del"), QStringLiteral("all"));
    QTRY_VERIFY(overlay(QStringLiteral("d1-line")).isEmpty());
    QVERIFY(overlay(QStringLiteral("h1-line")).isEmpty());
    QCOMPARE(stored().size(), 0);
    // The row seeded for the other instrument has outlived both period deletes and the full
    // delete.
    QCOMPARE(stored(kOther).size(), 1);
}

void TestChartOverlays::right_click_menus_delete_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("entries");
    // The %1 in the call is filled with the id by the test. Measurements go through a request that
    // also carries a point and get two entries, while an ordinary line passes only its id and gets
    // the delete entry.
    QTest::newRow("single bar") << QStringLiteral("tamkDan")
                                << QStringLiteral("window.connection.vorn_right_menu(%1, { dataIndex: 260, value: 10 })")
                                << QStringList{QStringLiteral("画线回测"), QStringLiteral("删除")};
    QTest::newRow("wick") << QStringLiteral("tamkYing")
                          << QStringLiteral("window.connection.vorn_right_menu(%1, { dataIndex: 260, value: 10 })")
                          << QStringList{QStringLiteral("画线回测"), QStringLiteral("删除")};
    QTest::newRow("an ordinary line") << QStringLiteral("segment")
                                      << QStringLiteral("window.connection.overlay_right_menu(%1)")
                                      << QStringList{QStringLiteral("删除")};
}

void TestChartOverlays::right_click_menus_delete()
{
    QFETCH(QString, name);
    QFETCH(QString, call);
    QFETCH(QStringList, entries);
    const QString id = QStringLiteral("menu-") + name;
    // Both points lie on bar 260, at 10 and 12, so the measurements are complete with two points
    // on a single bar.
    seed(record(QStringLiteral("D1"), id, name, {point(bar_time(260), 10, 260), point(bar_time(260), 12, 260)}));
    open(kStock);
    QTRY_VERIFY(!overlay(id).isEmpty());

    // Calls the bridge just as the page's script would, without a real mouse click. The test after
    // this one covers the way from the mouse to the menu.
    js(call.arg(lit(id)));
    QTRY_VERIFY(m_chart->right_menu() != nullptr && m_chart->right_menu()->isVisible());
    QMenu *menu = m_chart->right_menu();
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->text());
    QCOMPARE(texts, entries);
    if (entries.size() > 1) {
        menu->actions().first()->trigger(); // "画线回测" changes nothing
        QVERIFY(!overlay(id).isEmpty());
        QCOMPARE(stored().size(), 1);
    }
    // Delete is the last entry in both kinds of menu, so the same line serves each data row.
    menu->actions().last()->trigger();
    QTRY_VERIFY(overlay(id).isEmpty());
    QCOMPARE(stored().size(), 0);
    // Closed explicitly, so that no open popup takes the mouse input of the next test.
    menu->close();
}

void TestChartOverlays::right_click_in_the_page_opens_the_menu()
{
    const qint64 t0 = bar_time(220);
    const qint64 t1 = bar_time(280);
    // Both ends get the same price, the middle of bar 250, which makes the line horizontal. Its
    // price at bar 250 is therefore v, and the click there hits it without any interpolation.
    const double v = (bar_value(250, "high") + bar_value(250, "low")) / 2;
    seed(record(QStringLiteral("D1"), QStringLiteral("clicked"), QStringLiteral("segment"),
                {point(t0, v, 220), point(t1, v, 280)}));
    open(kStock);
    QTRY_VERIFY(!overlay(QStringLiteral("clicked")).isEmpty());
    // Computed after the chart has been opened again, because the conversion uses the view as it
    // is now.
    const QPoint on_line = pixel(bar_time(250), v);
    QTest::mouseMove(input(), on_line);
    QTest::mouseClick(input(), Qt::RightButton, {}, on_line);
    QTRY_VERIFY(m_chart->right_menu() != nullptr && m_chart->right_menu()->isVisible());
    // The library did not take the drawing away on its own.
    QVERIFY(!overlay(QStringLiteral("clicked")).isEmpty());
    m_chart->right_menu()->close();
}

void TestChartOverlays::late_reports_are_filed_under_their_instrument()
{
    // The page reports a finished drawing, and before the report is handled the user has
    // switched to another instrument, whose history is still loading.
    const QJsonObject r = record(QStringLiteral("D1"), QStringLiteral("late"), QStringLiteral("segment"),
                                 {point(bar_time(260), 10, 260), point(bar_time(290), 11, 290)});
    // Remembered while the stock is still shown. After the switch the page's own series number
    // belongs to the other instrument, and the late move below needs the old one.
    const qint64 series = js(QStringLiteral("chartState.series")).toLongLong();
    // runJavaScript() is called directly because it returns at once. js() would hand back the
    // script's result first, and the switch below could no longer overtake the report.
    m_chart->webView()->page()->runJavaScript(
        QStringLiteral("window.connection.insert_overlay(%1, chartState.series);").arg(lit(r)));
    open(kOther);
    QTRY_COMPARE(stored().size(), 1);
    QCOMPARE(stored(kOther).size(), 0);
    // The bars of the other instrument must be loaded before bar_time() is used again, since it
    // reads whatever chart is shown.
    QTRY_COMPARE(bar_count(), 300);
    // The same holds for a move reported late.
    QJsonObject moved = r;
    moved.insert(QStringLiteral("points"), QJsonArray{point(bar_time(250), 9, 250), point(bar_time(290), 11, 290)});
    // The old series number is written into the script, so the report names the stock's chart
    // although the page now shows the other instrument.
    m_chart->webView()->page()->runJavaScript(
        QStringLiteral("window.connection.update_overlay(%1, %2);").arg(lit(moved)).arg(series));
    open(kStock);
    // The stock's row must now hold the moved points, which shows that the update found the right
    // row by its series and id.
    QTRY_COMPARE(stored_one(QStringLiteral("late")).value(QLatin1String("points")), moved.value(QLatin1String("points")));
}

void TestChartOverlays::incomplete_measurements_are_not_stored()
{
    const QJsonArray one{point(bar_time(260), bar_value(260, "high"), 260)};
    // The second point has the same time as the first but no index. The record must still count as
    // having two points.
    const QJsonArray two{point(bar_time(260), 11, 260),
                         QJsonObject{{QStringLiteral("timestamp"), double(bar_time(260))}, {QStringLiteral("value"), 10}}};
    for (const char *name : {"tamkDan", "tamkYing", "tamkXiang"}) {
        js(QStringLiteral("window.connection.insert_overlay(%1, chartState.series)")
               .arg(lit(record(QStringLiteral("D1"), QStringLiteral("one-") + QLatin1String(name), QLatin1String(name),
                               one))));
        js(QStringLiteral("window.connection.insert_overlay(%1, chartState.series)")
               .arg(lit(record(QStringLiteral("D1"), QStringLiteral("two-") + QLatin1String(name), QLatin1String(name),
                               two))));
    }
    // Six records are sent, two for each of the three tools, and only the three with two points
    // may arrive.
    QTRY_COMPARE(stored().size(), 3);
    // The count alone could be reached with the wrong rows, so the ids confirm that the one-point
    // records were the ones left out.
    for (const QJsonObject &r : stored())
        QVERIFY(r.value(QLatin1String("id")).toString().startsWith(QLatin1String("two-")));
}

void TestChartOverlays::stored_records_are_checked_before_they_run()
{
    const QJsonArray two{point(bar_time(260), 10, 260), point(bar_time(290), 11, 290)};
    // An id and texts that would end a script string if they were pasted into one.
    const QString odd_id = QStringLiteral("x'); window.pageErrors.push('ran'); ('\"</script>");
    // If the id were pasted into a script without escaping, it would close the string and push
    // 'ran' into pageErrors, which the last check would find.
    seed(record(QStringLiteral("D1"), odd_id, QStringLiteral("segment"), two));
    // The same attempt through extendData, here a plain text in place of the list of marks.
    seed(record(QStringLiteral("D1"), QStringLiteral("odd-marks"), QStringLiteral("iNong"),
                {QJsonObject{{QStringLiteral("dataIndex"), 0}, {QStringLiteral("value"), 20}}},
                QStringLiteral("'); window.pageErrors.push('ran'); ('")));
    // "alert" is not a drawing tool. The record is otherwise well formed, so the name alone must
    // keep it out of the page.
    seed(record(QStringLiteral("D1"), QStringLiteral("foreign"), QStringLiteral("alert"), two));
    // A row whose text is not JSON at all.
    QVERIFY(m_env_chart->db.db().insert_one(
        QStringLiteral("INSERT INTO \"chart_13800000000\" (id, code, market, data) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("broken"), kStock.code, kStock.market, QStringLiteral("{\"id\": \"broken\", \"name\": ")}));

    // The capture has to start before the chart is opened, because the warnings are written while
    // the rows are loaded.
    testsupport::LogCapture log(QtWarningMsg);
    open(kStock);
    // The good records must still arrive although a foreign and a broken row stand beside them in
    // the store.
    QTRY_VERIFY(!overlay(odd_id).isEmpty());
    QVERIFY(!overlay(QStringLiteral("odd-marks")).isEmpty());
    QVERIFY(overlay(QStringLiteral("foreign")).isEmpty());
    // Exactly one warning for the broken row and one for the unknown tool: each skipped record is
    // reported once, and the valid ones cause neither message.
    QCOMPARE(log.lines_with(QStringLiteral("跳过无法读取的画线记录")).size(), 1);
    QCOMPARE(log.lines_with(QStringLiteral("未知的画线工具: alert")).size(), 1);
    js(QStringLiteral("chart.resize()"));
    QCOMPARE(js(QStringLiteral("window.pageErrors")).toStringList(), QStringList());
}

void TestChartOverlays::time_marks_are_stored_as_daily_drawings()
{
    // These tools need no clicks. Their marks are computed from the bars, and each request alone
    // leads to one stored drawing.
    for (const char *tool : {"iNong", "shijian"}) {
        m_chart->oc()->slot(QStringLiteral("add"), QLatin1String(tool));
    }
    QTRY_COMPARE(stored().size(), 2);
    const QVariantList times = js(QStringLiteral("chart.getDataList().map(function (b) { return b.timestamp; })")).toList();
    for (const QJsonObject &r : stored()) {
        QCOMPARE(r.value(QLatin1String("key")).toString(), QStringLiteral("D1"));
        // Both requests are stored under the same drawing name; what sets them apart is the text
        // in extendData.
        QCOMPARE(r.value(QLatin1String("name")).toString(), QStringLiteral("iNong"));
        // The two lists run in parallel with one entry per loaded bar, so the text at a position
        // belongs to the time at the same position. Both therefore have 300 entries.
        const QJsonObject extend = r.value(QLatin1String("extendData")).toObject();
        const QJsonArray texts = extend.value(QLatin1String("texts")).toArray();
        const QJsonArray stamps = extend.value(QLatin1String("times")).toArray();
        QCOMPARE(texts.size(), 300);
        QCOMPARE(stamps.size(), 300);
        // Comparing the first and last entry with the page's bars shows that the list covers the
        // whole loaded range and is not shifted.
        QCOMPARE(stamps.first().toDouble(), times.first().toDouble());
        QCOMPARE(stamps.last().toDouble(), times.last().toDouble());
        QVERIFY(!overlay(r.value(QLatin1String("id")).toString()).isEmpty());
        QCOMPARE(overlay(r.value(QLatin1String("id")).toString()).value(QStringLiteral("visible")).toBool(), true);
    }
    // Solar terms fall about twice a month: 300 days hold some.
    const QString all_texts = lit(stored().first()) + lit(stored().last());
    QVERIFY(all_texts.contains(QStringLiteral("转折")));
    // On another period the marks are hidden.
    const QString id = stored().first().value(QLatin1String("id")).toString();
    open(kStock, QStringLiteral("H1"));
    QTRY_COMPARE(js(QStringLiteral("prion")).toString(), QStringLiteral("H1"));
    QTRY_VERIFY(!overlay(id).isEmpty());
    QCOMPARE(overlay(id).value(QStringLiteral("visible")).toBool(), false);
}

void TestChartOverlays::tool_bar_drives_the_chart()
{
    ChartBar *bar = m_chart->chart_bar();
    // Finds a period button by its visible label and gives null when there is none.
    const auto period_button = [bar](const QString &label) -> QAbstractButton * {
        for (QAbstractButton *b : bar->buttonGroup()->buttons())
            if (b->text() == label)
                return b;
        return nullptr;
    };
    QTRY_VERIFY(period_button(QStringLiteral("日K"))->isChecked());

    // A period button reloads the chart on that period.
    period_button(QStringLiteral("1时"))->click();
    QTRY_COMPARE(js(QStringLiteral("prion")).toString(), QStringLiteral("H1"));
    QVERIFY(period_button(QStringLiteral("1时"))->isChecked());
    // The action is available only on the daily chart among the two periods tried here, in line
    // with the marks being stored as daily drawings.
    QVERIFY(!bar->nong_action()->isEnabled());
    period_button(QStringLiteral("日K"))->click();
    QTRY_COMPARE(js(QStringLiteral("prion")).toString(), QStringLiteral("D1"));
    QTRY_COMPARE(bar_count(), 300);
    QVERIFY(bar->nong_action()->isEnabled());

    // The chart-type menu switches the candles.
    menu_item(bar->k_menu(), QStringLiteral("分时图"))->trigger();
    QTRY_COMPARE(js(QStringLiteral("chart.getStyles().candle.type")).toString(), QStringLiteral("area"));
    menu_item(bar->k_menu(), QStringLiteral("K线图"))->trigger();
    QTRY_COMPARE(js(QStringLiteral("chart.getStyles().candle.type")).toString(), QStringLiteral("candle_solid"));

    // A line from the line menu, placed with the mouse, is stored.
    menu_item(bar->line_menu(), QStringLiteral("线段"))->trigger();
    // Both pixels are computed before the first click, as arguments of the call, so they refer to
    // the same view.
    click_twice(pixel(bar_time(230), bar_value(230, "low")), pixel(bar_time(270), bar_value(270, "high")));
    QTRY_COMPARE(stored().size(), 1);
    QCOMPARE(stored().first().value(QLatin1String("name")).toString(), QStringLiteral("segment"));
    const QString id = stored().first().value(QLatin1String("id")).toString();

    // "节气" from the time-tool menu adds the marks; "删除全部" takes everything away.
    menu_item(bar->ruxi_menu(), QStringLiteral("节气"))->trigger();
    // The line and the marks make two rows, which proves that the delete below has both to remove.
    QTRY_COMPARE(stored().size(), 2);
    menu_item(bar->del_menu(), QStringLiteral("删除全部"))->trigger();
    QTRY_VERIFY(overlay(id).isEmpty());
    QCOMPARE(stored().size(), 0);
}

void TestChartOverlays::bus_asks_for_scrolls_and_the_visible_range()
{
    // The spy is set up before the first request, so a call made for one of the two rejected
    // requests would be counted.
    QSignalSpy calls(m_chart, &ChartInterface::pageCallSignal);
    // Only "scroll" with a "yyyy-MM-dd HH:mm" time starts a scroll.
    emit m_env_chart->bus.overlaySignal(QStringLiteral("jump"), QStringLiteral("2026-10-01 00:00"));
    // The action is right but the time of day is missing, so the text does not match the expected
    // format.
    emit m_env_chart->bus.overlaySignal(QStringLiteral("scroll"), QStringLiteral("2026-10-01"));
    QCOMPARE(calls.count(), 0);
    const qint64 target = bar_time(150);
    // The steps are counted, so the check below waits for the scroll to end, not for a time.
    js(QStringLiteral("(function () { if (!window.stepsCounted) { var step = scrollUntilEnd; scrollUntilEnd ="
                      " function (t, id) { window.scrollSteps++; return step(t, id); }; window.stepsCounted = true; }"
                      " window.scrollSteps = 0; })()"));
    // The format ends at the minute. The exact comparison with the target below therefore needs a
    // bar time that falls on a whole minute.
    emit m_env_chart->bus.overlaySignal(QStringLiteral("scroll"),
                                        QDateTime::fromMSecsSinceEpoch(target).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QCOMPARE(calls.count(), 1);
    QCOMPARE(calls.first().first().toString(), QStringLiteral("scrollToTime(%1);").arg(target));
    // Inside the loaded bars: the scroll ends at its first step, with the target in view,
    // although older bars could still come.
    QCOMPARE(js(QStringLiteral("chartState.noMoreHistory")).toBool(), false);
    // Both conditions are needed: an empty list of scrolls alone is also true before the scroll
    // has begun, and a counted step alone does not mean that it has ended.
    QTRY_VERIFY(js(QStringLiteral("window.scrollSteps")).toInt() >= 1
                && js(QStringLiteral("Object.keys(chartState.scrolls).length")).toInt() == 0);
    QCOMPARE(js(QStringLiteral("window.scrollSteps")).toInt(), 1);
    QTRY_VERIFY(js(QStringLiteral("chart.getVisibleRange().from <= 150 && chart.getVisibleRange().to >= 150")).toBool());

    // The range comes back as a signal with two texts holding the first and last visible time in
    // milliseconds. After the scroll the target must lie between them.
    QSignalSpy range(&m_env_chart->bus, &SignalBus::sendRangeSignal);
    emit m_env_chart->bus.rangeSignal();
    QTRY_COMPARE(range.count(), 1);
    QVERIFY(range.first().at(0).toString().toLongLong() <= target);
    QVERIFY(range.first().at(1).toString().toLongLong() >= target);
}

void TestChartOverlays::screenshots()
{
    // The school's tools on the demo bars, with the tool bar, in both themes.
    const auto bar_point = [this](int index, const char *field) {
        return point(bar_time(index), bar_value(index, field), index);
    };
    // The open and close of the bar give the top of its body. With an open of 10.2 and a close of
    // 10.5 the second point lies at 10.5, so the drawing spans the upper wick from the high to the
    // body.
    const double o = bar_value(150, "open");
    const double c = bar_value(150, "close");
    seed(record(QStringLiteral("D1"), QStringLiteral("shot-ying"), QStringLiteral("tamkYing"),
                {bar_point(150, "high"),
                 QJsonObject{{QStringLiteral("timestamp"), double(bar_time(150))},
                             {QStringLiteral("value"), std::max(o, c)}}}));
    seed(record(QStringLiteral("D1"), QStringLiteral("shot-box"), QStringLiteral("tamkXiang"),
                {bar_point(60, "low"), bar_point(90, "high")}));
    seed(record(QStringLiteral("D1"), QStringLiteral("shot-cycle"), QStringLiteral("iSHI"), {bar_point(200, "high")}));
    open(kStock);
    // The chart has to be loaded before the marks are requested, since they are computed from its
    // bars.
    QTRY_VERIFY(!overlay(QStringLiteral("shot-cycle")).isEmpty());
    m_chart->oc()->slot(QStringLiteral("add"), QStringLiteral("shijian"));
    // Three seeded drawings and the marks just requested make four.
    QTRY_COMPARE(stored().size(), 4);
    for (const auto &[theme, name] : {std::pair{fluent::Theme::Light, "light"}, std::pair{fluent::Theme::Dark, "dark"}}) {
        fluent::setTheme(theme);
        // Gives the page time to repaint in the new theme, as the picture is taken from what the
        // window shows at that moment.
        QTest::qWait(1000);
        // The folder is a string macro set by the build. It is joined with the file name at
        // compile time, and the theme's name fills the placeholder.
        QVERIFY(m_window->grab().save(QStringLiteral(VORN_CHART_OVERLAYS_SCREENSHOT_DIR "/chart_tools_%1.png")
                                          .arg(QLatin1String(name))));
    }
    // Puts the light theme back, so that the dark one does not stay set after this test.
    fluent::setTheme(fluent::Theme::Light);
    QCOMPARE(js(QStringLiteral("window.pageErrors")).toStringList(), QStringList());
}

void TestChartOverlays::cleanupTestCase()
{
    // Taken down in the reverse order of their creation: the window uses the environment, which in
    // turn gets its data from the feed.
    m_window.reset();
    m_env_chart.reset();
    m_feed.reset();
}

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and this attribute has an effect only when it is
    // set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Declared after the application, so that the test object and its widgets are destroyed while
    // the application still exists.
    TestChartOverlays test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chart_overlays.moc"
