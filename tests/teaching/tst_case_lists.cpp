// The case lists against the admin peer: the requests of construction, buttons, titles,
// reloads on announcements, a click queued during a load, opening a case into the page,
// failed and undecodable screenshots, and hostile rows.

#include <QtTest>

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>

#include "board/base_pandas_model.h"
#include "fluent/label.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "support/log_capture.h"
#include "teaching/teach_widget.h"
#include "teaching_fixture.h"
#include "teaching_host.h"

using namespace teachingtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;

namespace {

const QString kTechList = QStringLiteral("system/teachernews/list");
const QString kStudyList = QStringLiteral("system/studentnews/list");

// One complete list row, which tests then alter by inserting or removing keys. The id also names
// the picture, so a test can serve a separate image per case: id 6 gives
// /profile/upload/case6.png.
QJsonObject case_json(int id, const QString &symbol = QStringLiteral("600000"), const QString &prion = QStringLiteral("D1"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("prion"), prion},
            {QStringLiteral("name"), QStringLiteral("浦发银行")},
            {QStringLiteral("market"), QStringLiteral("stock")},
            {QStringLiteral("method"), QStringLiteral("单K线测量法")},
            {QStringLiteral("imageUrl"), QStringLiteral("/profile/upload/case%1.png").arg(id)},
            {QStringLiteral("content"), QStringLiteral("分析")},
            {QStringLiteral("pointATime"), QStringLiteral("2024-05-06 00:00:00")},
            {QStringLiteral("pointAValue"), 10.5},
            {QStringLiteral("pointBTime"), QStringLiteral("2024-05-06 00:00:00")},
            {QStringLiteral("pointBValue"), 9.5},
            {QStringLiteral("startTime"), QStringLiteral("2024-01-02 00:00")},
            {QStringLiteral("endTime"), QStringLiteral("2024-06-01 00:00")},
            {QStringLiteral("score"), QJsonValue::Null},
            {QStringLiteral("username"), QStringLiteral("讲师甲")},
            {QStringLiteral("userRole"), QStringLiteral("讲师")}};
}

// Keeps the ids in the order given, so a test can send them unsorted and check the order the list
// makes of them.
PeerReply rows(const QList<int> &ids)
{
    QJsonArray a;
    for (int id : ids)
        a.append(case_json(id));
    return PeerReply::json(AdminPeer::list_reply(a));
}
// A reply the client cannot turn into a table: no value.
PeerReply no_value()
{
    return PeerReply::json(QJsonObject{{"code", 200}, {"msg", "查询成功"}, {"total", 1}, {"rows", "x"}});
}
// A well-formed reply without rows. Unlike no_value() it counts as a result, so the search for a
// filled list during construction ends with it.
PeerReply empty()
{
    return PeerReply::json(AdminPeer::list_reply({}));
}

// The method parameter of each request to the route, so that one comparison checks the number of
// requests, their order and their values.
QStringList methods(const testsupport::AdminPeer &admin, const QString &route)
{
    QStringList m;
    for (const testsupport::PeerRequest &r : admin.requests(route))
        m.append(r.query_value(QStringLiteral("method")));
    return m;
}

QString size_text(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// Joins the texts of all checked buttons. Two checked at once would give "单K,影线" and fail a
// comparison with a single label; none checked gives an empty string.
QString checked_label(const TeachWidget *list)
{
    QStringList checked;
    for (auto *b : list->buttons())
        if (b->isChecked())
            checked.append(b->text());
    return checked.join(QLatin1Char(','));
}

} // namespace

// Each test creates its TeachingEnv before the page: the page sends requests from its constructor,
// and as a local declared later it is destroyed before the environment it talks to.
class TestCaseLists : public QObject
{
    Q_OBJECT

private slots:
    // A reply without a value makes the list move on to the next button, in the order 单K, 影线, 箱体,
    // 本品种. With no_value() and then rows({4}) there are two requests, 影线 ends up checked and one
    // row is shown. The last button has no method of its own, hence the empty string as the fourth
    // request.
    void construction_requests_data()
    {
        QTest::addColumn<QList<PeerReply>>("replies");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<int>("shown");
        QTest::newRow("a table") << QList<PeerReply>{rows({1, 3, 2})} << QStringList{"单K线测量法"} << "单K" << 3;
        QTest::newRow("no value, then a table") << QList<PeerReply>{no_value(), rows({4})}
                                                << QStringList{"单K线测量法", "影线测量法"} << "影线" << 1;
        QTest::newRow("an empty reply stops") << QList<PeerReply>{empty()} << QStringList{"单K线测量法"} << "单K" << 0;
        QTest::newRow("no value at all") << QList<PeerReply>{no_value(), no_value(), no_value(), no_value()}
                                         << QStringList{"单K线测量法", "影线测量法", "箱体测量法", ""} << "本品种" << 0;
    }
    void construction_requests()
    {
        QFETCH(QList<PeerReply>, replies);
        QFETCH(QStringList, asked);
        QFETCH(QString, checked);
        QFETCH(int, shown);
        TeachingEnv t;
        // Queued before the page exists, because its constructor already asks for the list.
        for (const PeerReply &r : replies)
            t.admin.push_reply(kTechList, r);
        CaseHostPage page;
        TeachWidget *list = page.list();
        QCOMPARE(methods(t.admin, kTechList), asked);
        QCOMPARE(checked_label(list), checked);
        // Other tests reach the buttons by index, so their number and the place of 本品种 at index 3
        // matter beyond this test.
        QCOMPARE(list->buttons().size(), 4);
        QCOMPARE(list->buttons().at(3)->text(), QStringLiteral("本品种"));
        QCOMPARE(list->model()->rowCount(), shown);
        // After construction text() agrees with the checked button; a reload by announcement can
        // make the two differ, as reloads_on_announcements() shows.
        QCOMPARE(list->text(), checked);
        QCOMPARE(list->sub_widget()->height(), 40);
        QVERIFY(list->tableView()->horizontalHeader()->stretchLastSection());
        QVERIFY(list->tableView()->horizontalHeader()->isHidden());
        if (shown == 3) // highest id first
            QCOMPARE(list->data()->at(0, QStringLiteral("id")).toInt(), 3);
    }

    void silent_peer_during_construction()
    {
        TeachingEnv t;
        // Limits and the silent reply must be in place before the page is built, since the request
        // that goes unanswered is the one its constructor sends.
        t.use_short_limits();
        t.admin.set_reply(kTechList, PeerReply::never_answer());
        CaseHostPage page;
        // No answer is an empty table: one request, "单K" checked, nothing listed.
        QCOMPARE(t.admin.request_count(kTechList), 1);
        QCOMPARE(checked_label(page.list()), QStringLiteral("单K"));
        QCOMPARE(page.list()->model()->rowCount(), 0);
    }

    // The role is compared as a whole string: 普通角色 and 市级代理 lead to the student route, while the
    // other rows, an empty role among them, lead to the teacher route. The near miss differs from
    // 普通角色 by one trailing space.
    void my_cases_by_role_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("route");
        QTest::newRow("普通角色") << "普通角色" << kStudyList;
        QTest::newRow("市级代理") << "市级代理" << kStudyList;
        QTest::newRow("讲师") << "讲师" << kTechList;
        QTest::newRow("empty role") << "" << kTechList;
        QTest::newRow("near miss") << "普通角色 " << kTechList;
    }
    void my_cases_by_role()
    {
        QFETCH(QString, role);
        QFETCH(QString, route);
        TeachingEnv t(role);
        // The first reply has no value and the second has a row, so the user's own page must go
        // through the buttons just as the library does: two requests, with 影线 left checked.
        t.admin.push_reply(route, no_value());
        t.admin.push_reply(route, rows({5}));
        CaseHostPage page(true);
        QCOMPARE(methods(t.admin, route), (QStringList{"单K线测量法", "影线测量法"}));
        QCOMPARE(t.admin.last_request(route)->query_value(QStringLiteral("phone")), QStringLiteral("13800000000"));
        QCOMPARE(checked_label(page.list()), QStringLiteral("影线"));
        // "本品种" before any instrument: the whole list, no filters.
        page.list()->buttons().at(3)->click();
        // Checked on the raw query text, because the parameters have to be absent, not merely
        // empty.
        const auto own = t.admin.last_request(route);
        QVERIFY(!own->query.contains(QStringLiteral("symbol=")));
        QVERIFY(!own->query.contains(QStringLiteral("method=")));
        // With an instrument on the chart the same button must now send its code and market.
        SYMBOL().set_chart_symbol(QStringLiteral("IF2406"), QStringLiteral("沪深"), QStringLiteral("D1"),
                                  QStringLiteral("future"));
        page.list()->buttons().at(3)->click();
        QCOMPARE(t.admin.last_request(route)->query_value(QStringLiteral("symbol")), QStringLiteral("IF2406"));
        QCOMPARE(t.admin.last_request(route)->query_value(QStringLiteral("market")), QStringLiteral("future"));
    }

    // 本品种 filters by the chart's code and market instead of by method. The first click has to come
    // before set_chart_symbol(), as it covers the case where the chart has no instrument yet and
    // no filter is sent.
    void own_instrument_in_library()
    {
        TeachingEnv t;
        CaseHostPage page;
        TeachWidget *list = page.list();
        list->buttons().at(3)->click();
        auto sent = t.admin.last_request(kTechList);
        QVERIFY(!sent->query.contains(QStringLiteral("symbol=")));
        QVERIFY(!sent->query.contains(QStringLiteral("method=")));
        SYMBOL().set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        list->buttons().at(3)->click();
        sent = t.admin.last_request(kTechList);
        QCOMPARE(sent->query_value(QStringLiteral("symbol")), QStringLiteral("600000"));
        QCOMPARE(sent->query_value(QStringLiteral("market")), QStringLiteral("stock"));
        QVERIFY(!sent->query.contains(QStringLiteral("method=")));
        QCOMPARE(checked_label(list), QStringLiteral("本品种"));
        // The checked button again reloads its list.
        const int before = t.admin.request_count(kTechList);
        // Clicking a button that is already checked does not toggle it, so this passes only if the
        // reload hangs on the click and not on a change of the checked state.
        list->buttons().at(3)->click();
        QCOMPARE(t.admin.request_count(kTechList), before + 1);
    }

    // A title is code, name and period label joined by " - ", then the start and end times around
    // 至. The period D1 becomes 日K线; a period with no label becomes None.
    void titles_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("D1") << case_json(1)
                            << "600000 - 浦发银行 - 日K线   2024-01-02 00:00 至 2024-06-01 00:00";
        QJsonObject unknown = case_json(2, QStringLiteral("IF2406"), QStringLiteral("X9"));
        QTest::newRow("unknown period") << unknown << "IF2406 - 浦发银行 - None   2024-01-02 00:00 至 2024-06-01 00:00";
        QJsonObject lacking = case_json(3);
        // Removed keys and a null value are mixed on purpose: both must come out as the word None.
        lacking.remove(QStringLiteral("name"));
        lacking.remove(QStringLiteral("prion"));
        lacking.insert(QStringLiteral("endTime"), QJsonValue::Null);
        QTest::newRow("lacking keys") << lacking << "600000 - None - None   2024-01-02 00:00 至 None";
        QJsonObject number = case_json(4);
        // A code sent as a JSON number must print as plain digits, 600000, with no decimal point
        // or exponent.
        number.insert(QStringLiteral("symbol"), 600000);
        QTest::newRow("a number code") << number << "600000 - 浦发银行 - 日K线   2024-01-02 00:00 至 2024-06-01 00:00";
    }
    void titles()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, title);
        TeachingEnv t;
        t.admin.push_reply(kTechList, PeerReply::json(AdminPeer::list_reply({row})));
        CaseHostPage page;
        // The title is read twice, once as the cell the view shows and once from the title column
        // of the data behind it.
        QCOMPARE(page.list()->model()->data(page.list()->model()->index(0, 0)).toString(), title);
        QCOMPARE(page.list()->data()->at(0, QStringLiteral("title")).toString(), title);
    }

    // The first signal argument chooses the page, "tech" for the library and "study" for the
    // user's own cases; the second chooses the method. The two pages use different routes here, so
    // counting requests per route shows which one reloaded.
    void reloads_on_announcements()
    {
        TeachingEnv t;
        CaseHostPage library;
        CaseHostPage mine(true);
        // Drops the requests of both constructors, so that the counts below hold only what the
        // announcements caused.
        t.admin.clear_requests();
        emit t.bus.techDataSignal(QStringLiteral("tech"), QStringLiteral("影线测量法"));
        QCOMPARE(methods(t.admin, kTechList), QStringList{QStringLiteral("影线测量法")});
        // An announced reload changes the list and its text() but leaves the buttons alone: 单K
        // stays checked while 影线 is what was loaded.
        QCOMPARE(checked_label(library.list()), QStringLiteral("单K"));
        QCOMPARE(library.list()->text(), QStringLiteral("影线"));
        QCOMPARE(t.admin.request_count(kStudyList), 0);

        t.admin.clear_requests();
        emit t.bus.techDataSignal(QStringLiteral("study"), QStringLiteral("箱体测量法"));
        QCOMPARE(methods(t.admin, kStudyList), QStringList{QStringLiteral("箱体测量法")});
        QCOMPARE(checked_label(mine.list()), QStringLiteral("单K"));
        QCOMPARE(t.admin.request_count(kTechList), 0);

        t.admin.clear_requests();
        // An unknown method and an empty one must both be ignored, without a request on any route.
        emit t.bus.techDataSignal(QStringLiteral("tech"), QStringLiteral("别的方法"));
        emit t.bus.techDataSignal(QStringLiteral("study"), QString());
        QCOMPARE(t.admin.request_count(), 0);
    }

    void click_queued_during_a_load_ends_on_its_label()
    {
        TeachingEnv t;
        CaseHostPage page;
        TeachWidget *list = page.list();
        t.admin.clear_requests();
        // "影线" is pressed; before its load runs, a click on "箱体" is waiting.
        list->buttons().at(2)->setChecked(true);
        // Only posts the click. Nothing in this test runs the event loop afterwards except
        // change_data() itself, so the click is delivered in the middle of that load.
        QMetaObject::invokeMethod(list->buttons().at(2), "click", Qt::QueuedConnection);
        list->change_data(QStringLiteral("影线"));
        QCOMPARE(list->text(), QStringLiteral("箱体"));
        QCOMPARE(methods(t.admin, kTechList).last(), QStringLiteral("箱体测量法"));
        // One request in total: the load of 影线 gives way to the click before it asks the server,
        // and the click's own load of 箱体 is the one that is sent.
        QCOMPARE(methods(t.admin, kTechList).size(), 1);
        QCOMPARE(checked_label(list), QStringLiteral("箱体"));
    }

    // Failing to download and failing to decode both leave the label without a picture, but just
    // the second writes the log line counted at the end of the test.
    void opening_a_case_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("logged");
        QTest::newRow("a picture") << "png" << true << 0;
        QTest::newRow("download refused") << "404" << false << 0;
        QTest::newRow("not a picture") << "junk" << false << 1;
    }
    void opening_a_case()
    {
        QFETCH(QString, image);
        QFETCH(bool, picture);
        QFETCH(int, logged);
        TeachingEnv t;
        // Highest id first puts case 7 in row 0 and case 6 in row 1, the row opened below.
        t.admin.push_reply(kTechList, rows({7, 6}));
        const QString route = QStringLiteral("/profile/upload/case6.png");
        // The junk body comes with status 200 and an image type, so nothing but decoding can tell
        // that it is no picture.
        if (image == QLatin1String("png"))
            t.admin.set_reply(route, PeerReply::bytes(png_of(1280, 800), 200, "image/png"));
        else if (image == QLatin1String("404"))
            t.admin.set_reply(route, PeerReply::bytes("gone", 404));
        else
            t.admin.set_reply(route, PeerReply::bytes("<html>not a png</html>", 200, "image/png"));
        CaseHostPage page;
        page.page()->resize(400, 800); // the info panel's page, shown
        page.page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.page()));
        page.image_label()->setPixmap(QPixmap(10, 10)); // the last case's picture
        // Lets the layout settle around the old picture, since the size read next is the one the
        // new picture is measured against.
        QCoreApplication::processEvents();
        const QSize label = page.image_label()->size();
        QSignalSpy scrolls(&t.bus, &SignalBus::overlaySignal);
        QSignalSpy charts(&SYMBOL(), &ChartSymbolManager::chartSignal);
        testsupport::LogCapture log(QtCriticalMsg, true);
        TeachWidget *list = page.list();
        // A double-click on the second row's cell opens case 6.
        const QModelIndex index = list->model()->index(1, 0);
        // Emitting the signal runs the handler directly. The checks below do not wait, so chart,
        // picture and grid must be done when this returns.
        emit list->tableView()->doubleClicked(index);
        // Code, name, period and market change together and are announced by a single signal.
        QCOMPARE(charts.size(), 1);
        QCOMPARE(SYMBOL().code(), QStringLiteral("600000"));
        QCOMPARE(SYMBOL().prion(), QStringLiteral("D1"));
        QCOMPARE(SYMBOL().market(), QStringLiteral("stock"));
        QCOMPARE(SYMBOL().name(), QStringLiteral("浦发银行"));
        QCOMPARE(page.image_label()->pixmap().isNull(), !picture);
        if (picture) { // covers the label in the picture's proportions (16:10)
            const QSize shown = page.image_label()->pixmap().size();
            // One side must equal the label's and the other reach or pass it. For a label of 300 x
            // 200 a 16:10 picture becomes 320 x 200.
            QVERIFY2(shown.width() >= label.width() && shown.height() >= label.height(), qPrintable(size_text(shown)));
            QVERIFY2(shown.width() == label.width() || shown.height() == label.height(), qPrintable(size_text(shown)));
            // Allows for rounding to whole pixels, as one pixel of height counts 16 here. A size
            // of 380 x 238 gives 3800 - 3808, a difference of 8.
            QVERIFY2(qAbs(shown.width() * 10 - shown.height() * 16) <= 16, qPrintable(size_text(shown)));
        }
        QCOMPARE(page.content()->label(4)->text(), QStringLiteral("单K线测量法"));
        // The chart is asked to scroll to the case's end time exactly once, even when the picture
        // could not be loaded.
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls.first(), QVariantList({QStringLiteral("scroll"), QStringLiteral("2024-06-01 00:00")}));
        QCOMPARE(log.lines_with(QStringLiteral("download_image:图片无法读取")).size(), logged);
    }

    // On the info panel's page, wide and tall pictures opened in turn: each is scaled to
    // the label as the page lays it out, so label and page keep their size, the picture
    // fills the page's width, and the same picture comes back at the same size.
    void alternating_pictures_keep_the_label_bounded()
    {
        TeachingEnv t;
        t.admin.push_reply(kTechList, rows({4, 3, 2, 1})); // listed 4, 3, 2, 1
        // Odd ids get a tall picture and even ids a wide one, so the rows with cases 4, 3, 2, 1
        // alternate wide, tall, wide, tall.
        for (int id : {1, 2, 3, 4})
            t.admin.set_reply(QStringLiteral("/profile/upload/case%1.png").arg(id),
                              PeerReply::bytes(id % 2 ? png_of(800, 1280) : png_of(1280, 800), 200, "image/png"));
        CaseHostPage page;
        page.page()->setFixedSize(420, 800); // as the panel holds it
        page.page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.page()));
        TeachWidget *list = page.list();
        QList<QSize> labels;
        // Rows 0 and 1 are opened again at the end. Entry 4 (case 4, wide) is then compared with
        // entry 2 (case 2, wide), and entry 5 (case 3, tall) with entry 3 (case 1, tall).
        for (int row : {0, 1, 2, 3, 0, 1}) {
            emit list->tableView()->doubleClicked(list->model()->index(row, 0));
            // The label takes its new size when the layout runs, so events are processed before
            // measuring.
            QCoreApplication::processEvents();
            const QSize size = page.image_label()->size();
            labels.append(size);
            QCOMPARE(page.page()->size(), QSize(420, 800));
            QVERIFY2(size.width() < 420 && size.height() < 800, qPrintable(size_text(size)));
            QCOMPARE(page.image_label()->pixmap().width(), size.width());
        }
        // (From the second case on: the first one also fills the detail grid below.)
        QCOMPARE(labels.at(4), labels.at(2));
        QCOMPARE(labels.at(5), labels.at(3));
    }

    // A case without a value in a field leaves the chart's value of that field as it was.
    void opening_a_case_keeps_what_it_lacks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("absent"); // the key missing rather than null
        QTest::newRow("null market") << "market" << false;
        QTest::newRow("null name") << "name" << false;
        QTest::newRow("null period") << "prion" << false;
        QTest::newRow("null code") << "symbol" << false;
        QTest::newRow("no market at all") << "market" << true;
    }
    void opening_a_case_keeps_what_it_lacks()
    {
        QFETCH(QString, field);
        QFETCH(bool, absent);
        TeachingEnv t;
        QJsonObject row = case_json(6);
        if (absent)
            row.remove(field);
        else
            row.insert(field, QJsonValue::Null);
        t.admin.push_reply(kTechList, PeerReply::json(AdminPeer::list_reply({row})));
        CaseHostPage page;
        // Differs from the case in all four fields, so that a value kept and a value taken over
        // can be told apart.
        SYMBOL().set_chart_symbol(QStringLiteral("IF2406"), QStringLiteral("沪深主连"), QStringLiteral("H1"),
                                  QStringLiteral("future"));
        QSignalSpy charts(&SYMBOL(), &ChartSymbolManager::chartSignal);
        TeachWidget *list = page.list();
        QCOMPARE(list->model()->rowCount(), 1);
        emit list->tableView()->doubleClicked(list->model()->index(0, 0));
        QCOMPARE(charts.size(), 1);
        const QHash<QString, QString> before{{"symbol", "IF2406"}, {"name", "沪深主连"}, {"prion", "H1"}, {"market", "future"}};
        const QHash<QString, QString> opened{{"symbol", "600000"}, {"name", "浦发银行"}, {"prion", "D1"}, {"market", "stock"}};
        // Expects the chart's earlier value for the field under test and the case's value for the
        // rest. With "market" lacking, the market stays future while the code becomes 600000, the
        // name 浦发银行 and the period D1.
        const auto want = [&](const char *key) { return key == field ? before.value(key) : opened.value(key); };
        QCOMPARE(SYMBOL().code(), want("symbol"));
        QCOMPARE(SYMBOL().name(), want("name"));
        QCOMPARE(SYMBOL().prion(), want("prion"));
        QCOMPARE(SYMBOL().market(), want("market"));
    }

    // Opens cases whose code or market holds SQL text or an unexpected word, and compares the
    // database before and after.
    void hostile_rows_change_no_table()
    {
        TeachingEnv t;
        QJsonObject hostile = case_json(9, QStringLiteral("x'); DROP TABLE user; --"));
        hostile.insert(QStringLiteral("market"), QStringLiteral("stock_codes; DROP TABLE user; --"));
        QJsonObject odd_market = case_json(8);
        odd_market.insert(QStringLiteral("market"), QStringLiteral("select_code"));
        t.admin.push_reply(kTechList, PeerReply::json(AdminPeer::list_reply({hostile, odd_market})));
        CaseHostPage page;
        // Name and definition of each schema entry, so a table dropped, added or altered shows up.
        // Row contents are not part of it, which is why the user table is read separately.
        const auto tables = [&t] {
            return t.db.db().select_all(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"), {});
        };
        const auto users = [&t] { return t.db.db().select_all(QStringLiteral("SELECT * FROM user"), {}); };
        const auto before = tables();
        const auto users_before = users();
        // If the query failed, two empty results would compare equal below and prove nothing.
        QVERIFY(before.has_value());
        for (int row : {0, 1})
            emit page.list()->tableView()->doubleClicked(page.list()->model()->index(row, 0));
        QCOMPARE(tables(), before);
        QCOMPARE(users(), users_before);
        // Read after the second row, so it holds for the case with the market select_code: no
        // digits are found for it.
        QVERIFY(!SYMBOL().digits().has_value());
    }
};

// Supplies the application object that the widgets in these tests need, then runs the slots.
QTEST_MAIN(TestCaseLists)
#include "tst_case_lists.moc"
