// The data-access object: watchlist, drawings, the remembered login and the code
// lists, against a real file in a temporary data folder.

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "platform/platform.h"
#include "store/db_main.h"
#include "store_fixture.h"
#include "support/test_env.h"

// Runs the data-access object against a real database file through QtTest slots. QtTest calls init
// before and cleanup after each test or data row, so every case starts with a new TestEnv and a
// new DBMain on its data folder. Writes go through DBMain and are read back through it; where the
// stored table itself matters, a second raw connection from open_raw looks at the same file.
// LogCapture collects log lines, so the tests can tell outcomes that must stay silent from
// failures that must be reported. The metatype declarations let optional values travel as QtTest
// data columns.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

using storetest::count_rows;
using storetest::LogCapture;
using storetest::open_raw;
using storetest::table_names;

namespace {

// The market names are values in the watchlist and drawing rows, and with _codes appended they
// also name the code tables.
const QString kStock = QStringLiteral("stock");
const QString kFuture = QStringLiteral("future");

// Values stand in column order: id, user, code, name, market, exchange. The null id leaves the
// numbering to the database, which is why comparisons skip it with mid(1). The exchange is a
// QVariant so that a test can pass NULL, which is not the same as empty text.
QVariantList watch_row(const QString &user, const QString &code, const QString &name, const QString &market,
                       const QVariant &exchange)
{
    return {QVariant(), user, code, name, market, exchange};
}

// Thirteen values in the column order of the user table, with a null id first and the update time
// last. The count matters: one value more makes the insert fail, which
// failed_user_write_never_logs_the_password uses.
QVariantList user_row(const QString &user, const QString &password, const QString &time)
{
    return {QVariant(),      user,      password,  QStringLiteral("昵称"), QStringLiteral("普通角色"),
            QString(),       QString(), QString(), QString(),              QString(),
            QString(),       QString(), time};
}

// Takes the first column in the order the query returned it, so comparing the result checks the
// row order as well. The optional must hold a frame.
QStringList codes_of(const std::optional<DataFrame> &df)
{
    QStringList codes;
    for (const QVariant &cell : df->column(0))
        codes.append(cell.toString());
    return codes;
}

// Returns the bytes as hex, because a database file is binary and can hold zero bytes. A file that
// cannot be opened gives an empty string, so an absent -wal file simply contains no match.
QString read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString();
}

} // namespace

class TestDBMain : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The environment comes first, as the store needs its data folder.
        m_env = std::make_unique<testsupport::TestEnv>();
        m_store = std::make_unique<DBMain>(m_env->data_dir());
    }
    void cleanup()
    {
        // The store goes first, so that its file is closed before the environment that owns the
        // folder goes away.
        m_store.reset();
        m_env.reset();
    }

    void watchlist_round_trip()
    {
        // Binds the store to alice. Reads and deletes below see only her rows, while each inserted
        // row carries its own user name.
        m_store->init_db(QStringLiteral("alice"));
        const QString alice = QStringLiteral("alice");
        const QString pufa = QStringLiteral("浦发银行");
        const QVariantList pufa_sse = watch_row(alice, QStringLiteral("600000"), pufa, kStock, QStringLiteral("SSE"));
        QVERIFY(m_store->insert_select({pufa_sse}));
        // The double quote in the exchange must be stored and later matched as plain data, without
        // ending a quoted part of the statement.
        QVERIFY(m_store->insert_select(
            {watch_row(alice, QStringLiteral("rb2410"), QStringLiteral("螺纹钢"), kFuture, QStringLiteral("SH\"FE"))}));
        // Same code and name as the first row but another market and no exchange, so it counts as
        // a row of its own.
        QVERIFY(m_store->insert_select({watch_row(alice, QStringLiteral("600000"), pufa, kFuture, QVariant())}));
        QVERIFY(m_store->insert_select({watch_row(QStringLiteral("bob"), QStringLiteral("600000"), pufa, kStock,
                                                  QStringLiteral("SSE"))}));

        // Ticking the same instrument again adds nothing, with or without an exchange.
        LogCapture log;
        QVERIFY(m_store->insert_select({pufa_sse}));
        // A unique index alone would not stop these, because SQLite treats NULLs in it as
        // different from each other. A repeated row still returns true and logs nothing.
        QVERIFY(m_store->insert_select({watch_row(alice, QStringLiteral("600000"), pufa, kFuture, QVariant())}));
        QVERIFY(m_store->insert_select({watch_row(alice, QStringLiteral("600000"), pufa, kFuture, QVariant())}));
        QVERIFY(log.lines().isEmpty());

        const std::optional<StoreRows> rows = m_store->query_select();
        // Four rows are stored, three for alice and one for bob, and only hers are returned.
        QCOMPARE(rows->size(), 3);
        // Rows come back by rising id, which is the order in which they were added.
        QVERIFY(rows->at(0).at(0).toLongLong() < rows->at(1).at(0).toLongLong());
        QCOMPARE(rows->at(0).mid(1), pufa_sse.mid(1));
        // A missing exchange is read back as a null variant and does not turn into empty text.
        QCOMPARE(rows->at(2).at(5), QVariant());
        // The two are rb2410 and the 600000 row without an exchange.
        QCOMPARE(m_store->query_select(kFuture)->size(), 2);
        QCOMPARE(m_store->query_select(kFuture, QStringLiteral("SH\"FE"))->size(), 1);
        // An exchange that is given but empty is still a condition. Were it taken as no filter,
        // the SSE row would be found and the size would be 1.
        QCOMPARE(m_store->query_select(kStock, QString(QStringLiteral("")))->size(), 0);
        QCOMPARE(m_store->query_select_first_one()->at(2), QVariant(QStringLiteral("600000")));

        // Deleting goes by code and name, across markets, and only for the bound user.
        QVERIFY(m_store->del_select(QStringLiteral("600000"), pufa));
        QCOMPARE(m_store->query_select()->size(), 1);
        // The raw count covers all users: four rows less alice's two for 600000 leaves her rb2410
        // and bob's row.
        QCOMPARE(count_rows(*open_raw(m_env->data_dir()), QStringLiteral("select_code")), 2);
        QVERIFY(m_store->del_select(QStringLiteral("rb2410"), QStringLiteral("螺纹钢")));
        // Bob's row is still in the table, but the first row is looked for among alice's only.
        QVERIFY(!m_store->query_select_first_one().has_value());
    }

    // The user name becomes part of a table name, and SQL cannot bind a table name as a parameter
    // the way it binds a value. The names therefore hold what an identifier needs quoting for:
    // blanks, hyphens, a leading digit, a double quote, and text that would end the statement if
    // the quote were not escaped.
    void drawings_for_any_user_name_data()
    {
        QTest::addColumn<QString>("user");
        for (const char *name : {"plain", "with blank", "with-hyphen", "quote\"inside", "1leading", "semi;colon",
                                 "dash--dash", "中文用户", "x\"; DROP TABLE user; --"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void drawings_for_any_user_name()
    {
        QFETCH(QString, user);
        QVERIFY(m_store->init_db(user));
        // The table carries the name unchanged, with no character replaced, so two different names
        // cannot end up sharing a table.
        QVERIFY(table_names(*open_raw(m_env->data_dir())).contains(QStringLiteral("chart_") + user));

        // The id identifies the drawing in the later update and delete calls. The non-ASCII name
        // and the mix of 1 and 2.5 test how the object is written as text.
        const QJsonObject line{{QStringLiteral("id"), QStringLiteral("o1")},
                               {QStringLiteral("name"), QStringLiteral("线段")},
                               {QStringLiteral("points"), QJsonArray{1, 2.5}}};
        QVERIFY(m_store->insert_overlays(QStringLiteral("600000"), kStock, line));
        QCOMPARE(m_store->query_overlays(QStringLiteral("600000"), kStock),
                 std::optional<StoreRows>(StoreRows{
                     {QStringLiteral("{\"id\": \"o1\", \"name\": \"\\u7ebf\\u6bb5\", \"points\": [1, 2.5]}")}}));

        LogCapture log;
        QJsonObject changed = line;
        changed[QStringLiteral("name")] = QStringLiteral("rect");
        QVERIFY(!m_store->insert_overlays(QStringLiteral("600000"), kStock, changed)); // the id is taken
        QCOMPARE(log.lines_with(QStringLiteral("插入数据失败: ")).size(), 1);
        QVERIFY(m_store->query_overlays(QStringLiteral("600000"), kStock)->first().first().toString().contains(
            QStringLiteral("\\u7ebf")));
        QVERIFY(m_store->update_overlays(QStringLiteral("600000"), kStock, changed));
        QVERIFY(m_store->query_overlays(QStringLiteral("600000"), kStock)->first().first().toString().contains(
            QStringLiteral("rect")));
        QJsonObject other = line;
        other[QStringLiteral("id")] = QStringLiteral("o2");
        // True means only that the statement ran, not that a row was changed. A caller with a new
        // drawing has to use insert_overlays, as the next step does for o2.
        QVERIFY(m_store->update_overlays(QStringLiteral("600000"), kStock, other)); // no such row: no change
        QCOMPARE(m_store->query_overlays(QStringLiteral("600000"), kStock)->size(), 1);
        QVERIFY(m_store->insert_overlays(QStringLiteral("600000"), kStock, other));
        // A drawing under another code and market, there to show that the deletes below do not
        // reach it.
        QJsonObject elsewhere = line;
        elsewhere[QStringLiteral("id")] = QStringLiteral("o3");
        QVERIFY(m_store->insert_overlays(QStringLiteral("rb2410"), kFuture, elsewhere));

        // A second login with the same name finds its drawings untouched.
        QVERIFY(m_store->init_db(user));
        // These are o1 and o2, so calling init_db again must keep an existing drawings table as it
        // is.
        QCOMPARE(m_store->query_overlays(QStringLiteral("600000"), kStock)->size(), 2);
        // With an id one drawing goes and o2 stays; without an id every drawing of that code and
        // market goes, while o3 under rb2410 remains.
        QVERIFY(m_store->del_overlays(QStringLiteral("600000"), kStock, QStringLiteral("o1")));
        QCOMPARE(m_store->query_overlays(QStringLiteral("600000"), kStock)->size(), 1);
        QVERIFY(m_store->del_overlays(QStringLiteral("600000"), kStock));
        QCOMPARE(m_store->query_overlays(QStringLiteral("600000"), kStock)->size(), 0);
        QCOMPARE(m_store->query_overlays(QStringLiteral("rb2410"), kFuture)->size(), 1);
        // Checked last, after the name has passed through create, insert, update, query and
        // delete: the name with DROP TABLE in it must not have run as a statement.
        QVERIFY(table_names(*open_raw(m_env->data_dir())).contains(QStringLiteral("user")));
    }

    // The two readers differ on purpose: query_save_user opens the sealed password for the login
    // form, while query_current_user returns the row as stored, with the password still sealed.
    void remembered_password_is_stored_only_protected()
    {
        const QString password = QStringLiteral("pa55-密码-remember");
        m_store->init_db(QStringLiteral("alice"));
        QVERIFY(!m_store->query_save_user().has_value()); // nobody remembered yet
        // The second write for the same user replaces the first. One row is left at the end, and
        // it holds the later update time.
        for (const char *time : {"2024-05-01 09:00:00", "2024-05-02 09:00:00"})
            QVERIFY(m_store->insert_user({user_row(QStringLiteral("alice"), password, QString::fromLatin1(time))}));

        const std::optional<SavedUser> saved = m_store->query_save_user();
        QCOMPARE(saved->username, QStringLiteral("alice"));
        QCOMPARE(saved->password, password);
        const std::optional<StoreRecord> row = m_store->query_current_user();
        // One entry for each of the thirteen values in user_row, reachable by column name.
        QCOMPARE(row->size(), 13);
        QCOMPARE(row->columns.first(), QStringLiteral("id"));
        QCOMPARE(row->value(QStringLiteral("update_time")), QVariant(QStringLiteral("2024-05-02 09:00:00")));
        QVERIFY(platform::is_protected(row->value(QStringLiteral("password")).toString().toUtf8()));
        QCOMPARE(count_rows(*open_raw(m_env->data_dir()), QStringLiteral("user")), 1);

        // The search runs over hex on both sides, so the UTF-8 bytes of the password are found
        // wherever they lie. The -wal file is searched too, because SQLite can keep recent writes
        // there before they reach the main file.
        const QString needle = QString::fromLatin1(password.toUtf8().toHex());
        for (const QString &suffix : {QString(), QStringLiteral("-wal")})
            QVERIFY(!read_file(m_env->data_dir() + QStringLiteral("/config/data.db") + suffix).contains(needle));
    }

    void remembered_password_of_another_key_or_in_clear_text()
    {
        m_store->init_db(QStringLiteral("alice"));
        QVERIFY(m_store->insert_user(
            {user_row(QStringLiteral("alice"), QStringLiteral("old"), QStringLiteral("2024-05-01 09:00:00"))}));
        // Another OS user's key: the sealed value is refused, and never handed out as is.
        QVERIFY(QFile::remove(m_env->home() + QStringLiteral("/.config/vorn/secret.key")));
        // With the key file gone, protecting any value puts a different key in its place, so the
        // password sealed above can no longer be opened.
        QVERIFY(!platform::protect_secret("new key").isEmpty());
        // Only the password is lost. The user name is still returned, so the login can be offered
        // with an empty password.
        QCOMPARE(m_store->query_save_user()->password, QString());
        QCOMPARE(m_store->query_save_user()->username, QStringLiteral("alice"));

        // A row written before passwords were protected comes back unchanged...
        const QString old = QStringLiteral("typed-long-ago");
        // Written over the raw connection, because insert_user would seal the value and the clear
        // text case could not be set up.
        open_raw(m_env->data_dir())->exec("UPDATE user SET password = 'typed-long-ago'");
        QCOMPARE(m_store->query_save_user()->password, old);
        // ...and the next write of that user stores it protected.
        QVERIFY(m_store->insert_user({user_row(QStringLiteral("alice"), old, QStringLiteral("2024-05-03 09:00:00"))}));
        // The stored form is sealed again, and the last check shows that it opens under the new
        // key.
        QVERIFY(platform::is_protected(
            m_store->query_current_user()->value(QStringLiteral("password")).toString().toUtf8()));
        QCOMPARE(m_store->query_save_user()->password, old);
    }

    // A log line must help to find the failing statement without exposing the row, so it may show
    // the SQL text and the error but none of the bound values.
    void failed_user_write_never_logs_the_password()
    {
        LogCapture log;
        QVariantList row = user_row(QStringLiteral("alice"), QStringLiteral("hunter2-secret"), QStringLiteral("t"));
        // Fourteen values for a statement made for thirteen, which makes the write fail whatever
        // the values are.
        row.append(QStringLiteral("one too many"));
        QVERIFY(!m_store->insert_user({row}));
        QCOMPARE(log.lines().size(), 1);
        const QString line = log.lines().first();
        QVERIFY2(line.contains(QStringLiteral("INSERT OR REPLACE INTO user")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("批量插入数据失败: ")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("hunter2")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("alice")), qPrintable(line));
    }

    void current_user_read_failure_reaches_the_caller()
    {
        m_store->init_db(QStringLiteral("nobody"));
        // Having no such user is a successful read: the optional holds a value, and the record
        // inside is empty.
        QCOMPARE(m_store->query_current_user()->empty(), true);
        m_store->stop_db();
        LogCapture log;
        QString error;
        // A closed store gives no value at all, so callers can tell a failed read from an unknown
        // user. The reason arrives through the error argument and nothing is logged, which leaves
        // the reporting to the caller.
        QVERIFY(!m_store->query_current_user(&error).has_value());
        QVERIFY(!error.isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    // The line column holds a piece of the expected log line; empty means that nothing may be
    // logged.
    void precision_lookup_data()
    {
        QTest::addColumn<QString>("market");
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<qint64>>("digits");
        QTest::addColumn<QString>("line");
        QTest::newRow("foreign") << QStringLiteral("foreign") << QStringLiteral("EURUSD") << std::optional<qint64>(5)
                                 << QString();
        // The list holds this precision as the text " 2 " with blanks around it, and it still has
        // to be read as 2.
        QTest::newRow("precision as text") << QStringLiteral("foreign") << QStringLiteral("XAU")
                                           << std::optional<qint64>(2) << QString();
        QTest::newRow("code not listed") << QStringLiteral("foreign") << QStringLiteral("NOPE")
                                         << std::optional<qint64>() << QStringLiteral("查询数据失败: ");
        // The market name is a known one, but the test creates no index_codes table.
        QTest::newRow("no code table yet") << QStringLiteral("index") << QStringLiteral("HSI")
                                           << std::optional<qint64>() << QStringLiteral("no such table");
        QTest::newRow("unknown market") << QStringLiteral("bogus") << QStringLiteral("EURUSD")
                                        << std::optional<qint64>() << QStringLiteral("unknown market");
        // The market is checked against the known names before it becomes part of a table name, so
        // this text is refused like any other unknown market and no SQL is built from it.
        QTest::newRow("hostile market") << QStringLiteral("foreign_codes\" WHERE 1; --") << QStringLiteral("EURUSD")
                                        << std::optional<qint64>() << QStringLiteral("unknown market");
    }

    void precision_lookup()
    {
        QFETCH(QString, market);
        QFETCH(QString, code);
        QFETCH(std::optional<qint64>, digits);
        QFETCH(QString, line);
        DataFrame foreign({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
        foreign.append_row({QStringLiteral("EURUSD"), QStringLiteral("欧元美元"), qlonglong(5), QStringLiteral("Forex")});
        foreign.append_row({QStringLiteral("XAU"), QStringLiteral("黄金"), QStringLiteral(" 2 "), QVariant()});
        // The list has to be written before the capture starts, so that only lines from the
        // look-up are counted.
        QVERIFY(m_store->df_to_sql(foreign, QStringLiteral("foreign_codes")));

        LogCapture log;
        QCOMPARE(m_store->query_digits(market, code), digits);
        QCOMPARE(log.lines().size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QVERIFY2(log.lines().first().contains(line), qPrintable(log.lines().first()));
    }

    // Why there are no digits: a delisted code is told from a list that is missing, empty
    // or unreadable, and only real failures write a line.
    void digits_lookup_data()
    {
        using Status = DigitsLookup::Status;
        // The line column works as in precision_lookup_data. The status travels as an int, so the
        // test casts the result before comparing.
        QTest::addColumn<QString>("market");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<qint64>>("digits");
        QTest::addColumn<QString>("line");
        QTest::newRow("listed") << "foreign" << "EURUSD" << int(Status::Found) << std::optional<qint64>(5) << QString();
        // Zero is a real precision. Code that tests the number itself instead of the status would
        // take it for missing.
        QTest::newRow("digits 0") << "foreign" << "ZERO" << int(Status::Found) << std::optional<qint64>(0) << QString();
        // An unlisted code is a normal answer here and stays silent, whereas query_digits logs a
        // line for the same code.
        QTest::newRow("not listed") << "foreign" << "NOPE" << int(Status::NotListed) << std::optional<qint64>() << QString();
        QTest::newRow("no code table yet") << "index" << "HSI" << int(Status::NoCodes) << std::optional<qint64>() << QString();
        // A table without rows gives the same status as no table, so a code is called unlisted
        // only when there is a list to miss it from.
        QTest::newRow("empty code table") << "stock" << "600000" << int(Status::NoCodes) << std::optional<qint64>() << QString();
        // The status is the same as for a missing table, but this one is logged, since no list
        // could ever exist for such a market.
        QTest::newRow("unknown market") << "bogus" << "EURUSD" << int(Status::NoCodes) << std::optional<qint64>()
                                        << QStringLiteral("unknown market");
        // The code is listed but its precision cannot be read as a number; the log line quotes the
        // stored text.
        QTest::newRow("digits not a number") << "foreign" << "BAD" << int(Status::Unreadable) << std::optional<qint64>()
                                             << QString("BAD_DIGITS");
        QTest::newRow("table without digits") << "future" << "rb888" << int(Status::Unreadable)
                                              << std::optional<qint64>() << QStringLiteral("no such column");
    }
    void digits_lookup()
    {
        QFETCH(QString, market);
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(std::optional<qint64>, digits);
        QFETCH(QString, line);
        DataFrame foreign({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
        foreign.append_row({QStringLiteral("EURUSD"), QStringLiteral("欧元美元"), qlonglong(5), QStringLiteral("Forex")});
        foreign.append_row({QStringLiteral("ZERO"), QStringLiteral("零"), qlonglong(0), QStringLiteral("Forex")});
        foreign.append_row({QStringLiteral("BAD"), QStringLiteral("坏"), QStringLiteral("BAD_DIGITS"), QStringLiteral("Forex")});
        QVERIFY(m_store->df_to_sql(foreign, QStringLiteral("foreign_codes")));
        // This list has the code but lacks the precision column, so the query itself fails. No
        // index_codes is written at all, which the row for a missing table relies on.
        DataFrame future({QStringLiteral("代码"), QStringLiteral("品种")});
        future.append_row({QStringLiteral("rb888"), QStringLiteral("螺纹")});
        QVERIFY(m_store->df_to_sql(future, QStringLiteral("future_codes")));
        // Created directly in the file with its columns and no rows, for the empty table case.
        storetest::open_raw(m_env->data_dir())->exec("CREATE TABLE stock_codes (代码 TEXT, 精度 INTEGER)");

        LogCapture log;
        const DigitsLookup got = m_store->look_up_digits(market, code);
        QCOMPARE(int(got.status), status);
        QCOMPARE(got.digits, digits);
        QCOMPARE(log.lines().size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QVERIFY2(log.lines().first().contains(line), qPrintable(log.lines().first()));
    }

    // A closed database must come back as Unreadable and be logged. Reporting NoCodes would make
    // it look like a list that has not been filled yet.
    void digits_lookup_on_a_closed_store()
    {
        m_store->stop_db();
        LogCapture log;
        QCOMPARE(int(m_store->look_up_digits(QStringLiteral("foreign"), QStringLiteral("EURUSD")).status),
                 int(DigitsLookup::Status::Unreadable));
        QCOMPARE(log.lines().size(), 1);
    }

    void exchange_lookup_and_quote_lists()
    {
        // One row for each case: an exchange that matches, a NULL exchange, and an exchange that
        // the board query must leave out.
        DataFrame index({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
        index.append_row({QStringLiteral("HSI"), QStringLiteral("恒生指数"), qlonglong(2), QStringLiteral("全球指数")});
        index.append_row({QStringLiteral("SPX"), QStringLiteral("标普500"), qlonglong(2), QVariant()});
        index.append_row({QStringLiteral("000001"), QStringLiteral("上证指数"), qlonglong(2), QStringLiteral("SSE")});
        QVERIFY(m_store->df_to_sql(index, QStringLiteral("index_codes")));

        LogCapture log;
        QCOMPARE(m_store->query_exchange(QStringLiteral("index"), QStringLiteral("HSI")),
                 std::optional<QString>(QStringLiteral("全球指数")));
        QVERIFY(!m_store->query_exchange(QStringLiteral("index"), QStringLiteral("SPX")).has_value());
        QVERIFY(log.lines().isEmpty()); // a NULL exchange is no failure

        const std::optional<DataFrame> board = m_store->query_quotes(QStringLiteral("index"), QStringLiteral("全球指数"));
        // The frame has four columns in the table, but the board gets only code and name.
        QCOMPARE(board->columns(), (QStringList{QStringLiteral("代码"), QStringLiteral("品种")}));
        QCOMPARE(codes_of(board), QStringList{QStringLiteral("HSI")});
        // There is no stock_codes table, so the read fails: no frame is returned and one line is
        // logged. A caller has to check the optional before using the board.
        QVERIFY(!m_store->query_quotes(kStock, QStringLiteral("SSE")).has_value());
        QCOMPARE(log.lines_with(QStringLiteral("读取df失败: ")).size(), 1);
    }

    void futures_board_data()
    {
        QTest::addColumn<std::optional<QString>>("exchange");
        QTest::addColumn<std::optional<QString>>("product");
        QTest::addColumn<int>("cont");
        QTest::addColumn<int>("night");
        QTest::addColumn<int>("master");
        QTest::addColumn<QStringList>("codes");
        const std::optional<QString> none;
        // The expected codes follow from the four rows in futures_board. With master 1 only rb888
        // is left, the one row whose 期数 is 0.
        QTest::newRow("主连") << none << none << 0 << 0 << 1 << QStringList{QStringLiteral("rb888")};
        // With cont 1 the rows with 主力 1 and a 期数 other than 0 are left: rb888 drops out for its
        // 期数 0 and cu2411 for its 主力 0.
        QTest::newRow("主力") << none << none << 1 << 0 << 0
                            << QStringList{QStringLiteral("rb2410"), QStringLiteral("m2409")};
        // The night flag narrows the previous result further: m2409 has 夜盘 0, so only rb2410
        // remains.
        QTest::newRow("夜盘") << none << none << 1 << 1 << 0 << QStringList{QStringLiteral("rb2410")};
        // Only the value 1 switches a flag on. Here cont is 2, and the result is that of master
        // alone.
        QTest::newRow("flag 2 is ignored") << none << none << 2 << 0 << 1 << QStringList{QStringLiteral("rb888")};
        // With the flags at 0 no condition is set on those columns, so cu2411 is included although
        // its 主力 is 0.
        QTest::newRow("exchange") << std::optional<QString>(QStringLiteral("SHFE")) << none << 0 << 0 << 0
                                  << QStringList{QStringLiteral("rb888"), QStringLiteral("rb2410"),
                                                 QStringLiteral("cu2411")};
        QTest::newRow("exchange and product")
            << std::optional<QString>(QStringLiteral("SHFE")) << std::optional<QString>(QStringLiteral("rb")) << 0
            << 0 << 0 << QStringList{QStringLiteral("rb888"), QStringLiteral("rb2410")};
        QTest::newRow("no condition") << none << none << 0 << 0 << 0
                                      << QStringList{QStringLiteral("rb888"), QStringLiteral("rb2410"),
                                                     QStringLiteral("cu2411"), QStringLiteral("m2409")};
    }

    void futures_board()
    {
        QFETCH(std::optional<QString>, exchange);
        QFETCH(std::optional<QString>, product);
        QFETCH(int, cont);
        QFETCH(int, night);
        QFETCH(int, master);
        QFETCH(QStringList, codes);
        // The rows differ just enough for each filter to drop at least one of them, and their
        // order here is the order expected on the board.
        DataFrame future({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("交易所"),
                          QStringLiteral("产品ID"), QStringLiteral("主力"), QStringLiteral("期数"),
                          QStringLiteral("夜盘"), QStringLiteral("精度")});
        future.append_row({QStringLiteral("rb888"), QStringLiteral("螺纹主连"), QStringLiteral("SHFE"),
                           QStringLiteral("rb"), qlonglong(1), qlonglong(0), qlonglong(1), qlonglong(0)});
        future.append_row({QStringLiteral("rb2410"), QStringLiteral("螺纹2410"), QStringLiteral("SHFE"),
                           QStringLiteral("rb"), qlonglong(1), qlonglong(2410), qlonglong(1), qlonglong(0)});
        future.append_row({QStringLiteral("cu2411"), QStringLiteral("沪铜2411"), QStringLiteral("SHFE"),
                           QStringLiteral("cu"), qlonglong(0), qlonglong(2411), qlonglong(0), qlonglong(0)});
        future.append_row({QStringLiteral("m2409"), QStringLiteral("豆粕2409"), QStringLiteral("DCE"),
                           QStringLiteral("m"), qlonglong(1), qlonglong(2409), qlonglong(0), qlonglong(0)});
        QVERIFY(m_store->df_to_sql(future, QStringLiteral("future_codes")));

        const std::optional<DataFrame> board =
            m_store->query_future_quotes(kFuture, exchange, product, cont, night, master);
        // Unlike query_quotes, the futures board also returns the 主力 column.
        QCOMPARE(board->columns(), (QStringList{QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("主力")}));
        QCOMPARE(codes_of(board), codes);
    }

    void code_tables_existence_and_guarded_names()
    {
        const QString missing = QStringLiteral("码表更新失败，请检查网络和写入权限");
        // The outcome is text inside the optional, either "ok" or the message for the user, so
        // having a value does not yet mean that the tables exist.
        QCOMPARE(m_store->tables_exist(), std::optional<QString>(missing));
        // A single column is enough, because the check goes by the presence of the tables and not
        // by their columns.
        DataFrame list({QStringLiteral("代码")}, {{QStringLiteral("X")}});
        for (const QString &market : {QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign")})
            QVERIFY(m_store->df_to_sql(list, market + QStringLiteral("_codes")));
        // Three of the four lists still count as missing; index_codes completes the set.
        QCOMPARE(m_store->tables_exist(), std::optional<QString>(missing));
        QVERIFY(m_store->df_to_sql(list, QStringLiteral("index_codes")));
        QCOMPARE(m_store->tables_exist(), std::optional<QString>(QStringLiteral("ok")));

        // Only the four code-list tables can be replaced.
        LogCapture log;
        // df_to_sql replaces a whole table, so a wrong name here would wipe user data. Each
        // refused name returns false and logs one line, and the user table is still there
        // afterwards.
        QVERIFY(!m_store->df_to_sql(list, QStringLiteral("user")));
        QVERIFY(!m_store->df_to_sql(list, QStringLiteral("select_code")));
        QCOMPARE(log.lines_with(QStringLiteral("将DataFrame写入数据库失败，错误信息：")).size(), 2);
        QVERIFY(table_names(*open_raw(m_env->data_dir())).contains(QStringLiteral("user")));
    }

private:
    // The store is declared after the environment, so it is also destroyed before it if cleanup
    // has not run.
    std::unique_ptr<testsupport::TestEnv> m_env;
    std::unique_ptr<DBMain> m_store;
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestDBMain)
#include "tst_db_main.moc"
