// The watchlist panel: its stack, the watchlist page's seeding, redraw, untick removal on
// the real check cell, and what a double-click opens, keeps or removes.

#include <QSignalSpy>
#include <QStackedWidget>

#include "board/base_pandas_model.h"
#include "fluent/table_view.h"
#include "settings/theme.h"
#include "fluent/tool_button.h"
#include "panels/page_search.h"
#include "panels/page_select.h"
#include "panels/select_interface.h"
#include "panels_fixture.h"

using namespace panelstest;

namespace {

// The shown rows as "tick|code|name|market" texts.
QStringList shown_rows(const PageSelect &page)
{
    // Rows compare as plain text, so a wrong tick, code, name or market shows up in the failure
    // message. The last field is the label on screen, not the stored word: foreign shows as 外盘 and
    // stock as 股票.
    return testsupport::checked_rows(*page.tableView()->model());
}

} // namespace

// Each test builds its own Panels, puts any stored rows in and only then calls make_selects(),
// because the stored list is first read at that point. The panel comes last, so it finds the list
// already loaded or already failed.
class TstPageSelect final : public QObject
{
    Q_OBJECT

private slots:
    // Walks the panel through its two pages with real clicks: the search button leads from index 0
    // to 1, and the button on the search page leads back.
    void panel_stacks_both_pages_and_closes()
    {
        Panels p;
        p.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
        p.make_selects();
        QWidget view;
        // The parent owns the panel and deletes it. Since view is declared after p, both widgets
        // are gone before the fixture is taken down.
        auto *panel = new SelectInterface(&view);
        view.show();
        QCOMPARE(panel->objectName(), QStringLiteral("selectInterface"));
        QCOMPARE(panel->stackedWidget()->currentWidget(), panel->page_select());
        QCOMPARE(panel->stackedWidget()->indexOf(panel->page_search()), 1);
        QCOMPARE(panel->page_select()->title(), QStringLiteral("我的自选"));

        QTest::mouseClick(panel->page_select()->search_button(), Qt::LeftButton);
        QCOMPARE(panel->stackedWidget()->currentIndex(), 1);
        // Closing hides the pane; shown again, it keeps the page it had.
        panel->close_select();
        QVERIFY(!panel->isVisible());
        panel->show();
        QCOMPARE(panel->stackedWidget()->currentIndex(), 1);
        QTest::mouseClick(panel->page_search()->pushButton(), Qt::LeftButton);
        QCOMPARE(panel->stackedWidget()->currentIndex(), 0);
        QTest::mouseClick(panel->page_select()->close_button(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
    }

    // An empty watchlist gets one starting row, but only when the panel first meets it. If the
    // user empties the list later it has to stay empty, or the last row could never be removed.
    void empty_watchlist_is_seeded_once()
    {
        Panels p;
        SelectSymbolManager &selects = p.make_selects();
        // The table was read and had no rows, which still counts as having a list. This is what
        // separates it from a failed read, where has_list() is false and no seeding may happen.
        QVERIFY(selects.has_list());
        SelectInterface panel;
        panel.resize(420, 600);
        panel.show();
        PageSelect *page = panel.page_select();
        QCOMPARE(shown_rows(*page), QStringList{"on|GOLD_|GOLD_|外盘"});
        QCOMPARE(p.stored_rows(), QStringList{"GOLD_/GOLD_/foreign/Derivatives"});
        // value(0) gives a default entry when the list is empty, so a missing seed fails the
        // comparison instead of reading out of range.
        QCOMPARE(selects.selects().value(0).username, QStringLiteral("trader"));

        // Emptied by unticking: an empty table without columns, and no second seeding,
        // also when the list is announced again.
        click_check(page->tableView(), 0);
        QCOMPARE(page->data().column_count(), 0);
        QCOMPARE(page->tableView()->model()->rowCount(), 0);
        // No row carries this code, so the call deletes nothing. It is here for the announcement
        // that follows, which must not bring the seed row back.
        selects.del_select_symbol(QStringLiteral("none"), QStringLiteral("none"));
        QCOMPARE(p.stored_rows(), QStringList());
        QCOMPARE(page->tableView()->model()->rowCount(), 0);
    }

    // A read that fails must not be taken for an empty watchlist: seeding then would add GOLD_ to
    // rows the user still has. The table is renamed away to make the read fail and renamed back
    // with its row intact.
    void failed_first_read_seeds_nothing()
    {
        Panels p;
        p.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
        // The watchlist cannot be read when S_SYMBOL is made.
        p.exec_sql(QStringLiteral("ALTER TABLE select_code RENAME TO select_code_away"));
        SelectSymbolManager &selects = p.make_selects();
        QVERIFY(!selects.has_list());
        // The spy is connected before the panel is built, so a seeding done in the panel's
        // constructor would be counted too.
        QSignalSpy announced(&selects, &SelectSymbolManager::selectSignal);
        SelectInterface panel;
        QCOMPARE(announced.count(), 0);
        // The page has a model even without a list, so the view can be asked for its row count and
        // gets 0.
        QVERIFY(panel.page_select()->model() != nullptr);
        QCOMPARE(panel.page_select()->tableView()->model()->rowCount(), 0);

        p.exec_sql(QStringLiteral("ALTER TABLE select_code_away RENAME TO select_code"));
        // The old row is alone in the table, which proves that no seed was written once the table
        // could be reached again.
        QCOMPARE(p.stored_rows(), QStringList{"600000/浦发银行/stock/SSE"});
        // The next change brings the list.
        selects.del_select_symbol(QStringLiteral("none"), QStringLiteral("none"));
        QCOMPARE(shown_rows(*panel.page_select()), QStringList{"on|600000|浦发银行|股票"});
    }

    // Inserts go through the manager, not the page, so the page can only learn of them by the
    // announcement. New rows come after the existing ones.
    void redraws_on_every_change()
    {
        Panels p;
        p.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
        SelectSymbolManager &selects = p.make_selects();
        SelectInterface panel;
        // Kept for the comparison at the end: a redraw refills this model, so pointers to it stay
        // valid across changes.
        ButtonTableModel *model = panel.page_select()->model();
        selects.insert_select_symbol(QStringLiteral("trader"), QStringLiteral("000001"), QStringLiteral("上证指数"),
                                     QStringLiteral("index"), QStringLiteral("SSE"));
        selects.insert_select_symbol(QStringLiteral("trader"), QStringLiteral("ZZ"), QStringLiteral("某币"),
                                     QStringLiteral("crypto"), std::nullopt);
        // stock and index have labels of their own. crypto has none and is shown as it is stored,
        // so an unknown market still gives a readable row.
        QCOMPARE(shown_rows(*panel.page_select()),
                 QStringList({"on|600000|浦发银行|股票", "on|000001|上证指数|指数", "on|ZZ|某币|crypto"}));
        // Headings, and the same model throughout.
        QCOMPARE(panel.page_select()->model(), model);
        // Column 3 is the last: the tick is column 0, the code 1 and the name 2.
        QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("市场"));
    }

    // One code may be stored under several markets, and unticking any of its rows removes them
    // all. Here rb888 is in rows 0 and 2, with 600000 between them to show that other codes stay.
    void untick_removes_every_market_before_the_click_returns()
    {
        Panels p;
        p.add_row(QStringLiteral("rb888"), QStringLiteral("螺纹"), QStringLiteral("future"), QStringLiteral("SHFE"));
        p.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
        p.add_row(QStringLiteral("rb888"), QStringLiteral("螺纹"), QStringLiteral("foreign"), std::nullopt);
        SelectSymbolManager &selects = p.make_selects();
        SelectInterface panel;
        panel.resize(420, 600);
        panel.show();
        // The click is aimed at a cell's place on screen, so the window has to be up first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        PageSelect *page = panel.page_select();
        QCOMPARE(page->tableView()->model()->rowCount(), 3);

        QSignalSpy announced(&selects, &SelectSymbolManager::selectSignal);
        // Row 2 is the foreign rb888. The future one in row 0 has to go with it, although it was
        // not clicked.
        click_check(page->tableView(), 2);
        // Synchronous: store, list and table are done when the click returns.
        QCOMPARE(announced.count(), 1);
        QCOMPARE(p.stored_rows(), QStringList{"600000/浦发银行/stock/SSE"});
        QCOMPARE(shown_rows(*page), QStringList{"on|600000|浦发银行|股票"});
        QTest::qWait(50); // the view repaints the rebuilt table without trouble
        // The log is read after the wait, so a message written while repainting would be caught as
        // well.
        QCOMPARE(p.log.lines(), QStringList());
    }

    // The counterpart of the untick test: setting the box to checked is accepted by the model but
    // causes no write and no announcement.
    void tick_writes_nothing()
    {
        Panels p;
        p.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
        SelectSymbolManager &selects = p.make_selects();
        SelectInterface panel;
        QSignalSpy announced(&selects, &SelectSymbolManager::selectSignal);
        ButtonTableModel *model = panel.page_select()->model();
        // The value is set on the model directly, because the row is ticked already and a click
        // would untick it.
        QVERIFY(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(announced.count(), 0);
        QCOMPARE(p.stored_rows(), QStringList{"600000/浦发银行/stock/SSE"});
    }

    // Each row varies the market, the state of its code table and the column clicked. The outcome
    // is an opened chart, a notice or nothing, together with whether the stored row survives.
    void double_click_table_data()
    {
        QTest::addColumn<QString>("market");
        QTest::addColumn<QString>("codes");  // the market's code table: "none", "empty" or "listed"
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("opened"); // "code/market/prion/digits", or empty
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("kept");

        // The code table gives GOLD_ zero digits. Zero is a real value here and must reach the
        // chart as 0, not be treated as missing.
        QTest::newRow("digits 0 open on D1") << "foreign" << "listed" << 2 << "GOLD_/foreign/D1/0" << "" << true;
        QTest::newRow("index opens index") << "index" << "listed" << 1 << "GOLD_/index/D1/0" << "" << true;
        // The only case that removes the row: the market has a filled code table and GOLD_ is not
        // in it. A missing or empty table says nothing about the code, so the cases below keep the
        // row.
        QTest::newRow("code gone from its list")
            << "future" << "other" << 1 << "" << "提示|GOLD_该品种已过期" << false;
        QTest::newRow("list never downloaded")
            << "future" << "none" << 3 << "" << "提示|GOLD_暂无码表数据" << true;
        QTest::newRow("empty list") << "future" << "empty" << 1 << "" << "提示|GOLD_暂无码表数据" << true;
        QTest::newRow("unknown market") << "crypto" << "none" << 1 << "" << "提示|GOLD_暂无码表数据" << true;
        // A double-click in the tick column belongs to the box, so it opens nothing and gives no
        // notice, even though GOLD_ is listed.
        QTest::newRow("tick column") << "foreign" << "listed" << 0 << "" << "" << true;
    }
    void double_click_table()
    {
        QFETCH(QString, market);
        QFETCH(QString, codes);
        QFETCH(int, column);
        QFETCH(QString, opened);
        QFETCH(QString, notice);
        QFETCH(bool, kept);

        Panels p;
        p.add_row(QStringLiteral("GOLD_"), QStringLiteral("黄金"), market);
        // A second row that is never clicked. It makes the counts at the end 2 or 1, so removing
        // too much would be noticed.
        p.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
        // With "none" no branch applies and the market has no code table at all. In "listed", AAA
        // with 3 digits comes before GOLD_ with 0, so taking the digits of the first entry would
        // give 3 and fail.
        if (codes == QLatin1String("listed"))
            p.set_codes(market, {{QStringLiteral("AAA"), 3}, {QStringLiteral("GOLD_"), 0}});
        else if (codes == QLatin1String("other"))
            p.set_codes(market, {{QStringLiteral("AAA"), 3}});
        else if (codes == QLatin1String("empty"))
            p.exec_sql(QStringLiteral("CREATE TABLE \"%1_codes\" (代码 TEXT, 精度 INTEGER)").arg(market));
        p.make_selects();
        SelectInterface panel;
        panel.resize(420, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy charts(&p.symbol, &ChartSymbolManager::chartSignal);
        // In place before the double-click, so it is there when a notice comes up.
        NoticeAnswerer answerer;

        fluent::TableView *view = panel.page_select()->tableView();
        if (column == 0)
            emit view->doubleClicked(view->model()->index(0, 0)); // a real one would toggle the box
        else
            panelstest::double_click(view, 0, column);

        if (opened.isEmpty()) {
            QCOMPARE(charts.count(), 0);
        } else {
            QCOMPARE(charts.count(), 1);
            const ChartSelection s = charts.at(0).at(0).value<ChartSelection>();
            // A selection without digits would read -1, which keeps it apart from a true 0.
            QCOMPARE(QStringList({s.code, s.market, s.prion, QString::number(s.digits.value_or(-1))}).join('/'), opened);
            QCOMPARE(s.name, QStringLiteral("黄金"));
        }
        QCOMPARE(answerer.notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
        QVERIFY(!answerer.cancel_visible());
        // contains() matches whole entries. The row was added without a fourth field, so its text
        // ends in the slash, as in "GOLD_/黄金/future/".
        QCOMPARE(p.stored_rows().contains(QStringLiteral("GOLD_/黄金/") + market + QLatin1Char('/')), kept);
        QCOMPARE(p.stored_rows().size(), kept ? 2 : 1);
        // Store and table have to agree: a removed row leaves the view as well.
        QCOMPARE(panel.page_select()->tableView()->model()->rowCount(), kept ? 2 : 1);
    }

    // Draws the page in both themes, saves the pictures and checks a few areas by counting pixels,
    // not by comparing with a stored image.
    void pictures_of_the_watchlist_page()
    {
        for (const fluent::Theme theme : {fluent::Theme::Light, fluent::Theme::Dark}) {
            // Made inside the loop, so the first theme's fixture and widgets are gone before the
            // second theme is set up.
            Panels p(QStringLiteral("trader"), theme);
            p.add_row(QStringLiteral("GOLD_"), QStringLiteral("GOLD_"), QStringLiteral("foreign"),
                      QStringLiteral("Derivatives"));
            p.add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
            p.add_row(QStringLiteral("rb888"), QStringLiteral("螺纹钢主连"), QStringLiteral("future"), QStringLiteral("SHFE"));
            p.add_row(QStringLiteral("000001"), QStringLiteral("上证指数"), QStringLiteral("index"), QStringLiteral("SSE"));
            p.make_selects();
            QWidget window;
            // The window paints the background around the panel itself, in a dark or light grey
            // that the last check of the loop tells apart.
            window.setAutoFillBackground(true);
            QPalette pal = window.palette();
            pal.setColor(QPalette::Window, theme == fluent::Theme::Dark ? QColor(39, 39, 39) : QColor(249, 249, 249));
            window.setPalette(pal);
            auto *panel = new SelectInterface(&window);
            panel->setGeometry(10, 10, 420, 500);
            // The panel takes 420 by 500 at offset 10, so this size leaves a margin of 10 on each
            // side.
            window.resize(440, 520);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QString file = QStringLiteral(VORN_PANELS_SCREENSHOT_DIR "/watchlist_%1.png")
                                     .arg(theme == fluent::Theme::Dark ? "dark" : "light");
            const QImage picture = window.grab().toImage();
            // Saved before the checks on its content, so the picture is there to look at when one
            // of them fails.
            QVERIFY(picture.save(file));
            // What it shows: the four rows, each ticked in the accent colour and with its
            // code written, nothing below them, on the theme's background.
            const QAbstractItemView *view = panel->page_select()->tableView();
            QCOMPARE(view->model()->rowCount(), 4);
            for (int row = 0; row < 4; ++row) {
                // The limits are lower bounds, not exact counts: enough accent pixels for a filled
                // box and enough ink for a written code.
                QVERIFY2(pixels_of(picture, cell_in_picture(&window, view, row, 0), fluent::themeColor()) > 20,
                         qPrintable(QString::number(row)));
                QVERIFY2(ink_in(picture, cell_in_picture(&window, view, row, 1)) > 10, qPrintable(QString::number(row)));
            }
            // Row 3 is the last one. Two row heights further down is where row 5 would be, clear
            // of the last row's lower edge.
            const QRect below = cell_in_picture(&window, view, 3, 1).translated(0, 2 * view->visualRect(view->model()->index(3, 1)).height());
            QCOMPARE(ink_in(picture, below), 0);
            // The backgrounds have a grey value of 39 in the dark theme and 249 in the light one,
            // so 100 separates them.
            QCOMPARE(qGray(picture.pixel(below.center())) < 100, theme == fluent::Theme::Dark);
        }
    }
};

QTEST_MAIN(TstPageSelect)
#include "tst_page_select.moc"
