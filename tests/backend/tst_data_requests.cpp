// The data-server requests against the data peer: the four code lists into the store
// (and what a failure leaves there), and the symbol search.

#include <SQLiteCpp/Database.h>

#include <QTest>

#include "backend_fixture.h"
#include "core/data_frame.h"

using namespace backendtest;
using testsupport::DataPeer;
using testsupport::PeerReply;

namespace {

// Runs named requests on a Backend fixture whose data peer gives scripted answers, then checks the
// value the request returns, the tables left in the store and the requests the peer recorded. A
// test sets the peer's answers first, runs the request, and only then reads the store or the
// record. Where old rows matter, a first download fills the tables, and the record is cleared
// before the second one.
const QStringList kMarkets{QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign"),
                           QStringLiteral("index")};

// Rows of each market's table, -1 where there is none.
QList<qsizetype> table_rows(DBMain &store)
{
    // The result follows the order of kMarkets, so {5, 5, 3, 3} reads stock, future, foreign,
    // index. A table without rows gives 0, which keeps it apart from a missing one.
    QList<qsizetype> rows;
    for (const QString &market : kMarkets) {
        const std::optional<DataFrame> frame = store.sql_to_df(market + QStringLiteral("_codes"));
        rows.append(frame ? frame->row_count() : -1);
    }
    return rows;
}

} // namespace

// Qt Test calls init and cleanup around each test function and, for a data-driven one, around each
// data row. No row therefore sees the Backend object of the row before it.
class TestDataRequests : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Backend> b;

    // Sets the answer for all four markets, so a test that wants one market to differ sets that
    // one afterwards. The row count marks which download a table came from: 3 for the old lists, 5
    // for the new.
    void serve_lists(int rows)
    {
        for (const QString &market : kMarkets)
            b->data.set_codes(market, DataPeer::sample_codes(market, rows));
    }

private slots:
    void init() { b = std::make_unique<Backend>(); }
    void cleanup() { b.reset(); }

    // Every market answering replaces all four tables, columns in the server's order.
    void all_code_lists()
    {
        serve_lists(30);
        QCOMPARE(b->request(QStringLiteral("fetch_all_codes")), QVariant(QStringLiteral("操作成功")));
        QCOMPARE(table_rows(b->store), QList<qsizetype>({30, 30, 30, 30}));
        QCOMPARE(b->store.sql_to_df(QStringLiteral("future_codes"))->columns(),
                 DataPeer::sample_codes(QStringLiteral("future"), 1).columns());
        QCOMPARE(b->store.query_digits(QStringLiteral("foreign"), QStringLiteral("USDJPY")), std::optional<qint64>(3));
        QStringList asked;
        for (const auto &request : b->data.requests())
            asked.append(request.route + QLatin1Char('?') + request.query);
        QCOMPARE(asked, QStringList({"market_codes?market=stock", "market_codes?market=future",
                                     "market_codes?market=foreign", "market_codes?market=index"}));
    }

    // The first failing market stops the download; earlier tables are replaced, later
    // ones keep their rows and are not asked for.
    void code_list_failures_data()
    {
        QTest::addColumn<QString>("market");
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QList<qsizetype>>("rows");
        QTest::addColumn<QString>("reason"); // in the one error line; empty: not looked at

        QTest::newRow("unreachable") << "stock" << PeerReply::drop() << "stock 码表下载失败，请检查数据服务器连接"
                                     << QList<qsizetype>{3, 3, 3, 3} << "";
        // Each of the three tries ends once the pace (scaled below) has been too slow.
        QTest::newRow("trickling below the pace")
            << "stock" << PeerReply::bytes(QByteArray(100'000, ' '), 200, "application/json").with_trickle(100, 100)
            << "stock 码表下载失败，请检查数据服务器连接" << QList<qsizetype>{3, 3, 3, 3}
            << "fewer than 10240 bytes a second over 3000 ms";
        // foreign is third, so stock and future already have their 5 new rows when the failure
        // comes, while foreign and index stay at 3.
        QTest::newRow("error status") << "foreign" << PeerReply::bytes("busy", 503, "text/plain")
                                      << "foreign 码表下载失败，请检查数据服务器连接" << QList<qsizetype>{5, 5, 3, 3} << "";
        // The reply arrives and parses, but a code list has to be an array, so the result names
        // the format and not the connection.
        QTest::newRow("an object") << "future" << json_reply("{'rows': []}") << "future 码表返回格式异常"
                                   << QList<qsizetype>{5, 3, 3, 3} << "";
        // Only the second element is not an object, yet the index table still has its 3 old rows
        // afterwards: one bad element rejects the whole list.
        QTest::newRow("not objects") << "index" << json_reply("[{'代码': 'A'}, 1]") << "index 码表写入失败，请检查写入权限或数据格式"
                                     << QList<qsizetype>{5, 5, 5, 3} << "";
    }
    void code_list_failures()
    {
        QFETCH(QString, market);
        QFETCH(PeerReply, reply);
        QFETCH(QString, result);
        QFETCH(QList<qsizetype>, rows);
        QFETCH(QString, reason);
        // A tenth of the default pace window at ten times its rate.
        BackendSettings settings = b->settings();
        // The logged reason quotes both numbers, 10240 bytes a second over 3000 ms, so a change
        // here needs the same change in the data row.
        settings.low_speed_bytes = 10'240;
        settings.low_speed_window = 3'000ms;
        b->qx.set_settings(settings);
        serve_lists(3);
        // Gives each table 3 rows, so that after the second download a 5 proves a replacement and
        // a 3 proves that the table was left alone.
        QCOMPARE(b->request(QStringLiteral("fetch_all_codes")), QVariant(QStringLiteral("操作成功")));
        serve_lists(5);
        b->data.set_codes_reply(market, reply);
        b->data.clear_requests();

        b->log.clear();
        QCOMPARE(b->request(QStringLiteral("fetch_all_codes")), QVariant(result));
        QCOMPARE(table_rows(b->store), rows);
        if (!reason.isEmpty()) {
            QCOMPARE(b->data.request_count(QStringLiteral("market_codes")), 3); // every try of the one market
            QCOMPARE(b->errors_with(reason).size(), 1);
        }
        // For future, at index 1, the loop looks for requests naming foreign and index. For index,
        // the last market, it has nothing to check.
        const qsizetype failed_at = kMarkets.indexOf(market);
        for (qsizetype i = failed_at + 1; i < kMarkets.size(); ++i) {
            for (const auto &request : b->data.requests())
                QVERIFY(!request.query.endsWith(kMarkets.at(i)));
        }
    }

    // A market that lists nothing keeps its stored list and the download goes on; on a
    // fresh store its table is made without rows, so the login's table check passes and
    // the store's readers find their columns.
    void empty_code_list_data()
    {
        QTest::addColumn<bool>("old_rows");
        QTest::newRow("fresh store") << false;
        QTest::newRow("old rows kept") << true;
    }
    void empty_code_list()
    {
        QFETCH(bool, old_rows);
        if (old_rows) {
            serve_lists(3);
            QCOMPARE(b->request(QStringLiteral("fetch_all_codes")), QVariant(QStringLiteral("操作成功")));
        }
        serve_lists(5);
        b->data.set_codes_reply(QStringLiteral("future"), json_reply("[]"));
        b->data.set_codes_reply(QStringLiteral("foreign"), json_reply("[]"));
        b->data.clear_requests();

        QCOMPARE(b->request(QStringLiteral("fetch_all_codes")), QVariant(QStringLiteral("操作成功")));
        // With old rows the counts are {5, 3, 3, 5}. On a fresh store they are {5, 0, 0, 5}, and
        // the 0 instead of -1 shows that the two empty tables were created.
        const qsizetype kept = old_rows ? 3 : 0;
        QCOMPARE(table_rows(b->store), QList<qsizetype>({5, kept, kept, 5}));
        QCOMPARE(b->data.requests().size(), 4);
        QCOMPARE(b->store.tables_exist(), std::optional<QString>(QStringLiteral("ok")));
        QCOMPARE(b->store.query_digits(QStringLiteral("foreign"), QStringLiteral("USDJPY")).has_value(), old_rows);
        const std::optional<DataFrame> quotes = b->store.query_quotes(QStringLiteral("foreign"), QStringLiteral("Forex"));
        QVERIFY(quotes.has_value());
        const std::optional<DataFrame> futures =
            b->store.query_future_quotes(QStringLiteral("future"), QStringLiteral("SHFE"), QString(), 1, 1, 1);
        QVERIFY(futures.has_value());
        QCOMPARE(futures->columns(), QStringList({"代码", "品种", "主力"}));
    }

    // Column names are the server's, whatever they hold: the store quotes them.
    void code_list_columns()
    {
        serve_lists(2);
        DataFrame stock = DataPeer::sample_codes(QStringLiteral("stock"), 2);
        // The double quote in this name would end a quoted identifier early, and the rest would
        // then read as a statement that drops the user table.
        stock.add_column(QStringLiteral("x\"); DROP TABLE user; --"), 1);
        stock.add_column(QStringLiteral("行业"), QStringLiteral("银行"));
        b->data.set_codes(QStringLiteral("stock"), stock);
        QCOMPARE(b->request(QStringLiteral("fetch_all_codes")), QVariant(QStringLiteral("操作成功")));
        QCOMPARE(b->store.sql_to_df(QStringLiteral("stock_codes"))->columns(), stock.columns());
        // Reads the file through a read-only connection of its own, so the check on the user table
        // does not depend on the store under test.
        SQLite::Database db((b->env.data_dir() + QStringLiteral("/config/data.db")).toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = 'user'").getInt(), 1);
    }

    void search_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<PeerReply>("reply"); // ignored when the peer searches its own lists
        QTest::addColumn<QVariant>("result"); // columns then rows of cells, flattened; invalid: nothing

        // A default reply has an empty body and status 200. search() takes that pair to mean that
        // no reply is to be set, so a scripted reply needs a body or another status.
        const PeerReply own;
        // Only the second object has "extra". The column is still made for both rows, and the
        // first row holds an invalid QVariant there: 5 names and 2 x 5 cells make 15 values.
        QTest::newRow("matches") << "浦发" << PeerReply::bytes(
            "[{\"交易所\": \"SSE\", \"代码\": \"600000\", \"品种\": \"浦发银行\", \"市场\": \"stock\"},"
            " {\"交易所\": \"SHFE\", \"代码\": \"cu888\", \"品种\": \"浦发铜\", \"市场\": \"future\", \"extra\": 1}]")
                                  << QVariant(QVariantList{"交易所", "代码", "品种", "市场", "extra", "SSE", "600000", "浦发银行",
                                                           "stock", QVariant(), "SHFE", "cu888", "浦发铜", "future", 1});
        QTest::newRow("server order kept") << "z" << PeerReply::bytes("[{\"品种\": \"z\", \"代码\": \"2\"}, {\"品种\": \"a\", \"代码\": \"1\"}]")
                                           << QVariant(QVariantList{"品种", "代码", "z", "2", "a", "1"});
        // An empty list, an empty object and false are all read as no matches, with neither
        // columns nor rows. An object with content, further down, gives no value at all.
        QTest::newRow("empty list") << "x" << json_reply("[]") << QVariant(QVariantList());
        QTest::newRow("empty object") << "x" << json_reply("{}") << QVariant(QVariantList());
        QTest::newRow("false") << "x" << PeerReply::bytes("false") << QVariant(QVariantList());
        QTest::newRow("an object") << "x" << json_reply("{'a': 1}") << QVariant();
        QTest::newRow("no reply") << "x" << PeerReply::bytes("down", 500) << QVariant();
        // Sent unescaped, & would start another parameter and # would end the query, so the
        // keyword the peer reads back would be cut short.
        QTest::newRow("delimiters in the keyword") << "a&b#c+d e" << own << QVariant(QVariantList());
        QTest::newRow("the peer's own lists") << "600001" << own
                                              << QVariant(QVariantList{"代码", "品种", "市场", "交易所", "600001", "东信科技", "stock", "SSE"});
    }
    void search()
    {
        QFETCH(QString, keyword);
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        b->data.set_codes(QStringLiteral("stock"), DataPeer::sample_codes(QStringLiteral("stock"), 5));
        if (!reply.body.isEmpty() || reply.status != 200)
            b->data.set_reply(QStringLiteral("search"), reply);

        const QVariant got = b->request(QStringLiteral("get_search_data"), {keyword});
        // Checked before the result is looked at, so the rows with a failing reply verify the
        // keyword as well.
        QCOMPARE(b->data.last_request(QStringLiteral("search"))->query_value(QStringLiteral("keyword")), keyword);
        if (!result.isValid()) {
            QCOMPARE(got, QVariant());
            return;
        }
        const DataFrame frame = got.value<DataFrame>();
        QVariantList flat;
        for (const QString &column : frame.columns())
            flat.append(column);
        for (qsizetype row = 0; row < frame.row_count(); ++row)
            flat += frame.row(row);
        QCOMPARE(flat, result.toList());
    }
};

QTEST_GUILESS_MAIN(TestDataRequests)
#include "tst_data_requests.moc"
