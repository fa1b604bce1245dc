// The board on a real feed client and a loopback feed peer: visible-row subscription,
// the live merge, sorting, ticks into the watchlist and opening a row on the chart.

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>

#include "board/base_pandas_model.h"
#include "board_fixture.h"
#include "fluent/table_view.h"

using boardtest::BoardEnv;
using boardtest::code_row;

namespace {

QJsonObject quote(const QString &code, const QVariantMap &fields)
{
    QJsonObject row = QJsonObject::fromVariantMap(fields);
    row.insert(QStringLiteral("代码"), code);
    return row;
}

QString text_at(const TableWindow &board, const QString &code, const QString &column)
{
    const DataFrame &data = board.data();
    for (qsizetype r = 0; r < data.row_count(); ++r)
        if (data.at(r, 1).toString() == code)
            return cell_text(data.at(r, column));
    return QStringLiteral("<absent>");
}

QStringList codes(const TableWindow &board)
{
    QStringList out;
    for (qsizetype r = 0; r < board.data().row_count(); ++r)
        out.append(board.data().at(r, 1).toString());
    return out;
}

// A stock board of `count` rows "600000", "600001", ...
void fill_stock(BoardEnv &env, int count)
{
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i)
        rows.append(code_row(QString::number(600000 + i), QStringLiteral("股票%1").arg(i), "SSE"));
    env.add_codes("stock", rows);
}

} // namespace

class TstBoardLive final : public QObject
{
    Q_OBJECT

private slots:
    void subscribes_the_rows_in_view()
    {
        BoardEnv env;
        fill_stock(env, 200);
        TableWindow *board = env.show_board();
        // Nothing from the rebuild itself: it starts the 200 ms timer, which subscribes.
        // (The timer is held while the test looks, so a busy machine cannot let it fire.)
        env.table_symbol.set_table_symbol("stock");
        QVERIFY(board->timer().isActive());
        QCOMPARE(board->timer().interval(), 200);
        board->timer().stop();
        QTest::qWait(300);
        QCOMPARE(env.board_actions().size(), 0);
        board->timer().start();
        QTRY_COMPARE(env.board_actions().size(), 1);
        const QJsonObject sub = env.board_actions().first();
        QCOMPARE(sub.value("action").toString(), QString("symbols_list.subscribe"));
        QCOMPARE(sub.value("params").toObject().value("market").toString(), QString("stock"));
        const QStringList first = BoardEnv::symbols_of(sub);
        QCOMPARE(first.first(), QString("600000"));
        QCOMPARE(first.size(), board->bottom_row() - board->top_row() + 1);
        QVERIFY(first.size() > 5 && first.size() < 40);

        // Unchanged rows: nothing more.
        QTest::qWait(500);
        QCOMPARE(env.board_actions().size(), 1);

        // Each scroll step (re)starts the timer and sends nothing itself: the rows in view
        // go out 200 ms after the last step. (Held again between the steps.)
        QScrollBar *bar = board->tableView()->verticalScrollBar();
        board->timer().stop();
        for (int i = 1; i <= 8; ++i) {
            bar->setValue(i * 3);
            QVERIFY(board->timer().isActive());
            board->timer().stop();
        }
        QTest::qWait(300);
        QCOMPARE(env.board_actions().size(), 1);
        board->timer().start();
        QTRY_VERIFY(env.board_actions().size() >= 2);
        QTest::qWait(300);
        QCOMPARE(BoardEnv::symbols_of(env.board_actions().last()).first(), codes(*board).at(board->top_row()));

        // A heading click ends the subscriptions, then sends the rows again.
        env.peer.clear_frames();
        board->tableView()->horizontalHeader()->sectionClicked(5);
        QTRY_COMPARE(env.board_actions().size(), 2);
        QCOMPARE(env.board_actions().at(0).value("action").toString(), QString("symbols_list.unsubscribe"));
        QCOMPARE(env.board_actions().at(1).value("action").toString(), QString("symbols_list.subscribe"));

        // The host's show_chart ends them; the timer then stays quiet.
        env.peer.clear_frames();
        QMetaObject::invokeMethod(env.host.get(), "show_chart");
        QTRY_COMPARE(env.board_actions().size(), 1);
        QCOMPARE(env.board_actions().at(0).value("action").toString(), QString("symbols_list.unsubscribe"));
        QTest::qWait(500);
        QCOMPARE(env.board_actions().size(), 1);

        // Coming back re-sends the list at once.
        env.table_symbol.set_table_symbol("stock");
        QTRY_COMPARE(env.board_actions().size(), 2);
    }

    void index_board_subscribes_names()
    {
        BoardEnv env;
        env.add_codes("index", {code_row("HSI", "恒生指数", "全球指数"), code_row("DJI", "道琼斯", "全球指数")});
        env.show_board();
        env.table_symbol.set_table_symbol("index");
        QTRY_COMPARE(env.board_actions().size(), 1);
        QCOMPARE(env.board_actions().first().value("params").toObject().value("market").toString(), QString("index"));
        QCOMPARE(BoardEnv::symbols_of(env.board_actions().first()), (QStringList{"恒生指数", "道琼斯"}));
        // The command text itself: compact, \u escapes.
        const QString frame = env.peer.frames().last();
        QVERIFY(frame.contains("\\u6052"));
    }

    void merges_quote_batches()
    {
        BoardEnv env;
        fill_stock(env, 5);
        TableWindow *board = env.show_board();
        env.table_symbol.set_table_symbol("stock");
        QSignalSpy reset(board->model(), &QAbstractItemModel::modelReset);

        env.send_quotes({quote("600000", {{"当前价", 10.5}, {"涨跌", 0.25}, {"涨幅", "2.44%"}}),
                         quote("600001", {{"涨跌", -0.1}}), quote("999999", {{"当前价", 1}})});
        QTRY_COMPARE(text_at(*board, "600000", "当前价"), QString("10.5"));
        QCOMPARE(text_at(*board, "600000", "涨跌"), QString("0.25"));
        QCOMPARE(text_at(*board, "600000", "涨幅"), QString("2.44%"));
        // A row of the batch without 当前价 shows the gap; rows not in the batch keep theirs.
        QCOMPARE(text_at(*board, "600001", "当前价"), QString("__"));
        QCOMPARE(text_at(*board, "600002", "当前价"), QString(""));
        QCOMPARE(board->data().row_count(), 5);
        QVERIFY(!board->model()->is_initializing());
        QCOMPARE(reset.count(), 0);

        // No row has 当前价: the column keeps its values. A key twice: the last row wins.
        env.send_quotes({quote("600000", {{"买价", 10.4}}), quote("600000", {{"买价", 10.45}})});
        QTRY_COMPARE(text_at(*board, "600000", "买价"), QString("10.45"));
        QCOMPARE(text_at(*board, "600000", "当前价"), QString("10.5"));
        QCOMPARE(board->data().row_count(), 5);

        // A null change costs that cell only.
        QJsonObject nulled = quote("600002", {{"当前价", 3.0}});
        nulled.insert("涨跌", QJsonValue::Null);
        env.send_quotes({nulled});
        // (JSON keeps no difference between 3 and 3.0: a whole number shows as one.)
        QTRY_COMPARE(text_at(*board, "600002", "当前价"), QString("3"));
        QCOMPARE(text_at(*board, "600002", "涨跌"), QString("__"));

        // A burst: the newest values stay.
        for (int i = 1; i <= 30; ++i)
            env.send_quotes({quote("600003", {{"当前价", double(i)}})});
        QTRY_COMPARE(text_at(*board, "600003", "当前价"), QString("30"));
        QTest::qWait(100);
        QCOMPARE(text_at(*board, "600003", "当前价"), QString("30"));

        // A batch without the key column is dropped.
        env.send_quotes({QJsonObject{{"当前价", 1.0}}});
        QTest::qWait(100);
        QCOMPARE(text_at(*board, "600003", "当前价"), QString("30"));
    }

    void index_board_matches_by_name()
    {
        BoardEnv env;
        env.add_codes("index", {code_row("HSI", "恒生指数", "全球指数")});
        TableWindow *board = env.show_board();
        env.table_symbol.set_table_symbol("index");
        QJsonObject row{{"品种", "恒生指数"}, {"代码", "HSI.X"}, {"涨幅", "-1.2"}, {"成交量", 123456.0}};
        env.send_quotes({row}, "index");
        QTRY_COMPARE(cell_text(board->data().at(0, 1)), QString("HSI.X"));
        QCOMPARE(cell_text(board->data().at(0, "成交量")), QString("12.346万"));
    }

    // Index names repeat across exchanges: every row of the name takes the quote, and the
    // view is told about each.
    void index_board_updates_every_row_of_a_name()
    {
        BoardEnv env;
        env.add_codes("index", {code_row("SPX", "标普500", "全球指数"), code_row("HSI", "恒生指数", "全球指数"),
                                code_row("SPX.I", "标普500", "全球指数")});
        TableWindow *board = env.show_board();
        env.table_symbol.set_table_symbol("index");
        QCOMPARE(board->data().row_count(), 3);
        QSignalSpy changed(board->model(), &QAbstractItemModel::dataChanged);
        env.send_quotes({QJsonObject{{"品种", "标普500"}, {"最新", 5012.5}}}, "index");
        const auto latest = [board](const QString &name) {
            QStringList out;
            for (qsizetype r = 0; r < board->data().row_count(); ++r)
                if (board->data().at(r, "品种").toString() == name)
                    out.append(cell_text(board->data().at(r, "最新")));
            return out;
        };
        QTRY_COMPARE(latest("标普500"), QStringList({"5012.5", "5012.5"}));
        QCOMPARE(latest("恒生指数"), QStringList({""}));
        // The view is told about both rows.
        QVERIFY(!changed.isEmpty());
        const int top = changed.last().at(0).toModelIndex().row();
        const int bottom = changed.last().at(1).toModelIndex().row();
        for (qsizetype r = 0; r < board->data().row_count(); ++r)
            if (board->data().at(r, "品种").toString() == "标普500")
                QVERIFY(top <= r && r <= bottom);
    }

    void ticks_and_double_clicks_survive_the_feed()
    {
        BoardEnv env;
        fill_stock(env, 30);
        TableWindow *board = env.show_board();
        env.table_symbol.set_table_symbol("stock");
        QSignalSpy chart(&env.symbol, &ChartSymbolManager::chartSignal);
        QTimer feed;
        int n = 0;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            QJsonArray rows;
            for (int i = 0; i < 10; ++i)
                rows.append(quote(QString::number(600000 + i), {{"当前价", 10.0 + (++n % 7)}, {"涨跌", 0.1}}));
            env.send_quotes(rows);
        });
        feed.start(50);
        QTest::qWait(200);

        fluent::TableView *view = board->tableView();
        const auto centre = [&](int r, int c) { return view->visualRect(board->model()->index(r, c)).center(); };
        // Tick row 2 by its check box.
        const QRect cell = view->visualRect(board->model()->index(2, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        if (env.selects.selects().isEmpty()) // the box may sit off the centre under some styles
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(12, cell.height() / 2));
        QTRY_COMPARE(env.selects.selects().size(), 1);
        QCOMPARE(env.selects.selects().first().code, QString("600002"));
        QCOMPARE(env.selects.selects().first().exchange, std::optional<QString>("SSE"));

        // A user's double-click: press, release, the double-click press, release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(4, 2));
        QTest::qWait(20);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre(4, 2));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre(4, 2));
        QTRY_VERIFY(chart.count() >= 1);
        const ChartSelection first = chart.first().first().value<ChartSelection>();
        QCOMPARE(first.code, QString("600004"));
        QCOMPARE(first.prion, QString("D1"));
        QCOMPARE(first.market, QString("stock"));
        QCOMPARE(env.host->show_chart_calls, 1);
        feed.stop();
        // No batch touched the watchlist.
        QTest::qWait(100);
        QCOMPARE(env.selects.selects().size(), 1);
    }

    void watchlist_ticks_and_main_contracts()
    {
        BoardEnv env(false);
        env.add_codes("future", {code_row("rb2410", "螺纹2410", "SHFE", "rb", 1, 2410, 1),
                                 code_row("cu2411", "沪铜2411", "SHFE", "cu", 0, 2411, 0)});
        env.add_watch("rb2410", "螺纹2410", "future", "SHFE"); // stored under the plain name
        TableWindow *board = env.show_board();
        env.table_symbol.set_table_symbol("future", QString("SHFE"));
        MainTableModel *model = board->model();
        QCOMPARE(cell_text(board->data().at(0, 2)), QString("螺纹2410(主)"));
        QCOMPARE(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Untick: gone under either name.
        QVERIFY(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(env.selects.selects().size(), 0);

        // On a list without exchange the exchange comes from the code list.
        env.table_symbol.set_table_symbol("future", std::nullopt, std::nullopt, 1, 0, 0);
        model = board->model();
        QVERIFY(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(env.selects.selects().size(), 1);
        QCOMPARE(env.selects.selects().first().exchange, std::optional<QString>("SHFE"));
        QCOMPARE(env.selects.selects().first().name, QString("螺纹2410"));

        // A double-click on the check cell opens nothing.
        QSignalSpy chart(&env.symbol, &ChartSymbolManager::chartSignal);
        board->on_item_clicked(model->index(0, 0));
        QCOMPARE(chart.count(), 0);
        board->on_item_clicked(model->index(0, 5));
        QCOMPARE(chart.count(), 2); // ours, then the host's show_chart
        QCOMPARE(chart.first().first().value<ChartSelection>().name, QString("螺纹2410"));
    }

    void sorting()
    {
        BoardEnv env(false);
        fill_stock(env, 6);
        env.add_watch("600004", "股票4", "stock", "SSE");
        TableWindow *board = env.show_board();
        env.table_symbol.set_table_symbol("stock");
        // 涨幅: per-cent texts, an empty cell (no quote yet) and a gap.
        QJsonArray rows{quote("600000", {{"涨幅", "1.25%"}, {"涨跌", 1.0}}), quote("600001", {{"涨幅", "-0.52%"}}),
                        quote("600002", {{"涨幅", "__"}}), quote("600003", {{"涨幅", "3.1"}}),
                        quote("600005", {{"涨幅", "-2%"}})};
        board->set_table_data(rows);
        board->onHeaderClicked(4);
        // Descending first; the empty cell counts 0 but stays empty; "__" goes last.
        QCOMPARE(codes(*board), (QStringList{"600003", "600000", "600004", "600001", "600005", "600002"}));
        QCOMPARE(text_at(*board, "600000", "涨幅"), QString("1.25"));
        QCOMPARE(text_at(*board, "600004", "涨幅"), QString(""));
        QCOMPARE(board->current_sort_order(), Qt::DescendingOrder);
        // The next sorting click, on any column, sorts ascending.
        board->onHeaderClicked(4);
        QCOMPARE(codes(*board), (QStringList{"600005", "600001", "600004", "600000", "600003", "600002"}));
        board->onHeaderClicked(1);
        QCOMPARE(codes(*board), (QStringList{"600005", "600004", "600003", "600002", "600001", "600000"}));
        // 自选 ascending after that: unticked first in their former order, the ticked row
        // last; the next click (descending) puts it first.
        board->onHeaderClicked(0);
        QCOMPARE(codes(*board), (QStringList{"600005", "600003", "600002", "600001", "600000", "600004"}));
        board->onHeaderClicked(0);
        QCOMPARE(codes(*board), (QStringList{"600004", "600005", "600003", "600002", "600001", "600000"}));
        // A column that does not sort changes nothing, not even the direction.
        const Qt::SortOrder order = board->current_sort_order();
        board->onHeaderClicked(5);
        QCOMPARE(board->current_sort_order(), order);
        // Merges still land in the right rows after a sort.
        board->set_table_data({quote("600001", {{"当前价", 7.0}})});
        QCOMPARE(text_at(*board, "600001", "当前价"), QString("7"));
    }
};

QTEST_MAIN(TstBoardLive)
#include "tst_board_live.moc"
