// The symbol info panel with real widgets on a temporary store, a loopback admin peer and
// a loopback feed: the head box against the watchlist (membership, user toggles, changes
// made elsewhere, chart switches), the reset on every announcement, ticks from the feed
// on the quote card and the trade list, and a build during which the feed and the chart
// announce things.

#include <QButtonGroup>
#include <QScrollBar>
#include <QStackedWidget>

#include "board/base_pandas_model.h"
#include "fluent/check_box.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "fluent/text_edit.h"
#include "info_fixture.h"
#include "panels/button_widget.h"
#include "panels/page_select.h"
#include "panels/select_interface.h"
#include "panels_fixture.h"
#include "panels/info_interface.h"
#include "panels/page_symbol.h"
#include "panels/page_study.h"
#include "panels/real_table.h"
#include "panels/symbol_table.h"
#include "teaching/study_widget.h"

using namespace infotest;

namespace {

// A row as the data tables give it: "code/name/market/exchange" ("-" for no exchange).
struct Row
{
    // Filled by position in parse_rows, so the order of these fields must stay code, name, market,
    // then exchange.
    QString code, name, market;
    // An empty optional stands for a row stored without an exchange, which is a different case
    // from an exchange that is an empty text.
    std::optional<QString> exchange;
};

// Turns the row texts of a data table into arguments for add_row. Each text needs all four parts,
// since at() asserts on a missing one: "AU2412/黄金/future/-" gives code AU2412, name 黄金, market
// future and no exchange. A name or code that itself holds a slash would shift the parts.
QList<Row> parse_rows(const QStringList &texts)
{
    QList<Row> rows;
    for (const QString &text : texts) {
        const QStringList f = text.split(QLatin1Char('/'));
        rows.append({f.at(0), f.at(1), f.at(2),
                     f.at(3) == QLatin1String("-") ? std::nullopt : std::optional<QString>(f.at(3))});
    }
    return rows;
}

// The cells of a table's model, row by row, joined by "|".
QStringList shown(const QAbstractItemModel *model)
{
    // Reads the model and not the painted cells, so rows scrolled out of view or in a hidden panel
    // count too. An empty cell still leaves its separator.
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// A panel inside a stand-in chart view, shown.
struct Shown
{
    // Owns the panel through Qt's parent link, so the panel goes when this member does. The tests
    // declare Shown after InfoEnv, so it is destroyed first, while the shared store, feed and
    // signal objects still exist.
    QWidget view;
    InfoInterface *panel = nullptr;

    Shown()
    {
        view.resize(420, 760);
        panel = new InfoInterface(&view);
        panel->resize(view.size());
        view.show();
    }
    SymbolTable *card() const { return panel->page_symbol()->symbol_widget(); }
    RealTable *list() const { return panel->page_symbol()->real_widget(); }
    QStringList card_rows() const { return shown(card()->tableView()->model()); }
    QStringList list_rows() const { return shown(list()->tableView()->model()); }
    // Takes the second cell of each list row, leaving out the clock time, which changes from run
    // to run: "09:30:00|10.5|0" gives "10.5".
    QStringList prices() const
    {
        QStringList out;
        for (const QString &row : list_rows())
            out << row.section(QLatin1Char('|'), 1, 1);
        return out;
    }
};

// Two rows of four cells, label, value, label, value, with both values empty; the trailing "|" is
// the separator before the empty fourth cell.
const QStringList kEmptyCard{QStringLiteral("买价||卖价|"), QStringLiteral("涨跌||涨幅|")};

} // namespace

// Every test builds its own InfoEnv, so no rows or ticks carry over. The order inside a test
// matters: stored rows first, then make_selects, which reads the store at that moment, then Shown,
// then the chart announcement that gives the panel its instrument.
class TstInfoInterface final : public QObject
{
    Q_OBJECT

private slots:
    void built_in_order_and_disabled_until_an_instrument()
    {
        InfoEnv t;
        t.make_selects();
        Shown s;
        InfoInterface *panel = s.panel;
        QCOMPARE(panel->objectName(), QStringLiteral("infoInterface"));
        QCOMPARE(panel->parentWidget(), &s.view);
        QCOMPARE(panel->stackedWidget()->count(), 4);
        QCOMPARE(panel->stackedWidget()->currentIndex(), 0);
        QCOMPARE(panel->check_box()->text(), QString());
        QVERIFY(!panel->check_box()->isChecked());
        QCOMPARE(s.card_rows(), kEmptyCard);
        QVERIFY(s.list_rows().isEmpty());
        // Before the first instrument there is nothing to add: the box takes no click.
        QVERIFY(!panel->check_box()->isEnabled());
        // The point lies 9 pixels from the left edge at half height, where the tick mark is
        // expected, and not at the widget's centre, which is the default for mouseClick.
        QTest::mouseClick(panel->check_box(), Qt::LeftButton, {}, QPoint(9, panel->check_box()->height() / 2));
        QVERIFY(t.stored_rows().isEmpty());
        QVERIFY(!panel->check_box()->isChecked());
        // Ticks wait for an instrument too.
        QVERIFY(t.send_tick(InfoEnv::tick(QStringLiteral("600000"), 10.5, 10.6, 1000)));
        QCOMPARE(s.card_rows(), kEmptyCard);

        t.symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        QVERIFY(panel->check_box()->isEnabled());
        QCOMPARE(panel->check_box()->text(), QStringLiteral("浦发银行 | 600000"));
    }

    // The rows show that code and name together decide membership, while market and exchange play
    // no part. The one loosening is for main contracts: a shown name ending in "(主)" also matches
    // the stored name without it, but not the other way round.
    void membership_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ticked");
        const QString x = QStringLiteral("AU2412");
        QTest::newRow("same code and name, another market and exchange")
            << QStringList{"OTHER/别的/stock/SSE", "AU2412/黄金2412/foreign/LME"} << x << QStringLiteral("黄金2412") << true;
        QTest::newRow("same code, another name") << QStringList{"AU2412/黄金/future/SHFE"} << x << QStringLiteral("黄金2412")
                                                 << false;
        QTest::newRow("same name, another code") << QStringList{"AU2501/黄金2412/future/SHFE"} << x
                                                 << QStringLiteral("黄金2412") << false;
        // The shown name 黄金(主) finds the stored 黄金 once the suffix is set aside.
        QTest::newRow("main contract ticked by the plain name")
            << QStringList{"AU2412/黄金/future/SHFE"} << x << QStringLiteral("黄金(主)") << true;
        QTest::newRow("main contract ticked by its own name")
            << QStringList{"AU2412/黄金(主)/future/SHFE"} << x << QStringLiteral("黄金(主)") << true;
        // The reverse of the case above: the suffix is dropped from the shown name only, so a
        // stored 黄金(主) does not match a shown 黄金.
        QTest::newRow("a plain name is not ticked by a main-contract row")
            << QStringList{"AU2412/黄金(主)/future/SHFE"} << x << QStringLiteral("黄金") << false;
        QTest::newRow("empty watchlist") << QStringList{} << x << QStringLiteral("黄金") << false;
    }

    // Announces an instrument and checks that the box only reports membership. Ticking it from
    // code must not pass for a user's click, or merely showing a chart would add or remove rows.
    void membership()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, ticked);
        InfoEnv t;
        for (const Row &r : parse_rows(rows))
            t.add_row(r.code, r.name, r.market, r.exchange);
        SelectSymbolManager &selects = t.make_selects();
        Shown s;
        // Set up after the panel is built, so it counts only what the chart announcement causes.
        QSignalSpy changes(&selects, &SelectSymbolManager::selectSignal);
        t.symbol.set_chart_symbol(code, name, QStringLiteral("D1"), QStringLiteral("future"));
        QCOMPARE(s.panel->check_box()->isChecked(), ticked);
        QCOMPARE(t.stored_rows(), rows);
        QCOMPARE(changes.count(), 0);
    }

    // "after" is the whole stored watchlist in id order, so each case also proves which rows must
    // stay untouched. "ticked" is the state after the click; the state before it is the opposite.
    void user_toggle_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("with_code_list");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("tick: the exchange from the code list")
            << QStringList{} << QStringLiteral("黄金2412") << true << QStringList{"AU2412/黄金2412/future/SHFE"} << true;
        // Without a code list there is nowhere to look the exchange up, so the row is stored with
        // none, which stored_rows prints as "-".
        QTest::newRow("tick: no code list, no exchange")
            << QStringList{} << QStringLiteral("黄金2412") << false << QStringList{"AU2412/黄金2412/future/-"} << true;
        QTest::newRow("tick beside a row of another name adds a second row")
            << QStringList{"AU2412/黄金/future/SHFE"} << QStringLiteral("黄金2412") << true
            << QStringList{"AU2412/黄金/future/SHFE", "AU2412/黄金2412/future/SHFE"} << true;
        QTest::newRow("tick of a main contract stores its shown name")
            << QStringList{} << QStringLiteral("黄金(主)") << true << QStringList{"AU2412/黄金(主)/future/SHFE"} << true;
        // Of the four rows, the first two share code and name and go although their markets
        // differ. The third has another name and the fourth another code, so both stay.
        QTest::newRow("untick removes every row of code and name, other rows stay")
            << QStringList{"AU2412/黄金2412/future/SHFE", "AU2412/黄金2412/foreign/LME", "AU2412/黄金/future/SHFE",
                           "CU2412/黄金2412/future/SHFE"}
            << QStringLiteral("黄金2412") << true << QStringList{"AU2412/黄金/future/SHFE", "CU2412/黄金2412/future/SHFE"}
            << false;
        // Removal follows the same rule as the tick: both 黄金 and 黄金(主) would tick the box, so
        // leaving either one behind would keep it ticked after the untick.
        QTest::newRow("untick of a main contract removes it under both names")
            << QStringList{"AU2412/黄金/future/SHFE", "AU2412/黄金(主)/future/-", "AU2412/白银/future/SHFE"}
            << QStringLiteral("黄金(主)") << true << QStringList{"AU2412/白银/future/SHFE"} << false;
    }

    void user_toggle()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, name);
        QFETCH(bool, with_code_list);
        QFETCH(QStringList, after);
        QFETCH(bool, ticked);
        InfoEnv t;
        if (with_code_list)
            t.set_codes(QStringLiteral("future"), {{QStringLiteral("AU2412"), QStringLiteral("SHFE")}});
        for (const Row &r : parse_rows(rows))
            t.add_row(r.code, r.name, r.market, r.exchange);
        SelectSymbolManager &selects = t.make_selects();
        Shown s;
        t.symbol.set_chart_symbol(QStringLiteral("AU2412"), name, QStringLiteral("D1"), QStringLiteral("future"));
        fluent::CheckBox *box = s.panel->check_box();
        // Makes sure the click goes in the intended direction; from the wrong starting state it
        // would test the opposite action.
        QCOMPARE(box->isChecked(), !ticked);
        QSignalSpy changes(&selects, &SelectSymbolManager::selectSignal);
        // As a user does it: a click on the box.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(9, box->height() / 2));
        QCOMPARE(t.stored_rows(), after);
        QCOMPARE(box->isChecked(), ticked);
        // Asks for at least one announcement and leaves the number open, as a single untick can
        // remove several rows.
        QVERIFY(changes.count() >= 1);
        if (ticked)
            QCOMPARE(selects.selects().last().username, QStringLiteral("trader"));
    }

    void box_follows_chart_and_watchlist_without_writing()
    {
        InfoEnv t;
        // The code list says SSE and the stored row says SZSE on purpose. If following the chart
        // made the panel write the row again with the looked-up exchange, SZSE would turn into SSE
        // and the comparison with "before" would fail.
        t.set_codes(QStringLiteral("stock"), {{QStringLiteral("600000"), QStringLiteral("SSE")}});
        // The member's stored exchange differs from its code list's.
        t.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SZSE"));
        SelectSymbolManager &selects = t.make_selects();
        Shown s;
        QSignalSpy changes(&selects, &SelectSymbolManager::selectSignal);
        fluent::CheckBox *box = s.panel->check_box();
        const QStringList before = t.stored_rows();
        t.symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        QVERIFY(box->isChecked());
        t.symbol.set_chart_symbol(QStringLiteral("000001"), QStringLiteral("平安银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        QVERIFY(!box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("平安银行 | 000001"));
        t.symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"));
        QVERIFY(box->isChecked());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(t.stored_rows(), before);

        // Changes made elsewhere move the box and are all that is written: an untick on the
        // watchlist page beside it...
        auto *select = new SelectInterface(&s.view);
        select->resize(300, 400);
        select->show();
        QCOMPARE(select->page_select()->tableView()->model()->rowCount(), 1);
        panelstest::click_check(select->page_select()->tableView(), 0);
        QVERIFY(!box->isChecked());
        QVERIFY(t.stored_rows().isEmpty());
        // ...and an addition by the search page or the board.
        selects.insert_select_symbol(QStringLiteral("trader"), QStringLiteral("600000"), QStringLiteral("浦发银行"),
                                     QStringLiteral("stock"), QStringLiteral("SSE"));
        QVERIFY(box->isChecked());
        QCOMPARE(t.stored_rows(), QStringList{"600000/浦发银行/stock/SSE"});
        // One announcement for the untick and one for the insertion. A box that wrote back when it
        // was moved from code would push the count above two.
        QCOMPARE(changes.count(), 2);
    }

    void announcement_resets_card_list_and_composer()
    {
        InfoEnv t;
        t.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"));
        t.make_selects();
        Shown s;
        t.symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        QVERIFY(t.send_tick(InfoEnv::tick(QStringLiteral("600000"), 10.5, 10.6, 1000)));
        QCOMPARE(s.list_rows().size(), 1);
        // Brings the composer into a state that differs from a fresh one, with text typed and a
        // button disabled, so that the reset can be seen on both.
        StudyWidget *study = s.panel->page_study()->study_widget();
        study->text_edit()->setPlainText(QStringLiteral("我的分析"));
        study->button_1()->setEnabled(false);

        // The main window showing the chart again re-announces the same instrument.
        t.symbol.set_chart_symbol();
        QCOMPARE(s.card_rows(), kEmptyCard);
        QVERIFY(s.list_rows().isEmpty());
        QCOMPARE(study->text_edit()->toPlainText(), QString());
        QVERIFY(study->button_1()->isEnabled());
        QCOMPARE(s.panel->check_box()->text(), QStringLiteral("浦发银行 | 600000"));
        QVERIFY(s.panel->check_box()->isChecked());
        // The last tick shown is still remembered: the same tick again is a repeat...
        QVERIFY(t.send_tick(InfoEnv::tick(QStringLiteral("600000"), 10.5, 10.6, 1000)));
        QVERIFY(s.list_rows().isEmpty());
        // ...and the next new one is shown.
        QVERIFY(t.send_tick(InfoEnv::tick(QStringLiteral("600000"), 10.7, 10.8, 2000)));
        QCOMPARE(s.card_rows().first(), QStringLiteral("买价|10.7|卖价|10.8"));
    }

    void ticks_from_the_feed()
    {
        InfoEnv t;
        t.make_selects();
        Shown s;
        t.symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        const QString code = QStringLiteral("600000");
        // The first tick is shown: a whole number as such, a fraction in its shortest form.
        QVERIFY(t.send_tick(InfoEnv::tick(code, 10, 10.25, 1000)));
        QCOMPARE(s.card_rows(), (QStringList{"买价|10|卖价|10.25", "涨跌||涨幅|"}));
        QCOMPARE(s.list_rows().size(), 1);
        const QStringList first = s.list_rows().first().split(QLatin1Char('|'));
        // Only the shape of the time can be checked, because its value varies with each run.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(first.at(0)).hasMatch());
        QCOMPARE(first.mid(1), (QStringList{"10", "0"}));
        // The same tick again adds nothing.
        QVERIFY(t.send_tick(InfoEnv::tick(code, 10, 10.25, 1000)));
        QCOMPARE(s.list_rows().size(), 1);
        // A tick that differs only in its time is new: the price repeats.
        QVERIFY(t.send_tick(InfoEnv::tick(code, 10, 10.25, 2000)));
        QCOMPARE(s.prices(), (QStringList{"10", "10"}));
        // A tick of another instrument (a late one of the previous chart) is dropped.
        QVERIFY(t.send_tick(InfoEnv::tick(QStringLiteral("000001"), 99.5, 99.6, 3000)));
        QCOMPARE(s.card_rows().first(), QStringLiteral("买价|10|卖价|10.25"));
        QCOMPARE(s.list_rows().size(), 2);
        // A missing bid shows as "None".
        QVERIFY(t.send_tick(InfoEnv::tick(code, QJsonValue::Undefined, 11.5, 4000)));
        QCOMPARE(s.card_rows().first(), QStringLiteral("买价|None|卖价|11.5"));
        QCOMPARE(s.prices().last(), QStringLiteral("None"));
        // Ticks go on while another page is current and while the panel is hidden.
        s.panel->show_page_teach();
        QVERIFY(t.send_tick(InfoEnv::tick(code, 12.5, 12.75, 5000)));
        s.panel->close_info();
        QVERIFY(!s.panel->isVisible());
        QVERIFY(t.send_tick(InfoEnv::tick(code, 13.5, 13.75, 6000)));
        QCOMPARE(s.card_rows().first(), QStringLiteral("买价|13.5|卖价|13.75"));
        // Seven ticks were sent and five are listed, oldest first: the repeat at 1000 ms and the
        // tick of 000001 are the two left out.
        QCOMPARE(s.prices(), (QStringList{"10", "10", "None", "12.5", "13.5"}));
        for (const QString &row : s.list_rows())
            QCOMPARE(row.section(QLatin1Char('|'), 2, 2), QStringLiteral("0"));
    }

    // Sends 22 ticks, one more than the list keeps, with bids from 10.01 to 10.22 and a new time
    // for each, so none counts as a repeat.
    void list_rolls_at_21_rows_and_shows_the_newest()
    {
        InfoEnv t;
        t.make_selects();
        Shown s;
        t.symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        QStringList sent;
        for (int i = 1; i <= 22; ++i) {
            // The second half arrives while the panel is hidden.
            if (i == 12)
                s.panel->close_info();
            const double bid = 10 + i / 100.0;
            QVERIFY(t.send_tick(InfoEnv::tick(QStringLiteral("600000"), bid, bid + 0.01, 1000 * i)));
            sent << cell_text(bid);
            if (i == 21)
                QCOMPARE(s.list_rows().size(), 21);
        }
        // The 22nd tick pushes out the oldest, 10.01, which leaves 10.02 to 10.22. Ticks 12 to 22
        // arrived while the panel was hidden and must be there as well.
        QCOMPARE(s.prices(), sent.mid(1));
        // The newest row is in view once the panel is shown and laid out again.
        s.panel->show();
        s.panel->resize(400, 700);
        fluent::TableView *view = s.list()->tableView();
        // A function and not a stored rectangle, because the position changes while the pending
        // layout and scrolling are carried out; the check below asks again on each try. Row 20 is
        // the last of the 21.
        const auto last = [view] { return view->visualRect(view->model()->index(20, 0)); };
        QTRY_VERIFY2(view->viewport()->rect().contains(last()), qPrintable(QStringLiteral("last row at %1,%2 in %3 high")
                                                                              .arg(last().top())
                                                                              .arg(last().bottom())
                                                                              .arg(view->viewport()->height())));
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
        // Without this the check above could pass as 0 equal to 0, in a view tall enough to need
        // no scrolling.
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
    }

    void build_survives_a_tick_and_an_announcement()
    {
        InfoEnv t;
        // Slow case lists: the pages that load them let pending events run meanwhile.
        t.admin.set_reply(QStringLiteral("system/teachernews/list"),
                          testsupport::PeerReply::json(testsupport::AdminPeer::list_reply({})).with_delay(300));
        t.admin.set_reply(QStringLiteral("system/studentnews/list"),
                          testsupport::PeerReply::json(testsupport::AdminPeer::list_reply({})).with_delay(300));
        t.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"));
        t.make_selects();
        // Once the build lets events run: the chart announces its instrument and the feed
        // hands on a tick of it (and the peer sends another one, which comes when it comes).
        bool building = true;
        int during_build = 0;
        // A zero timer fires only when an event loop runs. The test starts none itself before the
        // panel is built, so the first chance is the loop that runs inside the panel's constructor
        // while it waits for the slow case lists.
        QTimer::singleShot(0, &t.symbol, [&] {
            t.symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                      QStringLiteral("stock"));
            QString problem;
            // Emitted directly, so the tick reaches the panel's directly connected slots before
            // the next line runs, in the middle of the build. The result of read_tick is used
            // unchecked, which relies on this tick being well formed.
            emit t.ws.realDataSignal(*feed::read_tick(InfoEnv::tick(QStringLiteral("600000"), 10.5, 10.6, 1000), &problem));
            t.feed.send_update(QStringLiteral("tick:600000"), InfoEnv::tick(QStringLiteral("600000"), 10.7, 10.8, 2000));
            during_build += building ? 1 : 0;
        });
        Shown s;
        building = false;
        // Stays 0 if the callback never ran or ran only after the constructor returned, so 1
        // proves that the interruption really fell within the build.
        QCOMPARE(during_build, 1);
        QCOMPARE(s.panel->check_box()->text(), QStringLiteral("浦发银行 | 600000"));
        QVERIFY(s.panel->check_box()->isChecked());
        QVERIFY(s.panel->bottom_widget() != nullptr);
        // value(0) gives an empty text for an empty list, so a lost tick shows up as a failed
        // comparison and not as an assertion.
        QCOMPARE(s.prices().value(0), QStringLiteral("10.5"));
        // The second tick travels over the socket and may arrive during or after the build, so
        // this waits for it while events are processed.
        QTRY_COMPARE(s.prices(), (QStringList{"10.5", "10.7"}));
        QCOMPARE(s.card_rows().first(), QStringLiteral("买价|10.7|卖价|10.8"));
    }
};

// Creates the application object that the widgets need and runs the slots. The moc include that
// follows is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstInfoInterface)
#include "tst_info_interface.moc"
