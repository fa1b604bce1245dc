// The user record's views and the three selection objects with their signals.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "store_fixture.h"
#include "support/test_env.h"

// Checks what the rest of the program sees of a login and its current selections. UserInfo is
// tested as plain views on the profile JSON. For the chart symbol, the board filter and the
// watchlist, a test calls a manager, catches the signal with a QSignalSpy and compares the payload
// with what the manager's own getters return. The chart and watchlist managers work on the DBMain
// of the test, for precision and for stored rows, while the board manager needs no store. A spy
// sees only signals sent after it was made, so it has to be set up before the call under test.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Stands for an argument that was not given, which differs from an empty string. For the chart it
// keeps the current part; for the board it means no condition, or the default of the market.
const std::optional<QString> none;

// Text that does not parse to a JSON object gives an empty object and no error, so a typo in a
// test profile shows up only as empty views.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<testsupport::TestEnv>();
        m_store = std::make_unique<DBMain>(m_env->data_dir());
        // The watchlist tests add rows under alice and read them back, so the store has to be
        // bound to her.
        m_store->init_db(QStringLiteral("alice"));
    }
    void cleanup()
    {
        // Managers are locals of the test slots and are given a reference to this store; they are
        // gone by the time cleanup runs.
        m_store.reset();
        m_env.reset();
    }

    void user_views_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QStringList>("views"); // nickname, role, dept, phone, avatar
        QTest::newRow("two roles: the first counts")
            << json("{\"nickName\": \"张三\", \"roles\": [{\"roleName\": \"市级代理\"}, {\"roleName\": \"老师\"}],"
                    " \"dept\": {\"deptName\": \"一部\"}, \"phonenumber\": \"13800000000\", \"avatar\": \"/a.png\"}")
            << QStringList{QStringLiteral("张三"), QStringLiteral("市级代理"), QStringLiteral("一部"),
                           QStringLiteral("13800000000"), QStringLiteral("/a.png")};
        // Missing keys give empty text in every view. The comparison does not tell a null QString
        // from an empty one.
        QTest::newRow("empty profile") << QJsonObject() << QStringList{{}, {}, {}, {}, {}};
        // The phone number comes as a JSON number here. It is too large for 32 bits and has to
        // appear as plain digits, without an exponent.
        QTest::newRow("empty roles and dept, null values")
            << json("{\"roles\": [], \"dept\": {}, \"nickName\": null, \"phonenumber\": 13800000000}")
            << QStringList{{}, {}, {}, QStringLiteral("13800000000"), {}};
    }

    void user_views()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QStringList, views);
        UserInfo user;
        user.set_username(QStringLiteral("alice"));
        user.set_password(QStringLiteral("typed"));
        // Set after the name and password, to show that taking over a profile leaves the typed
        // password alone and does not invent a token.
        user.set_current_user(profile);
        const QStringList got{user.nickname(), user.user_role(), user.dept_name(), user.phone(), user.avatar()};
        QCOMPARE(got, views);
        QCOMPARE(user.password(), QStringLiteral("typed"));
        QCOMPARE(user.token(), QString());
    }

    void chart_digits_data()
    {
        QTest::addColumn<QString>("market");
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<int>>("digits");
        // The precision is fixed at 2 for stocks. The test writes no stock_codes table, so the
        // value cannot come from the store.
        QTest::newRow("stock is always 2") << QStringLiteral("stock") << QStringLiteral("600000")
                                           << std::optional<int>(2);
        QTest::newRow("future from the list") << QStringLiteral("future") << QStringLiteral("rb2410")
                                              << std::optional<int>(3);
        // A code missing from the list gives no value, and no default is put in its place.
        QTest::newRow("future not listed") << QStringLiteral("future") << QStringLiteral("xx") << std::optional<int>();
        QTest::newRow("foreign from the list") << QStringLiteral("foreign") << QStringLiteral("EURUSD")
                                               << std::optional<int>(5);
    }

    void chart_digits()
    {
        QFETCH(QString, market);
        QFETCH(QString, code);
        QFETCH(std::optional<int>, digits);
        // No stock list at all: a store look-up for "stock" would give no value.
        const QStringList columns{QStringLiteral("代码"), QStringLiteral("精度")};
        // The look-up needs only the code and precision columns, so the lists are cut down to
        // these two.
        QVERIFY(m_store->df_to_sql(DataFrame(columns, {{QStringLiteral("rb2410"), qlonglong(3)}}),
                                   QStringLiteral("future_codes")));
        QVERIFY(m_store->df_to_sql(DataFrame(columns, {{QStringLiteral("EURUSD"), qlonglong(5)}}),
                                   QStringLiteral("foreign_codes")));
        ChartSymbolManager symbol(*m_store);
        QSignalSpy spy(&symbol, &ChartSymbolManager::chartSignal);
        symbol.set_chart_symbol(code, QStringLiteral("名称"), QStringLiteral("D1"), market);
        QCOMPARE(spy.size(), 1);
        // All five parts travel in a single payload, so a listener does not have to ask the
        // manager again for the precision.
        QCOMPARE(spy.first().first().value<ChartSelection>(),
                 (ChartSelection{code, QStringLiteral("名称"), QStringLiteral("D1"), market, digits}));
        QCOMPARE(symbol.digits(), digits);
    }

    void chart_signal_on_every_call()
    {
        ChartSymbolManager symbol(*m_store);
        // Before the first call there is no selection at all, rather than one with empty fields.
        QVERIFY(!symbol.symbol().has_value());
        QSignalSpy spy(&symbol, &ChartSymbolManager::chartSignal);
        // Unpacks the payload of the newest signal, so each check below looks at the latest call
        // only.
        const auto last = [&spy] { return spy.last().first().value<ChartSelection>(); };

        symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                QStringLiteral("stock"));
        const ChartSelection first = last();
        symbol.set_chart_symbol(); // re-announces the unchanged selection
        QCOMPARE(spy.size(), 2);
        QCOMPARE(last(), first);

        // Only the third argument is given. It arrives in prion, while code, name and market stay
        // as they were.
        symbol.set_chart_symbol(none, none, QStringLiteral("W1"));
        QCOMPARE(last().prion, QStringLiteral("W1"));
        QCOMPARE(last().code, QStringLiteral("600000"));
        // A code without a market keeps the old digits; an empty name is still a name.
        symbol.set_chart_symbol(QStringLiteral("rb2410"), QString(QStringLiteral("")));
        // The market is still stock and the digits are still 2, although the code has changed. A
        // caller that moves to another market has to pass it, or the precision will not follow.
        QCOMPARE(last(), (ChartSelection{QStringLiteral("rb2410"), QStringLiteral(""), QStringLiteral("W1"),
                                         QStringLiteral("stock"), 2}));
        QCOMPARE(*symbol.symbol(), last());
        // Four calls gave four signals, including the one that changed nothing.
        QCOMPARE(spy.size(), 4);
    }

    // The filter column is the expected values() list: market and exchange for most markets, and
    // for futures also product, cont, night and master. An empty list means that the call must be
    // refused.
    void board_filter_data()
    {
        QTest::addColumn<QString>("market");
        QTest::addColumn<std::optional<QString>>("exchange");
        QTest::addColumn<std::optional<QString>>("product");
        QTest::addColumn<int>("cont");
        QTest::addColumn<int>("night");
        QTest::addColumn<int>("master");
        QTest::addColumn<QVariantList>("filter");
        const std::optional<QString> shfe = QStringLiteral("SHFE");
        const QString future = QStringLiteral("future");
        // A market given alone gets a default exchange: SSE for stock, Forex for foreign and 全球指数
        // for index.
        QTest::newRow("stock alone") << QStringLiteral("stock") << none << none << 0 << 0 << 0
                                     << QVariantList{QStringLiteral("stock"), QStringLiteral("SSE")};
        QTest::newRow("foreign alone") << QStringLiteral("foreign") << none << none << 0 << 0 << 0
                                       << QVariantList{QStringLiteral("foreign"), QStringLiteral("Forex")};
        QTest::newRow("index alone") << QStringLiteral("index") << none << none << 0 << 0 << 0
                                     << QVariantList{QStringLiteral("index"), QStringLiteral("全球指数")};
        // Futures get no default exchange. With no exchange, product or flag given, master is set
        // to 1, so the result equals that of the next row.
        QTest::newRow("future alone") << future << none << none << 0 << 0 << 0
                                      << QVariantList{future, QVariant(), QVariant(), 0, 0, 1};
        QTest::newRow("主连") << future << none << none << 0 << 0 << 1
                            << QVariantList{future, QVariant(), QVariant(), 0, 0, 1};
        QTest::newRow("主力") << future << none << none << 1 << 0 << 0
                            << QVariantList{future, QVariant(), QVariant(), 1, 0, 0};
        QTest::newRow("夜盘") << future << none << none << 1 << 1 << 0
                            << QVariantList{future, QVariant(), QVariant(), 1, 1, 0};
        // An exchange is a condition already, so master stays 0 and the board is not narrowed
        // further.
        QTest::newRow("futures exchange") << future << shfe << none << 0 << 0 << 0
                                          << QVariantList{future, QStringLiteral("SHFE"), QVariant(), 0, 0, 0};
        QTest::newRow("futures product")
            << future << shfe << std::optional<QString>(QStringLiteral("rb")) << 0 << 0 << 0
            << QVariantList{future, QStringLiteral("SHFE"), QStringLiteral("rb"), 0, 0, 0};
        // Any flag counts as a condition, even one that stock does not use: the default SSE is not
        // filled in, and the flag does not appear in the list.
        QTest::newRow("stock with a futures flag") << QStringLiteral("stock") << none << none << 1 << 0 << 0
                                                   << QVariantList{QStringLiteral("stock"), QVariant()};
        QTest::newRow("unknown market refused") << QStringLiteral("bonds") << none << none << 0 << 0 << 0
                                                << QVariantList();
    }

    void board_filter()
    {
        QFETCH(QString, market);
        QFETCH(std::optional<QString>, exchange);
        QFETCH(std::optional<QString>, product);
        QFETCH(int, cont);
        QFETCH(int, night);
        QFETCH(int, master);
        QFETCH(QVariantList, filter);
        TableSymbolManager table;
        QSignalSpy spy(&table, &TableSymbolManager::tableSignal);
        // The return value tells whether the market was accepted. A refused call sends no signal,
        // and here, being the first call, it leaves the manager without a selection.
        QCOMPARE(table.set_table_symbol(market, exchange, product, cont, night, master), !filter.isEmpty());
        QCOMPARE(spy.size(), filter.isEmpty() ? 0 : 1);
        if (filter.isEmpty()) {
            QVERIFY(!table.symbol().has_value());
            return;
        }
        QCOMPARE(spy.first().first().value<BoardFilter>().values(), filter);
        QCOMPARE(table.symbol()->values(), filter);
        QCOMPARE(table.market(), std::optional<QString>(market));
    }

    void board_filter_keeps_futures_flags_for_other_markets()
    {
        TableSymbolManager table;
        table.set_table_symbol(QStringLiteral("future"), none, none, 1, 1, 0);
        // The second call gives no flags. The manager keeps 1 and 1 from the futures board, while
        // values() leaves them out for stock.
        table.set_table_symbol(QStringLiteral("stock"), QStringLiteral("SZSE"));
        QCOMPARE(table.symbol()->values(), (QVariantList{QStringLiteral("stock"), QStringLiteral("SZSE")}));
        QCOMPARE(table.night(), 1);
        QCOMPARE(table.cont(), 1);
        QCOMPARE(table.exchange(), std::optional<QString>(QStringLiteral("SZSE")));
    }

    void watchlist_signals()
    {
        SelectSymbolManager selects(*m_store);
        QSignalSpy spy(&selects, &SelectSymbolManager::selectSignal);
        // The manager has already read the table when it is constructed. An empty table counts as
        // a list, so has_list is true although there are no rows.
        QVERIFY(selects.selects().isEmpty());
        QVERIFY(selects.has_list());
        QCOMPARE(spy.size(), 0);
        const auto last = [&spy] { return spy.last().first().value<QList<WatchlistRow>>(); };

        // With no rows stored, the first call adds the GOLD_ entry. The second finds it and adds
        // nothing, but still sends the list, so there are two signals and one row.
        selects.init_selects(QStringLiteral("alice"));
        selects.init_selects(QStringLiteral("alice")); // already there: the same list again
        QCOMPARE(spy.size(), 2);
        QCOMPARE(last().size(), 1);
        const WatchlistRow gold = last().first();
        QCOMPARE(gold.code, QStringLiteral("GOLD_"));
        QCOMPARE(gold.exchange, std::optional<QString>(QStringLiteral("Derivatives")));
        // The id is the one given by the database, which shows that the list was read back after
        // the insert.
        QVERIFY(gold.id > 0);

        // A row without an exchange is stored once, however often its box is ticked.
        for (int tick = 0; tick < 3; ++tick)
            selects.insert_select_symbol(QStringLiteral("alice"), QStringLiteral("rb2410"), QStringLiteral("螺纹钢"),
                                         QStringLiteral("future"), none);
        QCOMPARE(last().size(), 2);
        // The missing exchange stays an empty optional on its way through the database and does
        // not become empty text.
        QCOMPARE(last().at(1).exchange, none);
        QCOMPARE(selects.selects(), last());

        selects.del_select_symbol(QStringLiteral("GOLD_"), QStringLiteral("GOLD_"));
        QCOMPARE(last().size(), 1);
        QCOMPARE(last().first().code, QStringLiteral("rb2410"));

        // A failed read keeps the last good list: listeners never get "no list".
        const QList<WatchlistRow> good = last();
        // Closing the store makes both the insert and the following read fail.
        m_store->stop_db();
        storetest::LogCapture log;
        selects.insert_select_symbol(QStringLiteral("alice"), QStringLiteral("x"), QStringLiteral("y"),
                                     QStringLiteral("stock"), QStringLiteral("SSE"));
        // Two signals from init_selects, three from the ticks, one from the delete and one from
        // this failed insert make 7.
        QCOMPARE(spy.size(), 7);
        QCOMPARE(last(), good);
        QCOMPARE(selects.selects(), good);
        QCOMPARE(log.lines().size(), 2); // the write's line and the read's
    }

    // The counterpart to the empty list in watchlist_signals: selects() is empty in both cases, so
    // only has_list tells a failed read from a watchlist without rows.
    void failed_first_read_is_no_list()
    {
        m_store->stop_db();
        storetest::LogCapture log;
        SelectSymbolManager selects(*m_store);
        QVERIFY(!selects.has_list());
        QVERIFY(selects.selects().isEmpty());
        QCOMPARE(log.lines().size(), 1);
    }

    void payloads_cross_threads()
    {
        // Everything runs in one thread, but queued connections take the same path as signals
        // between threads: the arguments are copied into an event, which works only if Qt knows
        // their types.
        ChartSymbolManager symbol(*m_store);
        TableSymbolManager table;
        SelectSymbolManager selects(*m_store);
        QObject receiver;
        int received = 0;
        // Each receiver adds 1 only if its payload arrived intact: digits 2 for a stock here, the
        // default exchange SSE next, and a watchlist of one row last.
        connect(&symbol, &ChartSymbolManager::chartSignal, &receiver,
                [&](const ChartSelection &s) { received += s.digits == 2; }, Qt::QueuedConnection);
        connect(&table, &TableSymbolManager::tableSignal, &receiver,
                [&](const BoardFilter &f) { received += f.exchange == std::optional<QString>(QStringLiteral("SSE")); },
                Qt::QueuedConnection);
        connect(&selects, &SelectSymbolManager::selectSignal, &receiver,
                [&](const QList<WatchlistRow> &rows) { received += rows.size(); }, Qt::QueuedConnection);
        symbol.set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                                QStringLiteral("stock"));
        table.set_table_symbol(QStringLiteral("stock"));
        selects.init_selects(QStringLiteral("alice"));
        // Nothing may arrive before the event loop runs, which proves that the calls were really
        // queued. QTRY_COMPARE then processes events until all three have come in or the time is
        // up.
        QCOMPARE(received, 0);
        QTRY_COMPARE(received, 3);
    }

private:
    // The declaration order matters as a fallback: members are destroyed in reverse, so the store
    // goes before its folder.
    std::unique_ptr<testsupport::TestEnv> m_env;
    std::unique_ptr<DBMain> m_store;
};

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
