// The store's opening and its generic operations, against a real file in a temporary
// data folder.

#include <thread>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTime>

#include "store/data_converter.h"
#include "store/db_main.h"
#include "store_fixture.h"
#include "support/test_env.h"

// Runs DBMain and its DataConverter against a real SQLite file that is set up anew for each test.
// Writes go through the store, and many results are then read through open_raw(), a separate
// connection that sees only what has been committed. Failures are checked both by the returned
// value and by the lines that LogCapture collects. Some tests replace m_store in mid-test to look
// at the file as a later run would. The metatype declarations allow frames and optional integers
// as columns of the data-driven tests.
Q_DECLARE_METATYPE(DataFrame)
Q_DECLARE_METATYPE(std::optional<qint64>)

using storetest::count_rows;
using storetest::LogCapture;
using storetest::open_raw;
using storetest::table_names;

namespace {

// Thirteen values, as many as the user table has columns in the schema test. The second one,
// "alice", is what query_save_user() has to return as the username.
const QList<QVariantList> kUserRow{{QVariant(), QStringLiteral("alice"), QStringLiteral("secret"),
                                    QStringLiteral("Alice"), QStringLiteral("普通角色"), QString(), QString(),
                                    QString(), QString(), QString(), QString(), QString(),
                                    QStringLiteral("2024-05-01 09:30:00")}};

// Builds rows whose content follows from their index: row 2 is C2, 品种2 and precision 2, and row 7
// has precision 7 % 6 = 1. Another prefix makes a new list distinguishable from an old one, and
// zero rows gives a frame that has columns only.
DataFrame code_list(int rows, const QString &prefix = QStringLiteral("C"))
{
    DataFrame df({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度")});
    for (int i = 0; i < rows; ++i)
        df.append_row({prefix + QString::number(i), QStringLiteral("品种%1").arg(i), qlonglong(i % 6)});
    return df;
}

// Returns one "name TYPE" string per column, in table order, so a test can compare a whole schema
// at once. The table name is pasted between single quotes and must not contain one itself. For an
// unknown table SQLite returns no rows, and the list is empty.
QStringList column_types(SQLite::Database &db, const QString &table)
{
    SQLite::Statement q(db, ("SELECT name, type FROM pragma_table_info('" + table + "')").toStdString());
    QStringList types;
    while (q.executeStep())
        types.append(QString::fromUtf8(q.getColumn(0).getText()) + QLatin1Char(' ')
                     + QString::fromUtf8(q.getColumn(1).getText()));
    return types;
}

} // namespace

class TestDataConverter : public QObject
{
    Q_OBJECT

private slots:
    // The environment comes first because the store opens its file inside the environment's data
    // folder.
    void init()
    {
        m_env = std::make_unique<testsupport::TestEnv>();
        m_store = std::make_unique<DBMain>(m_env->data_dir());
    }
    void cleanup()
    {
        // The reverse of init(): the store lets go of its file before the environment that
        // provides the folder goes away.
        m_store.reset();
        m_env.reset();
    }

    void opening_creates_the_schema_for_the_owner_only()
    {
        QVERIFY(m_store->db().is_open());
        const QString folder = m_env->data_dir() + QStringLiteral("/config");
        // The masks below strip the permitted bits, so whatever remains is access for somebody
        // else. A folder with mode 0700 leaves nothing, while 0750 would leave ReadGroup and
        // ExeGroup. The folder check also permits the execute bits, which the owner needs to enter
        // it.
        const auto owner_only = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(folder) & ~(owner_only | QFile::ExeOwner | QFile::ExeUser), QFile::Permissions());
        QCOMPARE(QFile::permissions(folder + QStringLiteral("/data.db")) & ~owner_only, QFile::Permissions());

        const auto raw = open_raw(m_env->data_dir());
        QCOMPARE(table_names(*raw), (QStringList{QStringLiteral("select_code"), QStringLiteral("user")}));
        QCOMPARE(column_types(*raw, QStringLiteral("user")).size(), 13);
        QCOMPARE(column_types(*raw, QStringLiteral("select_code")),
                 (QStringList{QStringLiteral("id INTEGER"), QStringLiteral("username TEXT"),
                              QStringLiteral("code TEXT"), QStringLiteral("name TEXT"), QStringLiteral("market TEXT"),
                              QStringLiteral("exchange TEXT")}));
        // WAL mode is recorded in the database file itself, which is why a second connection can
        // report what the store has set.
        SQLite::Statement mode(*raw, "PRAGMA journal_mode");
        QVERIFY(mode.executeStep());
        QCOMPARE(QString::fromUtf8(mode.getColumn(0).getText()), QStringLiteral("wal"));
    }

    void reopening_keeps_every_row()
    {
        QVERIFY(m_store->insert_user(kUserRow));
        // Assignment alone would construct the new store before destroying the old one. Resetting
        // first makes sure that the row is read back after a real close.
        m_store.reset();
        m_store = std::make_unique<DBMain>(m_env->data_dir());
        QCOMPARE(m_store->query_save_user()->username, QStringLiteral("alice"));
    }

    // Threads that use the store right after it is made, before the opener thread has
    // had its turn, wait for the opening instead of failing: the remembered user is
    // never missed and no write is lost.
    void operations_right_after_construction_wait_for_the_opening()
    {
        QVERIFY(m_store->insert_user(kUserRow));
        m_store.reset();

        LogCapture log;
        m_store = std::make_unique<DBMain>(m_env->data_dir());
        constexpr int threads = 8;
        std::vector<std::thread> workers;
        // Sized before the threads start and not resized while they run, so each worker writes
        // only to its own element and nothing is reallocated under it.
        std::vector<QString> remembered(threads);
        // One byte per thread: std::vector<bool> packs them into shared words, so eight
        // threads writing it would race.
        std::vector<char> written(threads, 0);
        for (int t = 0; t < threads; ++t) {
            // The workers start with no wait after the constructor, so their first calls can meet
            // an opening still in progress. Each one reads the remembered user and then inserts a
            // row with its own number as the code.
            workers.emplace_back([&, t] {
                const std::optional<SavedUser> user = m_store->query_save_user();
                remembered[t] = user ? user->username : QString();
                written[t] = m_store->insert_select({{QVariant(), QStringLiteral("bob"), QString::number(t),
                                                      QStringLiteral("n"), QStringLiteral("stock"),
                                                      QStringLiteral("SSE")}});
            });
        }
        // All threads are joined before the first check. A failing QCOMPARE returns from the test,
        // and destroying a std::thread that is still joinable would terminate the program.
        for (std::thread &w : workers)
            w.join();
        for (int t = 0; t < threads; ++t) {
            QCOMPARE(remembered[t], QStringLiteral("alice"));
            QVERIFY(written[t]);
        }
        // The count comes from a separate connection, so it proves that all eight rows were
        // committed and not merely reported as written.
        QCOMPARE(count_rows(*open_raw(m_env->data_dir()), QStringLiteral("select_code")), threads);
        QVERIFY(log.lines().isEmpty());
    }

    // The constructor is expected to return normally even though the file cannot be opened. The
    // failure shows in is_open(), in one log line for the opening and in one more for the query,
    // while tables_exist() hands its reason to the caller's string.
    void failed_opening_is_logged_and_every_operation_fails()
    {
        m_store.reset();
        const QString data = m_env->root() + QStringLiteral("/blocked");
        QDir().mkpath(data);
        QFile blocker(data + QStringLiteral("/config")); // a file where the folder belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        LogCapture log;
        m_store = std::make_unique<DBMain>(data);
        QVERIFY(!m_store->db().is_open());
        QCOMPARE(log.lines_with(QStringLiteral("启动数据库失败: ")).size(), 1);
        QVERIFY(!m_store->query_select().has_value());
        QCOMPARE(log.lines_with(QStringLiteral("查询数据失败: ")).size(), 1);
        QString error;
        QVERIFY(!m_store->tables_exist(&error).has_value());
        QVERIFY(!error.isEmpty());
        m_store->stop_db(); // nothing to close
    }

    // Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, and text counts when it is a
    // whole number with blanks around it. A value that is not a number gives no result and one log
    // line, and a missing row gives a different line. An empty "line" means that nothing may be
    // logged.
    void select_one_int_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("has_row");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::addColumn<QString>("line");
        const QString not_number = QStringLiteral("查询结果不是数字，请检查数据库:");
        QTest::newRow("integer") << QVariant(qlonglong(3)) << true << std::optional<qint64>(3) << QString();
        QTest::newRow("real 2.0") << QVariant(2.0) << true << std::optional<qint64>(2) << QString();
        QTest::newRow("real 2.9") << QVariant(2.9) << true << std::optional<qint64>(2) << QString();
        QTest::newRow("real -2.9") << QVariant(-2.9) << true << std::optional<qint64>(-2) << QString();
        QTest::newRow("padded text") << QVariant(QStringLiteral(" 12 ")) << true << std::optional<qint64>(12)
                                     << QString();
        QTest::newRow("fraction text") << QVariant(QStringLiteral("2.5")) << true << std::optional<qint64>()
                                       << not_number;
        QTest::newRow("empty text") << QVariant(QString(QStringLiteral(""))) << true << std::optional<qint64>()
                                    << not_number;
        QTest::newRow("NULL") << QVariant() << true << std::optional<qint64>() << not_number;
        QTest::newRow("no row") << QVariant() << false << std::optional<qint64>()
                                << QStringLiteral("查询数据失败: ");
    }

    void select_one_int()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, has_row);
        QFETCH(std::optional<qint64>, expected);
        QFETCH(QString, line);
        DataConverter &db = m_store->db();
        // The column has no declared type, so SQLite keeps each value in the form in which it was
        // bound. With an INTEGER column, the real 2.0 would be turned into an integer on insertion
        // and that case would test nothing.
        QVERIFY(db.insert_one(QStringLiteral("CREATE TABLE t (v)"), {}));
        if (has_row)
            QVERIFY(db.insert_one(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {stored}));

        LogCapture log;
        QCOMPARE(db.select_one_int(QStringLiteral("SELECT v FROM t"), {}), expected);
        QCOMPARE(log.lines().size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QVERIFY2(log.lines().first().contains(line), qPrintable(log.lines().first()));
    }

    void reads_tell_no_rows_from_failure()
    {
        DataConverter &db = m_store->db();
        QVERIFY(db.insert_one(QStringLiteral("CREATE TABLE t (a, b)"), {}));
        LogCapture log;

        // An empty table is a successful read: select_all() returns an optional that holds an
        // empty list, and select_one_dict() an empty record. Neither may log anything.
        QCOMPARE(db.select_all(QStringLiteral("SELECT * FROM t"), {}), std::optional<StoreRows>(StoreRows{}));
        QCOMPARE(db.select_one_dict(QStringLiteral("SELECT * FROM t"), {})->empty(), true);
        QVERIFY(log.lines().isEmpty());

        // select_one() differs from the two calls above: with no row to return, it gives an empty
        // optional and writes a line.
        QVERIFY(!db.select_one(QStringLiteral("SELECT * FROM t"), {}).has_value());
        QCOMPARE(log.lines(), QStringList{QStringLiteral("NULL查询结果不是列表或元组，请检查数据库")});

        log.clear();
        // One row, a NULL and a 7, separates the two outcomes of select_one_str(): the NULL cell
        // gives no value and no log line, while the 7 comes back as an integer in spite of the
        // method's name.
        QVERIFY(db.insert_one(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {QVariant(), qlonglong(7)}));
        QVERIFY(!db.select_one_str(QStringLiteral("SELECT a FROM t"), {}).has_value());
        QCOMPARE(db.select_one_str(QStringLiteral("SELECT b FROM t"), {}), std::optional<QVariant>(qlonglong(7)));
        // The query names b before a, the reverse of the table, to show that the record follows
        // the order of the query.
        const std::optional<StoreRecord> record = db.select_one_dict(QStringLiteral("SELECT b, a FROM t"), {});
        QCOMPARE(record->columns, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(record->value(QStringLiteral("b")), QVariant(qlonglong(7)));
        QVERIFY(log.lines().isEmpty());

        // The logged line carries the statement, its bound values as a tuple and SQLite's own
        // message, in that order.
        QVERIFY(!db.select_all(QStringLiteral("SELECT * FROM missing WHERE a = ?"), {QStringLiteral("x")}));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("SELECT * FROM missing WHERE a = ?, ('x')查询数据失败: "
                                                         "no such table: missing")});
    }

    void insert_many_keeps_all_rows_or_none()
    {
        DataConverter &db = m_store->db();
        QVERIFY(db.insert_one(QStringLiteral("CREATE TABLE t (v UNIQUE)"), {}));
        LogCapture log;
        // An empty batch counts as a success and leaves no log line.
        QVERIFY(db.insert_many(QStringLiteral("INSERT INTO t VALUES (?)"), {}));
        QVERIFY(log.lines().isEmpty());

        // The first "a" is accepted and the second one violates UNIQUE, so the failure comes when
        // part of the batch has already been inserted.
        QVERIFY(!db.insert_many(QStringLiteral("INSERT INTO t VALUES (?)"),
                                {{QStringLiteral("a")}, {QStringLiteral("a")}}, false));
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral("INSERT INTO t VALUES (?), 批量插入数据失败: UNIQUE constraint failed: t.v")});
        // A transaction left open would also show 0 here, because this connection sees committed
        // rows only. The insert of "b" below settles it: the count is then 1 if the batch was
        // rolled back, and would be 2 if the first "a" had still been pending.
        QCOMPARE(count_rows(*open_raw(m_env->data_dir()), QStringLiteral("t")), 0);
        // The store is usable afterwards, and the failed rows are not committed later.
        QVERIFY(db.insert_one(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("b")}));
        QCOMPARE(count_rows(*open_raw(m_env->data_dir()), QStringLiteral("t")), 1);
    }

    void closed_store_fails_each_operation_once()
    {
        m_store->stop_db();
        m_store->stop_db(); // a second closing does nothing
        LogCapture log;
        QVERIFY(!m_store->db().select_all(QStringLiteral("SELECT * FROM user"), {}));
        QVERIFY(!m_store->db().insert_one(QStringLiteral("DELETE FROM user"), {}));
        QCOMPARE(log.lines().size(), 2);
        QString error;
        // With an error pointer the reason goes to the caller instead of the log. Both calls use
        // the same string, so the comparison below sees the text of whichever call wrote to it
        // last.
        QVERIFY(!m_store->db().select_one_dict(QStringLiteral("SELECT * FROM user"), {}, &error));
        QVERIFY(!m_store->db().check_tables_existence(&error));
        QCOMPARE(error, QStringLiteral("the store is not open"));
        QCOMPARE(log.lines().size(), 2); // the passing operations write nothing
    }

    // Each column's type is derived from its cells, and missing cells have no say: "stamp" stays
    // TIMESTAMP although its second cell is null. Integers together with reals give REAL, a number
    // together with text gives TEXT, and a column without any value falls back to TEXT.
    void df_to_sql_types_columns_by_their_values()
    {
        DataFrame df({QStringLiteral("text"), QStringLiteral("whole"), QStringLiteral("real"), QStringLiteral("flag"),
                      QStringLiteral("stamp"), QStringLiteral("day"), QStringLiteral("clock"), QStringLiteral("mixed"),
                      QStringLiteral("numbers"), QStringLiteral("empty")});
        df.append_row({QStringLiteral("a"), qlonglong(1), 1.5, true, QDateTime(QDate(2024, 5, 1), QTime(9, 30)),
                       QDate(2024, 5, 1), QTime(9, 30), qlonglong(1), qlonglong(1), QVariant()});
        df.append_row({QVariant(), qlonglong(2), missing_number(), false, QVariant(), QVariant(), QVariant(),
                       QStringLiteral("x"), 2.5, QVariant()});
        QVERIFY(m_store->df_to_sql(df, QStringLiteral("index_codes")));

        const auto raw = open_raw(m_env->data_dir());
        QCOMPARE(column_types(*raw, QStringLiteral("index_codes")),
                 (QStringList{QStringLiteral("text TEXT"), QStringLiteral("whole INTEGER"), QStringLiteral("real REAL"),
                              QStringLiteral("flag INTEGER"), QStringLiteral("stamp TIMESTAMP"),
                              QStringLiteral("day DATE"), QStringLiteral("clock TIME"), QStringLiteral("mixed TEXT"),
                              QStringLiteral("numbers REAL"), QStringLiteral("empty TEXT")}));
        const std::optional<DataFrame> back = m_store->sql_to_df(QStringLiteral("index_codes"));
        // Values return in SQLite's storage forms, not in their original Qt types: true becomes 1,
        // the integer in the REAL column becomes 1.0, and dates and times become ISO text.
        QCOMPARE(back->row(0), (QVariantList{QStringLiteral("a"), qlonglong(1), 1.5, qlonglong(1),
                                             QStringLiteral("2024-05-01 09:30:00"), QStringLiteral("2024-05-01"),
                                             QStringLiteral("09:30:00"), qlonglong(1), 1.0, QVariant()}));
        QVERIFY(is_gap_cell(back->at(1, 2))); // a missing number is stored as NULL
    }

    // Column names come from the server: each is written as a quoted identifier, so
    // none of them can break or extend the statement.
    void df_to_sql_writes_batches_under_any_column_name()
    {
        const QStringList columns{QStringLiteral("代码"), QStringLiteral("a\"b"),
                                  QStringLiteral("x); DROP TABLE user; --"), QStringLiteral("1st"),
                                  QStringLiteral("with space")};
        DataFrame df(columns);
        for (int i = 0; i < 2500; ++i)
            df.append_row({QString::number(i), qlonglong(i), QStringLiteral("t"), 1.0, QStringLiteral("s")});
        QList<int> batches;
        // The hook runs before each batch with its index, and returning true lets the write go on.
        // It refers to a local list, so it must not be called once this test has returned.
        m_store->db().set_before_batch_hook([&](int batch) {
            batches.append(batch);
            return true;
        });
        QVERIFY(m_store->df_to_sql(df, QStringLiteral("stock_codes")));
        // Batches are numbered from 0. Three of them for 2500 rows fits equal batches of 834 to
        // 1249 rows with a shorter last one.
        QCOMPARE(batches, (QList<int>{0, 1, 2}));

        const std::optional<DataFrame> back = m_store->sql_to_df(QStringLiteral("stock_codes"));
        QCOMPARE(back->columns(), columns);
        QCOMPARE(back->row_count(), 2500);
        // The last row belongs to the final batch, so this also shows that the remainder is
        // written and that the order is kept.
        QCOMPARE(back->at(2499, 1), QVariant(qlonglong(2499)));
        // The user table is still there, so the DROP TABLE inside a column name was stored as a
        // name and not executed.
        QVERIFY(table_names(*open_raw(m_env->data_dir())).contains(QStringLiteral("user")));
    }

    // The first three frames are unfit to be stored, and their failing batch of -1 matches no
    // batch index. The last two are valid but fail at index 1, after the first batch has passed
    // the hook. Their codes start with N, so they cannot be mistaken for the old list's C codes.
    void df_to_sql_keeps_the_old_list_whole_data()
    {
        QTest::addColumn<DataFrame>("frame");
        QTest::addColumn<int>("failing_batch"); // -1: none
        QTest::addColumn<bool>("close_instead");
        QTest::addColumn<QString>("line");
        QTest::newRow("no columns") << DataFrame() << -1 << false << QStringLiteral("the frame has no columns");
        QTest::newRow("no rows") << DataFrame(code_list(0).columns()) << -1 << false
                                 << QStringLiteral("the frame has no rows");
        QTest::newRow("duplicate column") << DataFrame({QStringLiteral("代码"), QStringLiteral("代码")},
                                                       {{QStringLiteral("a"), QStringLiteral("b")}})
                                          << -1 << false << QStringLiteral("duplicate column name");
        QTest::newRow("fails in the second batch") << code_list(2500, QStringLiteral("N")) << 1 << false
                                                   << QStringLiteral("the write was stopped");
        QTest::newRow("store closed mid-write") << code_list(2500, QStringLiteral("N")) << 1 << true
                                                << QStringLiteral("the store is not open");
    }

    void df_to_sql_keeps_the_old_list_whole()
    {
        QFETCH(DataFrame, frame);
        QFETCH(int, failing_batch);
        QFETCH(bool, close_instead);
        QFETCH(QString, line);
        // This three-row list is the state that each failing write below has to leave untouched.
        QVERIFY(m_store->df_to_sql(code_list(3), QStringLiteral("future_codes")));

        m_store->db().set_before_batch_hook([&](int batch) {
            if (batch != failing_batch)
                return true;
            if (close_instead)
                m_store->stop_db(); // as at exit while a download is still writing
            // Returning false makes the writer stop by itself. After closing the store the hook
            // returns true instead, so the writer goes on and has to discover that the store is no
            // longer open; the two cases therefore expect different messages.
            return close_instead;
        });
        LogCapture log;
        QVERIFY(!m_store->df_to_sql(frame, QStringLiteral("future_codes")));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("将DataFrame写入数据库失败，错误信息：")),
                 qPrintable(log.lines().first()));
        QVERIFY2(log.lines().first().contains(line), qPrintable(log.lines().first()));

        m_store = std::make_unique<DBMain>(m_env->data_dir()); // as the next run finds it
        const std::optional<DataFrame> old = m_store->sql_to_df(QStringLiteral("future_codes"));
        QCOMPARE(old->row_count(), 3);
        QCOMPARE(old->at(2, 0), QVariant(QStringLiteral("C2")));
        // Row 2 of code_list() holds C2 with precision 2 % 6 = 2, so the lookup by code still
        // answers from the old list as well.
        QCOMPARE(m_store->query_digits(QStringLiteral("future"), QStringLiteral("C2")), std::optional<qint64>(2));

        // The next download replaces the list and leaves no staging table behind.
        QVERIFY(m_store->df_to_sql(code_list(5), QStringLiteral("future_codes")));
        // Five rows and not eight: a successful write replaces the earlier three instead of adding
        // to them.
        QCOMPARE(m_store->sql_to_df(QStringLiteral("future_codes"))->row_count(), 5);
        QVERIFY(table_names(*open_raw(m_env->data_dir())).filter(QStringLiteral("staging")).isEmpty());
    }

private:
    // Declared before m_store and therefore destroyed after it, which matches the order in
    // cleanup().
    std::unique_ptr<testsupport::TestEnv> m_env;
    std::unique_ptr<DBMain> m_store;
};

// Provides a main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDataConverter)
#include "tst_data_converter.moc"
