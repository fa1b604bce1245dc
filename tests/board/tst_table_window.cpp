// The quote board page and its bars on a real store: rows, headings, widths and ticks of
// every kind of board, the main-contract mark, the bar click sequences, failed reads.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHeaderView>
#include <QSignalSpy>

#include "board/base_pandas_model.h"
#include "board/table_bar.h"
#include "board/table_class.h"
#include "board_fixture.h"
#include "fluent/table_view.h"
#include "store/data_converter.h"
#include "support/log_capture.h"

using boardtest::BoardEnv;
using boardtest::code_row;

namespace {

// Reads the board's frame directly, not the model, and returns the texts in row order, so a
// comparison also checks the sorting of the rows.
QStringList column_texts(const TableWindow &board, int column)
{
    QStringList out;
    for (qsizetype r = 0; r < board.data().row_count(); ++r)
        out.append(cell_text(board.data().at(r, column)));
    return out;
}

// Goes through the model's check role, so it tests what a view would show. The board must have
// been rebuilt at least once: before that it has no model to ask.
QStringList ticked_codes(const TableWindow &board)
{
    QStringList out;
    const BasePandasModel *model = board.model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->data(model->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
            out.append(model->data(model->index(r, 1)).toString());
    return out;
}

QStringList button_texts(QButtonGroup *group)
{
    QStringList out;
    for (QAbstractButton *b : group->buttons())
        out.append(b->text());
    return out;
}

// A list and not a single text, so that no checked button, or two at once, shows up as a plain
// mismatch.
QStringList checked_texts(QButtonGroup *group)
{
    QStringList out;
    for (QAbstractButton *b : group->buttons())
        if (b->isChecked())
            out.append(b->text());
    return out;
}

// Returns the first match, or null when no button has that text. The slots click the result
// directly, so they must pass a label that the current bar really has.
QAbstractButton *button(QButtonGroup *group, const QString &text)
{
    for (QAbstractButton *b : group->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The rows differ in just the fields the boards filter on. rb888 and m888 appear in 主连, rb2501 is
// missing from 主力, and rb2410 alone makes up 夜盘. The order of insertion matters as well, because
// the expected name lists follow it.
void fill_store(BoardEnv &env)
{
    env.add_codes("stock", {code_row("600000", "浦发银行", "SSE"), code_row("600519", "贵州茅台", "SSE"),
                            code_row("000001", "平安银行", "SZSE")});
    env.add_codes("future", {code_row("rb888", "螺纹主连", "SHFE", "rb", 1, 0, 1),
                             code_row("rb2410", "螺纹2410", "SHFE", "rb", 1, 2410, 1),
                             code_row("rb2501", "螺纹2501", "SHFE", "rb", 0, 2501, 1),
                             code_row("ag2412", "沪银2412", "SHFE", "ag", 1, 2412, 0),
                             code_row("m2409", "豆粕2409", "DCE", "m", 1, 2409, 0),
                             code_row("m888", "豆粕主连", "DCE", "m", 1, 0, 0)});
    // The second row belongs to another exchange, so it must not turn up on the plain foreign
    // board.
    env.add_codes("foreign", {code_row("EURUSD", "欧元美元", "Forex"), code_row("GOLD_", "黄金", "Derivatives")});
    env.add_codes("index", {code_row("HSI", "恒生指数", "全球指数"), code_row("DJI", "道琼斯", "全球指数")});
    env.add_watch("600000", "浦发银行", "stock", "SSE");
    env.add_watch("000001", "平安银行", "stock", "SSE"); // same market, wrong exchange: ticks nothing on SZSE
    env.add_watch("rb2410", "螺纹2410", "future", "SHFE");
    // The stored name carries the main-contract mark although the code list has 豆粕2409 without it.
    // The row is still ticked in 主力, so a tick cannot depend on equal names.
    env.add_watch("m2409", "豆粕2409(主)", "future", "DCE");
    env.add_watch("HSI", "恒生指数", "index", "全球指数");
}

} // namespace

// Each slot that needs a board builds its own BoardEnv, so dropped tables and chosen filters do
// not reach the next slot. The boards are driven through env.table_symbol or by clicking the bars,
// and the result is read back from the frame, the model, the buttons and the frames the peer
// received.
class TstTableWindow final : public QObject
{
    Q_OBJECT

private slots:
    void vocabulary()
    {
        // Six exchanges; with 主连, 主力 and 夜盘 in front of them they make the nine buttons expected
        // in futures_bar_sequence.
        QCOMPARE(TABLE_BAR().value("future").size(), 6);
        QCOMPARE(TABLE_BAR().value("future").first().first, QString("上期所"));
        QCOMPARE(TABLE_BAR().value("foreign").at(3), std::make_pair(QString("股票"), QString("Turbo Stocks")));
        QCOMPARE(TABLE_BAR().value("index"), (OrderedPairs{{"全球指数", "全球指数"}}));
        QCOMPARE(product_pairs().value("CZCE").size(), 25);
        QCOMPARE(product_pairs().value("GFEX"), (OrderedPairs{{"lc", "碳酸锂"}, {"si", "工业硅"}}));
        QCOMPARE(product_pairs().value("CFFEX").at(1), std::make_pair(QString("IF"), QString("沪深")));
        int products = 0;
        for (const auto &[label, exchange] : TABLE_BAR().value("future")) {
            // Checked separately because value() on a missing key returns an empty list, and the
            // gap would then show up only as a wrong total.
            QVERIFY(product_pairs().contains(exchange));
            products += int(product_pairs().value(exchange).size());
        }
        QCOMPARE(products, 79);
        // Widths and headings are matched by position, so the two lists need the same length for
        // each market.
        for (const char *market : {"stock", "future", "foreign", "index", "etf"})
            QCOMPARE(HEAD_WIDTH().value(market).size(), HEAD_TABLE().value(market).size());
        QCOMPARE(HEAD_TABLE().value("index").size(), 18);
        QCOMPARE(HEAD_TABLE().value("stock").size(), 12);
    }

    void format_column_data()
    {
        QTest::addColumn<QVariant>("cell");
        QTest::addColumn<QVariant>("key");
        QTest::newRow("per cent") << QVariant("-0.52%") << QVariant(-0.52);
        // The signs are stripped from both ends, however many there are: "%%1.5%" becomes 1.5.
        QTest::newRow("per cent both ends") << QVariant("%%1.5%") << QVariant(1.5);
        QTest::newRow("number text") << QVariant("3.1") << QVariant(3.1);
        QTest::newRow("empty stays empty") << QVariant("") << QVariant("");
        QTest::newRow("gap") << QVariant("__") << QVariant("__");
        // When the rest is not a number the original cell comes back, with its sign, and not the
        // stripped "x".
        QTest::newRow("per cent of no number") << QVariant("x%") << QVariant("x%");
        QTest::newRow("number") << QVariant(2.5) << QVariant(2.5);
    }

    void format_column()
    {
        QFETCH(QVariant, cell);
        QFETCH(QVariant, key);
        const QVariant got = TableWindow::format_column(cell);
        // The type is compared first, because QVariant equality can treat different numeric types
        // as equal.
        QCOMPARE(got.typeId(), key.typeId());
        QCOMPARE(got, key);
    }

    void boards_data()
    {
        QTest::addColumn<QString>("market");
        QTest::addColumn<QVariant>("exchange");
        QTest::addColumn<QVariant>("product");
        QTest::addColumn<int>("cont");
        QTest::addColumn<int>("night");
        QTest::addColumn<int>("master");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<int>("code_width");
        // An invalid QVariant stands for "no filter" and is turned into std::nullopt before it
        // reaches the board.
        const QVariant none;
        // With no exchange given, the stock board falls back to SSE, so 平安银行 on SZSE is left out.
        QTest::newRow("stock SSE") << "stock" << none << none << 0 << 0 << 0 << QStringList{"浦发银行", "贵州茅台"}
                                   << QStringList{"600000"} << 100;
        // 000001 is on the watchlist under SSE, so the SZSE row stays without a tick.
        QTest::newRow("stock SZSE") << "stock" << QVariant("SZSE") << none << 0 << 0 << 0 << QStringList{"平安银行"}
                                    << QStringList{} << 100;
        QTest::newRow("主连") << "future" << none << none << 0 << 0 << 1 << QStringList{"螺纹主连", "豆粕主连"}
                              << QStringList{} << 120;
        // In this list the names come without (主), as each row is a main contract anyway.
        QTest::newRow("主力") << "future" << none << none << 1 << 0 << 0 << QStringList{"螺纹2410", "沪银2412", "豆粕2409"}
                              << QStringList{"rb2410", "m2409"} << 120;
        QTest::newRow("夜盘") << "future" << none << none << 1 << 1 << 0 << QStringList{"螺纹2410"}
                              << QStringList{"rb2410"} << 120;
        // A list by exchange mixes contracts, so the main ones get the (主) mark: rb2410 and ag2412
        // have it, while the continuous rb888 and the plain rb2501 do not.
        QTest::newRow("exchange list") << "future" << QVariant("SHFE") << none << 0 << 0 << 0
                                       << QStringList{"螺纹主连", "螺纹2410(主)", "螺纹2501", "沪银2412(主)"}
                                       << QStringList{"rb2410"} << 120;
        // Narrowed by exchange and product together; m888 is listed after m2409, as in the store,
        // and carries no mark.
        QTest::newRow("product list") << "future" << QVariant("DCE") << QVariant("m") << 0 << 0 << 0
                                      << QStringList{"豆粕2409(主)", "豆粕主连"} << QStringList{"m2409"} << 120;
        QTest::newRow("foreign") << "foreign" << none << none << 0 << 0 << 0 << QStringList{"欧元美元"}
                                 << QStringList{} << 160;
        QTest::newRow("index") << "index" << none << none << 0 << 0 << 0 << QStringList{"恒生指数", "道琼斯"}
                               << QStringList{"HSI"} << 120;
    }

    void boards()
    {
        QFETCH(QString, market);
        QFETCH(QVariant, exchange);
        QFETCH(QVariant, product);
        QFETCH(int, cont);
        QFETCH(int, night);
        QFETCH(int, master);
        QFETCH(QStringList, names);
        QFETCH(QStringList, ticked);
        QFETCH(int, code_width);
        BoardEnv env(false);
        fill_store(env);
        TableWindow *board = env.show_board();
        // Before the first rebuild: no headings, no rows, nothing running.
        QCOMPARE(board->tableView()->model(), nullptr);
        // The timer must wait for the first rebuild, since there are no rows to update before it.
        QVERIFY(!board->timer().isActive());

        const auto opt = [](const QVariant &v) {
            return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        // Rows without a filter use the one-argument call, so the board's own defaults for each
        // market are tested and not a full set of zeros.
        if (!exchange.isValid() && !product.isValid() && cont == 0 && night == 0 && master == 0)
            env.table_symbol.set_table_symbol(market);
        else
            env.table_symbol.set_table_symbol(market, opt(exchange), opt(product), cont, night, master);

        const QStringList headings = HEAD_TABLE().value(market);
        QCOMPARE(board->data().columns(), headings);
        // Checked directly after set_table_symbol, with no waiting: the rebuild is finished when
        // the call returns.
        QCOMPARE(column_texts(*board, 2), names);
        QCOMPARE(ticked_codes(*board), ticked);
        QCOMPARE(board->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("自选"));
        QCOMPARE(board->tableView()->columnWidth(1), code_width);
        // The last column, the quote time, has the same width in each market tested, whereas the
        // code column varies between 100, 120 and 160.
        QCOMPARE(board->tableView()->columnWidth(headings.size() - 1), 210);
        // The cast gives null for any other model class, so this demands IndexTableModel for the
        // index market and forbids it elsewhere.
        QCOMPARE(qobject_cast<IndexTableModel *>(board->model()) != nullptr, market == "index");
        // Quote cells start empty and uncoloured.
        if (!names.isEmpty()) {
            // An empty string, not a null: cell_text would show a null as "None".
            QCOMPARE(board->data().at(0, 3), QVariant(QString()));
            QVERIFY(board->model()->is_initializing());
        }
        QVERIFY(board->timer().isActive());
    }

    void futures_bar_sequence()
    {
        // This slot reads the subscriptions that arrive at the peer, so it uses the true form of
        // the environment, unlike the other slots.
        BoardEnv env(true);
        fill_store(env);
        TableWindow *board = env.show_board();
        QButtonGroup *bar = board->tableBar()->buttonGroup();
        QButtonGroup *products = board->tableSubBar()->buttonGroup();

        // Starting from another market makes the bar replace its buttons when futures are chosen.
        env.table_symbol.set_table_symbol("stock");
        env.table_symbol.set_table_symbol("future");
        QTRY_COMPARE(button_texts(bar), (QStringList{"主连", "主力", "夜盘", "上期所", "中金所", "大商所", "郑商所",
                                                     "能源交易所", "广期所"}));
        QCOMPARE(checked_texts(bar), QStringList{"主连"});
        QVERIFY(board->tableSubBar()->isHidden());

        button(bar, "上期所")->click();
        // values() lists market, exchange, product and the three flags in the order in which
        // set_table_symbol takes them. Choosing an exchange leaves the product empty and sets the
        // flags to 0.
        QCOMPARE(env.table_symbol.symbol()->values(), (QVariantList{"future", "SHFE", QVariant(), 0, 0, 0}));
        QVERIFY(!board->tableSubBar()->isHidden());
        // One button for each SHFE product in the vocabulary, whether or not the store holds a
        // contract for it: the store has just rb and ag.
        QCOMPARE(products->buttons().size(), 18);
        QCOMPARE(products->buttons().first()->text(), QString("沪银"));
        QCOMPARE(checked_texts(products), QStringList{});
        // Waits, because the checked state of the bar may settle only once the event loop has run.
        QTRY_COMPARE(checked_texts(bar), QStringList{"上期所"});

        button(products, "沪银")->click();
        QCOMPARE(env.table_symbol.symbol()->values(), (QVariantList{"future", "SHFE", "ag", 0, 0, 0}));
        QCOMPARE(checked_texts(products), QStringList{"沪银"});
        QTRY_COMPARE(checked_texts(bar), QStringList{"上期所"});
        QVERIFY(!board->tableSubBar()->isHidden());
        // Of the four SHFE contracts one belongs to ag, and as a main contract it is shown with
        // its mark.
        QCOMPARE(column_texts(*board, 2), QStringList{"沪银2412(主)"});

        // The same exchange again while a product is chosen: all its contracts, no product checked.
        button(bar, "上期所")->click();
        QCOMPARE(env.table_symbol.symbol()->values(), (QVariantList{"future", "SHFE", QVariant(), 0, 0, 0}));
        QCOMPARE(checked_texts(products), QStringList{});
        // All four are back: rb888, rb2410, rb2501 and ag2412.
        QCOMPARE(board->data().row_count(), 4);

        // 主连, 主力 and 夜盘 rebuild twice: with a subscription remembered, each rebuild
        // re-sends it (the timer sends the new rows only later).
        const std::pair<const char *, QVariantList> lists[] = {
            {"主力", {"future", QVariant(), QVariant(), 1, 0, 0}},
            {"主连", {"future", QVariant(), QVariant(), 0, 0, 1}},
            {"夜盘", {"future", QVariant(), QVariant(), 1, 1, 0}},
        };
        for (const auto &[label, filter] : lists) {
            // A rebuild can re-send only a subscription that is remembered, so the click has to
            // wait until the timer has stored one.
            QTRY_VERIFY(board->cache_symbols().has_value());
            QTest::qWait(300);
            // Every list sent so far has reached the peer before its frames are cleared.
            QTRY_VERIFY(!env.board_actions().isEmpty()
                        && BoardEnv::symbols_of(env.board_actions().last()) == *board->cache_symbols());
            // A copy taken before the click. The board may remember a new list later, and the two
            // frames must be compared with the old one.
            const QStringList cached = *board->cache_symbols();
            // Must come after the wait above: a late frame from the previous list would otherwise
            // be counted as one of the two re-sent ones.
            env.peer.clear_frames();
            button(bar, QString::fromUtf8(label))->click();
            QCOMPARE(env.table_symbol.symbol()->values(), filter);
            QTRY_COMPARE(checked_texts(bar), QStringList{QString::fromUtf8(label)});
            QVERIFY(board->tableSubBar()->isHidden());
            QTRY_VERIFY(env.board_actions().size() >= 2);
            // Both frames carry the codes from before the click, although the board already shows
            // the new list.
            QCOMPARE(BoardEnv::symbols_of(env.board_actions().at(0)), cached);
            QCOMPARE(BoardEnv::symbols_of(env.board_actions().at(1)), cached);
        }

        // Another market hides the product bar; the navigation back opens 主连.
        button(bar, "上期所")->click();
        QVERIFY(!board->tableSubBar()->isHidden());
        env.table_symbol.set_table_symbol("index");
        QVERIFY(board->tableSubBar()->isHidden());
        QTRY_COMPARE(checked_texts(bar), QStringList{"全球指数"});
        env.table_symbol.set_table_symbol("future");
        QVERIFY(board->tableSubBar()->isHidden());
        // The exchange chosen earlier is forgotten: coming back to futures starts from the default
        // list again.
        QTRY_COMPARE(checked_texts(bar), QStringList{"主连"});
    }

    void stock_bar_keeps_the_futures_fields()
    {
        BoardEnv env(false);
        fill_store(env);
        TableWindow *board = env.show_board();
        // Sets the night flag on the futures side, to see whether it survives the switch to
        // stocks.
        env.table_symbol.set_table_symbol("future", std::nullopt, std::nullopt, 1, 1, 0);
        env.table_symbol.set_table_symbol("stock");
        QButtonGroup *bar = board->tableBar()->buttonGroup();
        QCOMPARE(button_texts(bar), (QStringList{"沪A", "深A"}));
        QCOMPARE(checked_texts(bar), QStringList{"沪A"});
        button(bar, "深A")->click();
        QCOMPARE(env.table_symbol.market(), std::optional<QString>("stock"));
        QCOMPARE(env.table_symbol.exchange(), std::optional<QString>("SZSE"));
        // Still 1: neither the change of market nor the click on 深A reset the futures fields.
        QCOMPARE(env.table_symbol.night(), 1);
        QTRY_COMPARE(checked_texts(bar), QStringList{"深A"});
        QCOMPARE(column_texts(*board, 1), QStringList{"000001"});
        // A click on the checked button rebuilds all the same.
        button(bar, "深A")->click();
        // The button stays checked after the second click instead of toggling off.
        QTRY_COMPARE(checked_texts(bar), QStringList{"深A"});
        QVERIFY(board->tableSubBar()->isHidden());
    }

    void failed_reads_leave_a_usable_board()
    {
        BoardEnv env(false);
        fill_store(env);
        TableWindow *board = env.show_board();
        // No code list: headings, no rows. No watchlist: rows, no ticks.
        testsupport::LogCapture log;
        // insert_one serves here as a way to run a statement; its result confirms that the table
        // is really gone before the board tries to read it.
        QVERIFY(env.db.db().insert_one(QStringLiteral("DROP TABLE stock_codes"), {}));
        env.table_symbol.set_table_symbol("stock");
        QCOMPARE(board->data().columns(), HEAD_TABLE().value("stock"));
        QCOMPARE(board->data().row_count(), 0);
        QCOMPARE(board->model()->columnCount(), 12);
        // A failed read must leave a trace in the log, because the user sees just an empty board.
        QVERIFY(!log.lines().isEmpty());

        QVERIFY(env.db.db().insert_one(QStringLiteral("DROP TABLE select_code"), {}));
        // A different market, as the stock codes are already dropped. HSI is on the watchlist and
        // would be ticked here if the list could still be read.
        env.table_symbol.set_table_symbol("index");
        QCOMPARE(column_texts(*board, 2), (QStringList{"恒生指数", "道琼斯"}));
        QCOMPARE(ticked_codes(*board), QStringList{});
        // The visible-row update and a header click must cope with a board in this state and keep
        // both rows.
        board->update_visible_rows();
        board->onHeaderClicked(2);
        QCOMPARE(board->data().row_count(), 2);
    }
};

QTEST_MAIN(TstTableWindow)
#include "tst_table_window.moc"
