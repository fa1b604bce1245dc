// The symbol search page against the data-server peer: what starts a search, what reaches
// the server, the result and message tables, ticks into the watchlist and double-clicks
// onto the chart.

#include <QSignalSpy>
#include <QStackedWidget>

#include "board/base_pandas_model.h"
#include "fluent/line_edit.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "settings/theme.h"
#include "fluent/tool_button.h"
#include "panels/page_search.h"
#include "panels/page_select.h"
#include "panels/select_interface.h"
#include "panels_fixture.h"

using namespace panelstest;
using testsupport::DataPeer;
using testsupport::PeerReply;

namespace {

// Every cell of the shown table as text, headings first; a check cell as "on" or "off".
QStringList shown(QAbstractItemView *view)
{
    // A view without a model gives an empty list, while a model without rows gives one line of
    // headings. The two can be told apart.
    QStringList out;
    const QAbstractItemModel *model = view->model();
    if (model == nullptr)
        return out;
    // The tick column has an empty heading, so the joined line begins with a bar, as in
    // "|代码|品种|市场".
    QStringList heads;
    for (int column = 0; column < model->columnCount(); ++column)
        heads << model->headerData(column, Qt::Horizontal).toString();
    out << heads.join(QLatin1Char('|'));
    return out + testsupport::checked_rows(*model);
}

PeerReply json(const QByteArray &text)
{
    return PeerReply::bytes(text, 200, QByteArrayLiteral("application/json"));
}

// Types a text and clicks the field's search button.
void search_for(PageSearch *page, const QString &text)
{
    // setText replaces what was typed before, so searches in one test do not add up. The button is
    // clicked because Return starts no search.
    page->headerLabel()->setText(text);
    QTest::mouseClick(page->headerLabel()->searchButton(), Qt::LeftButton);
}

} // namespace

// Each test calls make() first to get its own peer, panel and page. cleanup() runs after each test
// function and each data row, so nothing carries over.
class TstPageSearch final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Panels> p;
    // Declared after p, so the panel is destroyed before what it was built on. page is a plain
    // pointer into the panel and is valid only as long as the panel lives.
    std::unique_ptr<SelectInterface> panel;
    PageSearch *page = nullptr;

    // The symbol lists and the stored row are put in place before make_selects() and the panel, so
    // the watchlist page starts with that row.
    void make(fluent::Theme theme = fluent::Theme::Light)
    {
        p = std::make_unique<Panels>(QStringLiteral("trader"), theme);
        {
            // All three names contain 银行, so that keyword finds two stocks and one index. The
            // tests count on this order: row 0 is 600000, row 1 is 600036 and row 2 is the index.
            DataFrame stock({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
            stock.append_row({QStringLiteral("600000"), QStringLiteral("浦发银行"), 2, QStringLiteral("SSE")});
            stock.append_row({QStringLiteral("600036"), QStringLiteral("招商银行"), 2, QStringLiteral("SSE")});
            p->data.set_codes(QStringLiteral("stock"), stock);
            DataFrame index({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
            index.append_row({QStringLiteral("000001"), QStringLiteral("指数银行"), 2, QStringLiteral("全球指数")});
            p->data.set_codes(QStringLiteral("index"), index);
        }
        // This row is the baseline of the stored list. A count of 1 later means that nothing was
        // added, and 2 means one new row.
        p->add_row(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QStringLiteral("SSE"));
        p->make_selects();
        panel = std::make_unique<SelectInterface>();
        panel->resize(420, 600);
        panel->show_page_search();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        page = panel->page_search();
    }

private slots:
    void cleanup()
    {
        // The panel goes first, while the managers it works with still exist. Resetting an empty
        // pointer does nothing, so a second call after a manual one is harmless.
        panel.reset();
        p.reset();
    }

    void blank_field_and_return_start_nothing()
    {
        make();
        // Spaces and a tab count as blank. The next step has a real keyword but presses Return, so
        // the two cases together must leave the request count at 0.
        search_for(page, QStringLiteral("   \t "));
        page->headerLabel()->setText(QStringLiteral("银行"));
        QTest::keyClick(page->headerLabel(), Qt::Key_Return);
        QCOMPARE(p->data.requests().size(), 0);
        // The table gets its first model from a search, so until then there is none at all, not an
        // empty one.
        QCOMPARE(page->tableView()->model(), nullptr);

        // After a search the table stays as it is too, also when the field is cleared.
        search_for(page, QStringLiteral("银行"));
        // Taken before the field is cleared. The search click on the empty field must neither
        // change these lines nor raise the request count above 1.
        const QStringList before = shown(page->tableView());
        QVERIFY(page->headerLabel()->clearButton()->isVisible());
        QTest::mouseClick(page->headerLabel()->clearButton(), Qt::LeftButton);
        QCOMPARE(page->headerLabel()->text(), QString());
        QTest::mouseClick(page->headerLabel()->searchButton(), Qt::LeftButton);
        QCOMPARE(shown(page->tableView()), before);
        QCOMPARE(p->data.requests().size(), 1);
    }

    void keyword_reaches_the_server_whole()
    {
        make();
        // Blanks at both ends are dropped and the inner ones kept. Sent unescaped, & would start a
        // second parameter, # would end the query, and + and % could be decoded into something
        // else.
        search_for(page, QStringLiteral("  a&b#c+d%e f 黄金  "));
        const std::optional<testsupport::PeerRequest> request = p->data.last_request(QStringLiteral("search"));
        // Must come before the value is used: on failure QVERIFY returns, so an empty optional is
        // never dereferenced.
        QVERIFY(request);
        QCOMPARE(request->query_value(QStringLiteral("keyword")), QStringLiteral("a&b#c+d%e f 黄金"));
        QCOMPARE(request->query.count(QLatin1Char('&')), 0); // one parameter
    }

    void results_show_the_display_market()
    {
        make();
        search_for(page, QStringLiteral("银行"));
        // The table shows the market's display name: stock becomes 股票 and index becomes 指数. 600000
        // is already in the watchlist, yet its box is off, so a new result does not mark stored
        // symbols.
        QCOMPARE(shown(page->tableView()), QStringList({"|代码|品种|市场", "off|600000|浦发银行|股票",
                                                        "off|600036|招商银行|股票", "off|000001|指数银行|指数"}));
        // The data behind the table keeps 交易所 although the table does not show it. Ticking a row
        // needs it for the stored entry.
        QCOMPARE(page->search_data()->columns(), QStringList({"代码", "品种", "市场", "交易所"}));
    }

    void message_rows_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QString>("message");
        // Three of the four replies lead to the network message: a 500 status, a missing column
        // and columns in another order. Only a well-formed empty list means that nothing was
        // found.
        QTest::newRow("no reply") << PeerReply::bytes("down", 500) << PageSearch::network_message();
        QTest::newRow("empty reply") << json("[]") << PageSearch::nothing_found_message();
        QTest::newRow("reply without 交易所")
            << json(R"([{"代码": "600000", "品种": "浦发银行", "市场": "stock"}])") << PageSearch::network_message();
        QTest::newRow("reply in another order")
            << json(R"([{"交易所": "SSE", "代码": "600000", "品种": "浦发银行", "市场": "stock"}])")
            << PageSearch::network_message();
    }
    void message_rows()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QString, message);
        make();
        p->data.set_reply(QStringLiteral("search"), reply);
        // The spy can only be made after make(), which builds the manager it listens to.
        QSignalSpy announced(p->selects.get(), &SelectSymbolManager::selectSignal);
        search_for(page, QStringLiteral("浦发"));
        // A message takes the place of the results: one text column headed 提示 and a single row,
        // which still has a check box.
        QCOMPARE(shown(page->tableView()), QStringList({"|提示", "off|" + message}));

        // Its box ticks, and nothing more happens; a double-click opens nothing.
        QSignalSpy charts(&p->symbol, &ChartSymbolManager::chartSignal);
        // Drops what the search itself logged, so the empty log expected below covers the tick
        // alone.
        p->log.clear();
        click_check(page->tableView(), 0);
        QCOMPARE(page->tableView()->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(announced.count(), 0);
        QCOMPARE(p->stored_rows(), QStringList{"600000/浦发银行/stock/SSE"});
        QCOMPARE(p->log.lines(), QStringList());
        double_click(page->tableView(), 0, 1);
        QCOMPARE(charts.count(), 0);
        // The double-click is not silent: it leaves exactly one log line, and no chart signal.
        QCOMPARE(p->log.lines_with(QStringLiteral("on_item_clicked: ")).size(), 1);
    }

    void tick_untick_tick_leaves_one_row_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("stored");
        QTest::newRow("with exchange") << QByteArray(R"([{"代码": "600036", "品种": "招商银行", "市场": "stock", "交易所": "SSE"}])")
                                       << "600036/招商银行/stock/SSE";
        // A null exchange is stored as empty text, so the entry ends in a slash with nothing after
        // it.
        QTest::newRow("without exchange") << QByteArray(R"([{"代码": "EURUSD", "品种": "欧元美元", "市场": "foreign", "交易所": null}])")
                                          << "EURUSD/欧元美元/foreign/";
    }
    void tick_untick_tick_leaves_one_row()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, stored);
        make();
        p->data.set_reply(QStringLiteral("search"), json(reply));
        // The keyword does not matter here, because the peer has been given a fixed reply for any
        // search.
        search_for(page, QStringLiteral("x"));
        QSignalSpy announced(p->selects.get(), &SelectSymbolManager::selectSignal);
        click_check(page->tableView(), 0);
        // The watchlist page shows it at once.
        QCOMPARE(panel->page_select()->tableView()->model()->rowCount(), 2);
        click_check(page->tableView(), 0);
        QCOMPARE(p->stored_rows().size(), 2); // clearing the box removes nothing
        click_check(page->tableView(), 0);
        // Both ticks announce a selection and the untick does not, so three clicks give two
        // signals. The stored list still gains just one row, since the second tick finds the
        // symbol already there.
        QCOMPARE(announced.count(), 2);
        QCOMPARE(p->stored_rows(), QStringList({"600000/浦发银行/stock/SSE", stored}));
        // Row 1 is the new entry, after the baseline row. It carries the user name that make()
        // passed in.
        QCOMPARE(p->selects->selects().value(1).username, QStringLiteral("trader"));
    }

    void reply_that_could_not_be_built_adds_nothing()
    {
        make();
        // A reply with records, but not of the server's shape.
        p->data.set_reply(QStringLiteral("search"),
                          json(R"([{"交易所": "SSE", "代码": "600036", "品种": "招商银行", "市场": "stock"}])"));
        search_for(page, QStringLiteral("招商"));
        // The table shows a message row while the data behind it is empty. Ticking row 0 therefore
        // has no record to take, and the stored list must stay at its one row.
        QCOMPARE(page->search_data()->row_count(), 0);
        click_check(page->tableView(), 0);
        QCOMPARE(p->stored_rows(), QStringList{"600000/浦发银行/stock/SSE"});
    }

    void double_click_opens_on_d1_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("opened");
        // The reply holds no period, so the D1 at the end comes from opening the symbol. The
        // market is the inner name stock, not the 股票 on screen.
        QTest::newRow("stock") << 1 << 2 << "600036/招商银行/stock/D1";
        QTest::newRow("index") << 2 << 3 << "000001/指数银行/index/D1";
        QTest::newRow("tick column") << 1 << 0 << "";
    }
    void double_click_opens_on_d1()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, opened);
        make();
        search_for(page, QStringLiteral("银行"));
        QSignalSpy charts(&p->symbol, &ChartSymbolManager::chartSignal);
        fluent::TableView *view = page->tableView();
        // A real double-click in column 0 would also press the check box. Emitting the signal
        // reaches the handler with that column and leaves the box alone.
        if (column == 0)
            emit view->doubleClicked(view->model()->index(row, 0));
        else
            double_click(view, row, column);
        if (opened.isEmpty()) {
            QCOMPARE(charts.count(), 0);
            // With no signal there is no selection to read, so at(0) below must not be reached.
            return;
        }
        QCOMPARE(charts.count(), 1);
        const ChartSelection s = charts.at(0).at(0).value<ChartSelection>();
        QCOMPARE(QStringList({s.code, s.name, s.market, s.prion}).join('/'), opened);
        QCOMPARE(p->stored_rows().size(), 1); // opening adds nothing
    }

    void unknown_market_opens_nothing()
    {
        make();
        // Puts a known symbol on the chart first, so the check at the end can tell an unchanged
        // chart from an empty one. The spy is created later and does not count this change.
        SYMBOL().set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                  QStringLiteral("stock"));
        p->data.set_reply(QStringLiteral("search"),
                          json(R"([{"代码": "ZZ1", "品种": "某币", "市场": "crypto", "交易所": "Z"}])"));
        search_for(page, QStringLiteral("某"));
        QCOMPARE(shown(page->tableView()).value(1), QStringLiteral("off|ZZ1|某币|crypto"));
        QSignalSpy charts(&p->symbol, &ChartSymbolManager::chartSignal);
        p->log.clear();
        double_click(page->tableView(), 0, 1);
        QCOMPARE(charts.count(), 0);
        QCOMPARE(SYMBOL().code(), QStringLiteral("600000"));
        QCOMPARE(p->log.lines_with(QStringLiteral("on_item_clicked: ")).size(), 1);
    }

    void results_and_ticks_survive_the_watchlist_page()
    {
        make();
        search_for(page, QStringLiteral("银行"));
        // Ticks 600036, which adds a second watchlist row. Index 0 of the stack is the watchlist
        // and index 1 the search page.
        click_check(page->tableView(), 1);
        QTest::mouseClick(page->pushButton(), Qt::LeftButton);
        QCOMPARE(panel->stackedWidget()->currentIndex(), 0);
        QCOMPARE(panel->page_select()->tableView()->model()->rowCount(), 2);
        QTest::mouseClick(panel->page_select()->search_button(), Qt::LeftButton);
        QCOMPARE(panel->stackedWidget()->currentIndex(), 1);
        QCOMPARE(page->headerLabel()->text(), QStringLiteral("银行"));
        // The search is not run again on the way back: the field, the three rows and the tick on
        // 600036 are as they were left.
        QCOMPARE(shown(page->tableView()), QStringList({"|代码|品种|市场", "off|600000|浦发银行|股票",
                                                        "on|600036|招商银行|股票", "off|000001|指数银行|指数"}));
    }

    void pictures_of_the_search_page()
    {
        for (const fluent::Theme theme : {fluent::Theme::Light, fluent::Theme::Dark}) {
            // The loop builds everything anew for each theme. Qt Test calls cleanup() only after
            // the whole function, so the loop calls it itself at the end of each pass.
            make(theme);
            search_for(page, QStringLiteral("银行"));
            click_check(page->tableView(), 1);
            page->tableView()->selectRow(2);
            QWidget window;
            window.setAutoFillBackground(true);
            QPalette pal = window.palette();
            // The window paints its own background, 39 for dark and 249 for light. The grey limit
            // of 100 further down lies between the two.
            pal.setColor(QPalette::Window, theme == fluent::Theme::Dark ? QColor(39, 39, 39) : QColor(249, 249, 249));
            window.setPalette(pal);
            panel->setParent(&window);
            // Leaves a margin of 10 on every side: 10 + 420 + 10 is the window's width of 440, and
            // 10 + 500 + 10 its height of 520.
            panel->setGeometry(10, 10, 420, 500);
            // setParent hides a widget, so the panel has to be shown again inside its new window.
            panel->show();
            window.resize(440, 520);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QString file = QStringLiteral(VORN_PANELS_SCREENSHOT_DIR "/search_%1.png")
                                     .arg(theme == fluent::Theme::Dark ? "dark" : "light");
            const QImage picture = window.grab().toImage();
            QVERIFY(picture.save(file));
            // What it shows: three result rows with their codes, the second one ticked in the
            // accent colour and the others not, the third one selected, nothing below, on
            // the theme's background.
            const QAbstractItemView *view = page->tableView();
            QCOMPARE(view->model()->rowCount(), 3);
            for (int row = 0; row < 3; ++row) {
                const int accent = pixels_of(picture, cell_in_picture(&window, view, row, 0), fluent::themeColor());
                // The ticked row needs more than 20 accent pixels in its check cell and the others
                // exactly 0. That includes the selected row, so selection must not put the accent
                // colour into that cell.
                QVERIFY2(row == 1 ? accent > 20 : accent == 0, qPrintable(QStringLiteral("%1: %2").arg(row).arg(accent)));
                QVERIFY2(ink_in(picture, cell_in_picture(&window, view, row, 1)) > 10, qPrintable(QString::number(row)));
            }
            // The point 2 pixels in from the cell's corner is background and not text. It must
            // differ between the selected row 2 and the plain row 0.
            const QRect last = cell_in_picture(&window, view, 2, 3);
            QVERIFY(picture.pixel(last.topLeft() + QPoint(2, 2))
                    != picture.pixel(cell_in_picture(&window, view, 0, 3).topLeft() + QPoint(2, 2)));
            // The code cell of the last row moved down by two row heights, which lands in the
            // empty part of the table. No ink there means that no further row was drawn.
            const QRect below = cell_in_picture(&window, view, 2, 1).translated(0, 2 * last.height());
            QCOMPARE(ink_in(picture, below), 0);
            QCOMPARE(qGray(picture.pixel(below.center())) < 100, theme == fluent::Theme::Dark);
            // A parent deletes its children, but the panel belongs to the unique_ptr. It is
            // detached before cleanup() resets it and before the window goes out of scope.
            panel->setParent(nullptr);
            cleanup();
        }
    }
};

QTEST_MAIN(TstPageSearch)
#include "tst_page_search.moc"
