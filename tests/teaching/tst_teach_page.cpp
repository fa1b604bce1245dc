// The course and case cards and the teaching page against the loopback admin peer: the
// first load and its fall-through, reloads from buttons and from outside, the column rule,
// the case titles, double-clicks, and the page's grid and reloads after a submitted case.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHeaderView>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "board/base_pandas_model.h"
#include "fluent/strong_body_label.h"
#include "fluent/table_view.h"
#include "teaching/image_viewer.h"
#include "teaching/teach_table.h"
#include "teaching/teach_window.h"
#include "support/screens/clicks.h"
#include "teach_page_fixture.h"

using namespace teachingtest;

namespace {

// Drives VideoTable, TeachTable and TeachWindow with scripted list answers and compares three
// things: the requests the peer recorded, the cells and buttons on the card, and the window a
// double-click opens. Building a card already sends its first list request, so a test that needs
// given rows scripts them before the constructor runs. Clicks, change_data calls and a bus signal
// then cause further loads, and tests clear the recorded requests or the log when only the later
// ones count. The fixture holding peer, settings, log and bus is made anew for each test run.
const QString kCourses = QStringLiteral("system/course/list");
const QString kTeacher = QStringLiteral("system/teachernews/list");
const QString kStudent = QStringLiteral("system/studentnews/list");

// Maps a button label to a pair whose second text is the category sent to the peer: loading 乙 asks
// for category 2. The entry order matters, as tests expect the buttons, and the labels tried by
// the first load, in this order.
TextMap three_categories()
{
    return {{QStringLiteral("甲"), {QStringLiteral("list_video"), QStringLiteral("1")}},
            {QStringLiteral("乙"), {QStringLiteral("list_video"), QStringLiteral("2")}},
            {QStringLiteral("丙"), {QStringLiteral("list_video"), QStringLiteral("3")}}};
}

QStringList button_texts(const VideoTable &card)
{
    QStringList out;
    for (QAbstractButton *button : card.button_group()->buttons())
        out << button->text();
    return out;
}

// An empty text stands for no checked button, so a comparison fails with a readable message where
// a null pointer would crash the run.
QString checked_text(const VideoTable &card)
{
    QAbstractButton *button = card.button_group()->checkedButton();
    return button ? button->text() : QString();
}

// Reads the display text through the model, as the view does. With no rows the loop does not run,
// so an empty list comes back even when the model has no columns at all.
QStringList column_texts(const VideoTable &card, int column)
{
    QStringList out;
    BasePandasModel *model = card.model();
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, column).data().toString();
    return out;
}

// Gives null for a text the card lacks; callers click the result directly, so they must pass a
// label from the card's map.
QAbstractButton *button(const VideoTable &card, const QString &text)
{
    for (QAbstractButton *b : card.button_group()->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

using testsupport::double_click;

} // namespace

class TestTeachPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Teaching> t;

    // Rows are keyed by category number, not by button label. Category 1 has two rows, and tests
    // expect them listed in this order, 一三 before 一二.
    QHash<QString, QJsonArray> course_rows() const
    {
        return {{QStringLiteral("1"), QJsonArray{course(3, QStringLiteral("一三"), QStringLiteral("https://h/3.mp4")),
                                                  course(2, QStringLiteral("一二"), QStringLiteral("https://h/2.mp4"))}},
                {QStringLiteral("2"), QJsonArray{course(5, QStringLiteral("二五"), QStringLiteral("https://h/5.mp4"))}},
                {QStringLiteral("3"), QJsonArray{course(7, QStringLiteral("三七"), QStringLiteral("https://h/7.mp4"))}}};
    }

private slots:
    // QtTest calls init and cleanup around every data row as well as every plain slot, so request
    // counts and log lines start afresh for each row.
    void init() { t = std::make_unique<Teaching>(); }
    // Cards and pages are locals of the test slots, so they are destroyed before the fixture they
    // talk to, also when a check fails and the slot returns early.
    void cleanup() { t.reset(); }

    // The first load asks label after label while a request gives no result; an empty
    // list ends it like rows do.
    void first_load_data()
    {
        QTest::addColumn<QList<int>>("answers"); // per label: Answer
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QStringList>("titles");
        // The answers travel through the data table as plain ints and are cast back to Answer in
        // first_load.
        const int rows = int(Answer::Rows), empty = int(Answer::Empty), null = int(Answer::Null);
        QTest::newRow("rows") << QList<int>{rows, rows, rows} << QStringList{"1"} << "甲" << QStringList{"一三", "一二"};
        QTest::newRow("empty") << QList<int>{empty, rows, rows} << QStringList{"1"} << "甲" << QStringList{};
        // Category 1 gives no result, so category 2 is asked and its button 乙 ends up checked;
        // category 3 is not reached although it has rows.
        QTest::newRow("null, then rows")
            << QList<int>{null, rows, rows} << QStringList{"1", "2"} << "乙" << QStringList{"二五"};
        QTest::newRow("null, then empty")
            << QList<int>{null, empty, rows} << QStringList{"1", "2"} << "乙" << QStringList{};
        // With no result anywhere the load stops at the last label: 丙 stays checked, and the first
        // label is not tried again.
        QTest::newRow("all null") << QList<int>{null, null, null} << QStringList{"1", "2", "3"} << "丙" << QStringList{};
    }
    void first_load()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, asked);
        QFETCH(QString, checked);
        QFETCH(QStringList, titles);
        t->script_list(kCourses, QStringLiteral("category"),
                       {{"1", Answer(answers[0])}, {"2", Answer(answers[1])}, {"3", Answer(answers[2])}}, course_rows());
        VideoTable card(QStringLiteral("视频课程"), three_categories());
        // Checked without waiting: the load, with all its retries, must be complete when the
        // constructor returns.
        QCOMPARE(t->asked(kCourses, QStringLiteral("category")), asked);
        QCOMPARE(button_texts(card), (QStringList{"甲", "乙", "丙"}));
        QCOMPARE(checked_text(card), checked);
        QCOMPARE(card.text(), checked);
        QCOMPARE(column_texts(card, 0), titles);
        QCOMPARE(card.label()->text(), QStringLiteral("视频课程"));
        if (titles.isEmpty()) {
            // An empty list and a failed load look the same in the table: neither leaves any
            // columns.
            QCOMPARE(card.model_data().column_count(), 0);
        } else {
            QCOMPARE(card.model_data().columns(), (QStringList{"title", "publishDate"}));
            QCOMPARE(column_texts(card, 1).size(), titles.size());
            QVERIFY(column_texts(card, 1).first().startsWith(QLatin1String("2026-12-0")));
        }
        // The last label asked decides whether data is held. For "null, then empty" two labels are
        // asked, so answers[1], Empty, counts and data exists without rows; for "all null"
        // answers[2] is Null and there is none.
        QCOMPARE(card.data().has_value(), answers[asked.size() - 1] != int(Answer::Null));
    }

    // A click on the checked button asks again and leaves it checked; a reload from outside
    // shows the other label's rows and leaves the buttons alone.
    void reloads()
    {
        // Category 3 is left out on purpose of the later click on 丙, which must then list no rows.
        t->script_list(kCourses, QStringLiteral("category"), {{"1", Answer::Rows}, {"2", Answer::Rows}}, course_rows());
        VideoTable card(QStringLiteral("视频课程"), three_categories());
        button(card, "甲")->click();
        QCOMPARE(t->asked(kCourses, QStringLiteral("category")), (QStringList{"1", "1"}));
        QCOMPARE(checked_text(card), QStringLiteral("甲"));

        // text() names the label whose rows are shown, the checked button the one last clicked. A
        // reload from outside moves only the first, so the two differ from here until the next
        // click.
        card.change_data(QStringLiteral("乙"));
        QCOMPARE(t->asked(kCourses, QStringLiteral("category")).last(), QStringLiteral("2"));
        QCOMPARE(column_texts(card, 0), QStringList{"二五"});
        QCOMPARE(card.text(), QStringLiteral("乙"));
        QCOMPARE(checked_text(card), QStringLiteral("甲"));

        button(card, "丙")->click();
        QCOMPARE(checked_text(card), QStringLiteral("丙"));
        // The rows of 乙 must be gone: a load that brings nothing clears the table and does not
        // keep the earlier list.
        QCOMPARE(column_texts(card, 0), QStringList{});

        // A label the card does not have: logged, nothing asked, nothing changed.
        const int before = t->admin.request_count(kCourses);
        card.change_data(QStringLiteral("丁"));
        QCOMPARE(t->admin.request_count(kCourses), before);
        QCOMPARE(card.text(), QStringLiteral("丙"));
        QCOMPARE(t->errors_with(QStringLiteral("丁")).size(), 1);
    }

    // A label asked for while a load runs its pending events is loaded instead, never
    // inside the first load: the list ends on the label asked for last.
    void load_asked_during_a_load_comes_last()
    {
        t->script_list(kCourses, QStringLiteral("category"), {{"1", Answer::Rows}, {"2", Answer::Rows}, {"3", Answer::Rows}},
                       course_rows());
        VideoTable card(QStringLiteral("视频课程"), three_categories());
        // Drops the request made by the constructor, so that the list compared at the end holds
        // only what the two change_data calls asked.
        t->admin.clear_requests();
        // The zero timer cannot fire before control returns to the event loop, which happens
        // inside the next change_data call. So 丙 is asked for while the load of 乙 is under way.
        // Passing the card as context cancels the call if the card is gone.
        QTimer::singleShot(0, &card, [&card] { card.change_data(QStringLiteral("丙")); });
        card.change_data(QStringLiteral("乙"));
        QCOMPARE(card.text(), QStringLiteral("丙"));
        QCOMPARE(column_texts(card, 0), QStringList{"三七"});
        // Category 2 is absent: the load of 乙 gives way before its own request is sent.
        QCOMPARE(t->asked(kCourses, QStringLiteral("category")), QStringList{"3"});
    }

    void column_rule()
    {
        t->script_list(kCourses, QStringLiteral("category"), {{"1", Answer::Rows}}, course_rows());
        VideoTable card(QStringLiteral("视频课程"), three_categories());
        card.resize(600, 400);
        card.show();
        // The widths checked below depend on the real viewport, which is settled only once the
        // window has been laid out and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        fluent::TableView *view = card.tableView();
        const int viewport = view->viewport()->width();
        QCOMPARE(view->columnWidth(1), 150);
        // Column 0 takes what column 1 and the row header leave: a viewport of 560 px and a header
        // of 30 px would give 560 - 150 - 30 = 380.
        QCOMPARE(view->columnWidth(0), viewport - 150 - view->verticalHeader()->width());

        // Too narrow for both: column 1 keeps 150 px, column 0 its earlier width.
        const int before = view->columnWidth(0);
        card.resize(140, 400);
        // The new size reaches the viewport through layout events, so it is polled. Below 150 px,
        // the width left for column 0 would be negative.
        QTRY_VERIFY(view->viewport()->width() < 150);
        // Called directly, so the narrow case is certain to have been applied before the widths
        // are compared.
        card.adjustFirstColumnWidth(0);
        QCOMPARE(view->columnWidth(1), 150);
        QCOMPARE(view->columnWidth(0), before);
    }

    void case_titles_data()
    {
        QTest::addColumn<QVariantHash>("row");
        QTest::addColumn<QString>("title");
        // The base row; the variants below copy it and change one or two keys, and the copies
        // leave it untouched.
        const QVariantHash full{{"symbol", "XAUUSD"}, {"name", "黄金"}, {"prion", "D1"},
                                {"startTime", "2026-01-05 09:00"}, {"endTime", "2026-03-05 15:00"}};
        QTest::newRow("D1") << full << "XAUUSD - 黄金 - 日K线   2026-01-05 09:00 至 2026-03-05 15:00";
        QVariantHash unknown = full;
        unknown["prion"] = "Q7";
        QTest::newRow("unknown period") << unknown << "XAUUSD - 黄金 - None   2026-01-05 09:00 至 2026-03-05 15:00";
        QVariantHash null_period = full;
        null_period["prion"] = QVariant();
        QTest::newRow("null period") << null_period << "XAUUSD - 黄金 - None   2026-01-05 09:00 至 2026-03-05 15:00";
        QVariantHash numbers = full;
        // Whole numbers print plainly, while the double 812.0 keeps its decimal, as in the detail
        // grid.
        numbers["symbol"] = qlonglong(600519);
        numbers["endTime"] = 812.0;
        QTest::newRow("numbers") << numbers << "600519 - 黄金 - 日K线   2026-01-05 09:00 至 812.0";
        // Each missing key becomes None on its own, so the separators and 至 stay in place.
        QTest::newRow("keys missing") << QVariantHash{{"symbol", "AU"}} << "AU - None - None   None 至 None";
    }
    void case_titles()
    {
        QFETCH(QVariantHash, row);
        QFETCH(QString, title);
        // The title is built by a static function from the row alone, so no card is needed here.
        QCOMPARE(TeachTable::generate_title(row), title);
    }

    // A case card's first load already lists titles and authors; rows lacking keys are
    // listed with None; the rows keep their generated title.
    void case_card_first_load_uses_case_columns()
    {
        // Only symbol is there to build the title from, and username is missing too, so this row
        // must show None in both columns.
        QJsonObject partial{{QStringLiteral("id"), 1}, {QStringLiteral("symbol"), QStringLiteral("AU")}};
        const QJsonArray rows{case_row(9, QStringLiteral("XAUUSD"), QStringLiteral("D1"), QStringLiteral("老师甲")),
                              case_row(8, QStringLiteral("EURUSD"), QStringLiteral("H4"), QStringLiteral("老师乙")),
                              partial};
        // Only the first method is scripted, because the constructor stops at the first label that
        // gives a result; the request check further down confirms that.
        t->script_list(kTeacher, QStringLiteral("method"), {{"单K线测量法", Answer::Rows}}, {{"单K线测量法", rows}});
        TeachTable card(QStringLiteral("案例库"), TeachWindow::teacher_map());
        QCOMPARE(card.model_data().columns(), (QStringList{"title", "username"}));
        QCOMPARE(column_texts(card, 0),
                 (QStringList{"XAUUSD - 黄金 - 日K线   2026-01-05 09:00 至 2026-03-05 15:00",
                              "EURUSD - 黄金 - 4小时线   2026-01-05 09:00 至 2026-03-05 15:00",
                              "AU - None - None   None 至 None"}));
        QCOMPARE(column_texts(card, 1), (QStringList{"老师甲", "老师乙", "None"}));
        QVERIFY(card.data()->has_column(QStringLiteral("title")));
        // The generated title is stored in the card's data as well as shown in the table, so both
        // must hold the same text.
        QCOMPARE(card.data()->at(0, QStringLiteral("title")).toString(), column_texts(card, 0).first());
        QCOMPARE(t->asked(kTeacher, QStringLiteral("method")), QStringList{"单K线测量法"});

        // A double-click opens the case beside its grid, titled as it is listed.
        card.resize(700, 400);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Row 1 is used, not row 0, so a viewer that always took the first case would show 老师甲 and
        // fail.
        double_click(card.tableView(), card.model()->index(1, 0));
        auto *viewer = qobject_cast<ImageViewer *>(card.viewer());
        QVERIFY(viewer);
        QCOMPARE(viewer->windowTitle(), column_texts(card, 0).at(1));
        QCOMPARE(viewer->row().value(QStringLiteral("username")).toString(), QStringLiteral("老师乙"));
        QVERIFY(viewer->isVisible());
        viewer->close();
        // The viewer is freed through the event loop after closing, so the card's pointer is
        // polled until it turns null.
        QTRY_VERIFY(!card.viewer());
    }

    void empty_case_list_gets_no_title_column()
    {
        // No label is scripted, and the card then gets an empty list. That is a result, not a
        // failure, so data() has a value although there are no rows to title.
        t->script_list(kTeacher, QStringLiteral("method"), {});
        TeachTable card(QStringLiteral("案例库"), TeachWindow::teacher_map());
        QVERIFY(card.data().has_value());
        QVERIFY(!card.data()->has_column(QStringLiteral("title")));
        QCOMPARE(card.model()->rowCount(), 0);
    }

    // A course row whose address is not an absolute http(s) address opens no player and
    // is logged without its query.
    void course_addresses_data()
    {
        // The column holds JSON values, not strings, so that a number, null or absent address can
        // be tried too.
        QTest::addColumn<QJsonValue>("url");
        QTest::addColumn<bool>("opens");
        // "opens" means only that a player window appears; whether anything can be fetched from
        // the address plays no part.
        QTest::newRow("https") << QJsonValue("https://127.0.0.1:1/profile/course/1.mp4") << true;
        QTest::newRow("space") << QJsonValue("https://127.0.0.1:1/profile/course/第 1 课.mp4") << true;
        QTest::newRow("bar") << QJsonValue("https://127.0.0.1:1/profile/course/a|b.mp4") << true;
        QTest::newRow("braces") << QJsonValue("https://127.0.0.1:1/profile/course/{1}.mp4?t=secret") << true;
        QTest::newRow("space in host") << QJsonValue("https://a b.example/1.mp4?token=secret") << false;
        QTest::newRow("no host") << QJsonValue("https:///1.mp4?token=secret") << false;
        QTest::newRow("file") << QJsonValue("file:///etc/passwd?token=secret") << false;
        QTest::newRow("local path") << QJsonValue("/tmp/course.mp4?token=secret") << false;
        QTest::newRow("relative") << QJsonValue("profile/course/1.mp4?token=secret") << false;
        QTest::newRow("script") << QJsonValue("javascript:alert(1)") << false;
        QTest::newRow("other scheme") << QJsonValue("ftp://h/1.mp4?token=secret") << false;
        QTest::newRow("empty") << QJsonValue("") << false;
        QTest::newRow("number") << QJsonValue(5) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        // QJsonObject drops a key that is set to Undefined, so this differs from the null row
        // above, where the key exists.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void course_addresses()
    {
        QFETCH(QJsonValue, url);
        QFETCH(bool, opens);
        t->script_list(kCourses, QStringLiteral("category"), {{"1", Answer::Rows}},
                       {{"1", QJsonArray{course(1, QStringLiteral("一一"), url)}}});
        VideoTable card(QStringLiteral("视频课程"), three_categories());
        card.resize(600, 400);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTRY_VERIFY(card.model()->rowCount() > 0);
        t->use_short_limits(); // for the video, not the list: an answer never races it
        // Removes what building the card may have logged, so that the count below covers the
        // double-click alone.
        t->log.clear();
        const QModelIndex index = card.model()->index(0, 0);
        double_click(card.tableView(), index);
        QCOMPARE(card.viewer() != nullptr, opens);
        if (opens) {
            auto *player = qobject_cast<VideoPlayer *>(card.viewer());
            QVERIFY(player);
            QCOMPARE(player->windowTitle(), QStringLiteral("一一"));
            // The player keeps the address as the row gave it: spaces, bars and braces are still
            // unencoded here.
            QCOMPARE(player->url(), url.toString());
            QVERIFY(player->isVisible());
            player->close();
            QTRY_VERIFY(!card.viewer());
        } else {
            const QStringList errors = t->log.lines();
            // Exactly one line: the refusal must be reported, and reported once.
            QCOMPARE(errors.size(), 1);
            QVERIFY2(!errors.first().contains(QLatin1String("secret")), qPrintable(errors.first()));
        }
    }

    // Two double-clicks give two windows; viewer is the newer, the older stays open.
    void second_player_replaces_viewer()
    {
        t->script_list(kCourses, QStringLiteral("category"), {{"1", Answer::Rows}}, course_rows());
        VideoTable card(QStringLiteral("视频课程"), three_categories());
        card.resize(600, 400);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTRY_VERIFY(card.model()->rowCount() > 1);
        t->use_short_limits(); // for the videos, not the list: an answer never races it
        const auto click = [&card](int row) { double_click(card.tableView(), card.model()->index(row, 0)); };
        click(0);
        // QPointer turns null when its window is deleted, which lets the end of the test see that
        // both windows were really freed.
        QPointer<QWidget> first = card.viewer();
        click(1);
        QPointer<QWidget> second = card.viewer();
        // Both pointers must still be set after the second double-click; if the first window had
        // been deleted when viewer() moved on, first would be null.
        QVERIFY(first && second && first != second);
        QCOMPARE(second->windowTitle(), QStringLiteral("一二"));
        QVERIFY(first->isVisible());
        first->close();
        second->close();
        QTRY_VERIFY(!first && !second);
    }

    // The page: four cards in their cells, one first request each in the page's order.
    void page_builds_four_cards()
    {
        // Nothing is scripted: layout, buttons and first requests can be checked without any rows.
        TeachWindow page;
        QCOMPARE(page.objectName(), QStringLiteral("teachInterface"));
        QGridLayout *grid = page.gridLayout();
        QCOMPARE(grid->contentsMargins(), QMargins(50, 30, 50, 30));
        const QList<std::pair<VideoTable *, QString>> cells{{page.table_1(), "视频课程"}, {page.table_2(), "宣传视频"},
                                                            {page.table_3(), "案例库"}, {page.table_4(), "学员案例"}};
        for (int i = 0; i < 4; ++i) {
            int row = -1, column = -1, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(cells[i].first), &row, &column, &rows, &columns);
            // The cards fill the grid row by row, two in each: i = 2 gives column 0 and row 1.
            // QPoint carries the column as x and the row as y.
            QCOMPARE(QPoint(column, row), QPoint(i % 2, i / 2));
            QCOMPARE(cells[i].first->label()->text(), cells[i].second);
        }
        QCOMPARE(button_texts(*page.table_1()), (QStringList{"起点理论", "空间理论", "时间理论", "共振理论"}));
        QCOMPARE(button_texts(*page.table_2()), QStringList{"宣传视频"});
        QCOMPARE(button_texts(*page.table_3()), (QStringList{"单K线测量法", "影线测量法", "箱体测量法"}));
        QStringList order;
        // Joins category and method because a route is asked by one of them: a course request
        // gives "system/course/list 1", a case request ends in its method name.
        for (const PeerRequest &request : t->admin.requests())
            order << request.route + QLatin1Char(' ') + request.query_value(QStringLiteral("category"))
                    + request.query_value(QStringLiteral("method"));
        QCOMPARE(order, (QStringList{"system/course/list 1", "system/course/list 5", "system/teachernews/list 单K线测量法",
                                     "system/studentnews/list 单K线测量法"}));
    }

    void after_combine_data()
    {
        // The signal's first argument picks the card: tech reloads the teacher cases, study the
        // student cases, and another kind neither. A method that is no label on the card sends no
        // request.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("teacher"); // methods asked after the build
        QTest::addColumn<QStringList>("student");
        QTest::newRow("tech") << "tech" << "影线测量法" << QStringList{"影线测量法"} << QStringList{};
        QTest::newRow("study") << "study" << "箱体测量法" << QStringList{} << QStringList{"箱体测量法"};
        QTest::newRow("other kind") << "news" << "单K线测量法" << QStringList{} << QStringList{};
        QTest::newRow("unknown label") << "tech" << "神秘测量法" << QStringList{} << QStringList{};
    }
    void after_combine()
    {
        QFETCH(QString, kind);
        QFETCH(QString, method);
        QFETCH(QStringList, teacher);
        QFETCH(QStringList, student);
        TeachWindow page;
        // Puts the teacher card on a label other than the one "tech" sends, so a reload shows in
        // text() while the checked button must stay where the click left it.
        page.table_3()->button_group()->buttons().at(2)->click(); // 箱体测量法 checked
        // Forgets the requests from building the page and from the click, so only those caused by
        // the signal are counted.
        t->admin.clear_requests();
        // The results are compared right after the emit, so the page must have handled the signal
        // and finished its load by the time emit returns.
        emit t->bus.techDataSignal(kind, method);
        QCOMPARE(t->asked(kTeacher, QStringLiteral("method")), teacher);
        QCOMPARE(t->asked(kStudent, QStringLiteral("method")), student);
        QCOMPARE(checked_text(*page.table_3()), QStringLiteral("箱体测量法"));
        // The teacher card's text changes only when that card was reloaded; otherwise it still
        // names the label clicked above.
        if (!teacher.isEmpty())
            QCOMPARE(page.table_3()->text(), method);
        else
            QCOMPARE(page.table_3()->text(), QStringLiteral("箱体测量法"));
    }
};

QTEST_MAIN(TestTeachPage)
#include "tst_teach_page.moc"
