/*
 * Opens one SQLite connection and runs the caller's SQL on it, turning results into variants,
 * rows, records or frames. The opener calls init_sql and then finish_opening; other operations
 * pass through lock_opened, which waits for that signal and takes the ticket lock, and then
 * through connection(), which throws when nothing is open. A statement is prepared, bound and
 * stepped inside a try block, so a thrown error ends as a log line or an error text plus an empty
 * result. Locals are declared lock first and statement second, so the statement is finalised
 * before the lock is released.
 */
#include "store/data_converter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/logger.h"
#include "store/store_log.h"
#include "store/value_conversion.h"

using store_values::bind_all;
using store_values::column_names;
using store_values::column_value;
using store_values::current_row;
using store_values::error_text;
using store_values::is_integer_type;
using store_values::is_real_type;
using store_values::printed_params;
using store_values::printed_rows;
using store_values::printed_value;
using store_values::utf8;
using store_values::whole_number_text;

namespace {

// How long SQLite itself retries when another connection holds the database file locked. It is
// separate from opening_wait, which covers only the wait for this process's own opening.
constexpr int kBusyTimeoutMs = 5000;

// Used by the opening steps: the exception leaves init_sql before m_conn is set, so the store then
// counts as not open.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// The line is the SQL, a comma, the printed parameters, the message and the error, in that order.
// With empty parameters "SELECT 1" gives "SELECT 1, 查询数据失败: " and then the error.
void write_failure_line(DataConverter::Failure kind, const QString &query_sql, const QString &printed,
                        const QString &error)
{
    QString message;
    switch (kind) {
    case DataConverter::Failure::Insert:
        message = QStringLiteral("插入数据失败: ");
        break;
    case DataConverter::Failure::InsertMany:
        message = QStringLiteral("批量插入数据失败: ");
        break;
    case DataConverter::Failure::Select:
        message = QStringLiteral("查询数据失败: ");
        break;
    case DataConverter::Failure::ReadDf:
        message = QStringLiteral("读取df失败: ");
        break;
    // A frame replacement has no single statement to show, so this case writes its own line and
    // returns before the common form below.
    case DataConverter::Failure::DfToSql:
        logger::error(lcStore, QStringLiteral("将DataFrame写入数据库失败，错误信息：") + error);
        return;
    }
    // Without log_params the parameters are left out and the rest stays as it is.
    logger::error(lcStore, query_sql + QStringLiteral(", ") + printed + message + error);
}

} // namespace

// When a result has two columns of the same name, indexOf finds the first, so the later one can be
// reached only by position in values.
QVariant StoreRecord::value(const QString &column) const
{
    const qsizetype i = columns.indexOf(column);
    return i < 0 ? QVariant() : values.value(i);
}

QString quote_identifier(const QString &name)
{
    // The inner quotes must be doubled before the outer ones are added, or the outer pair would be
    // doubled too. The name a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

DataConverter::DataConverter(const QString &data_path)
    : m_db_name(data_path + QStringLiteral("/config/data.db"))
{
}

DataConverter::~DataConverter() = default;

// Each caller draws the next number and sleeps until it is served. With both counters at 0, the
// first thread draws 0 and passes at once; a second draws 1 and waits until unlock raises
// m_serving to 1. The lock is not recursive: a thread that asks again while holding it waits for a
// turn that only its own unlock could bring.
void StoreLock::lock()
{
    // m_mutex guards just the two counters and is free while the store is in use, so other threads
    // can queue up meanwhile.
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_next++;
    m_turn.wait(lock, [&] { return m_serving == ticket; });
}

void StoreLock::unlock()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_serving;
    }
    // Only one waiter holds the number now served, and notify_one could wake a different one,
    // which would go back to sleep and leave the queue standing. So all are woken and check their
    // own ticket.
    m_turn.notify_all();
}

// Must not be called by a thread that already holds the store lock, nor by the opening steps,
// which would wait for a signal that comes only after them.
std::unique_lock<StoreLock> DataConverter::lock_opened() const
{
    {
        std::unique_lock state(m_state_mutex);
        // The result of the wait is ignored on purpose of the flow: after a timeout the caller
        // goes on, and connection() throws if the store is still closed.
        m_opened.wait_for(state, opening_wait, [this] { return m_opening_finished; });
    }
    // Taken only after the wait and with m_state_mutex released. A waiter holding the store lock
    // would block init_sql, and since init_sql takes m_lock before m_state_mutex, holding them
    // here in the opposite order could deadlock.
    return std::unique_lock(m_lock);
}

// The reference is good only while the caller keeps the store lock, because close_connection
// destroys the object under that same lock.
SQLite::Database &DataConverter::connection() const
{
    if (!m_conn)
        throw std::runtime_error("the store is not open");
    return *m_conn;
}

bool DataConverter::is_open() const
{
    const auto lock = lock_opened();
    return m_conn != nullptr;
}

void DataConverter::init_sql()
{
    // Locks m_lock directly, as lock_opened would wait for the very opening that runs here.
    const std::lock_guard lock(m_lock);
    {
        const std::lock_guard state(m_state_mutex);
        // This also holds after close_connection: once finish_opening has run, a further call
        // opens nothing.
        if (m_opening_finished)
            return; // the store is opened once per run
    }
    // Covers a repeated call made before finish_opening, when the flag is still false but the
    // connection already exists.
    if (m_conn)
        return;

    const QString folder = QFileInfo(m_db_name).absolutePath();
    // Permissions are set only on a folder made here; an existing folder keeps the mode it has.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("cannot create the folder ") + folder);
        // Remembered logins and watchlists are nobody else's business.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                          | QFile::WriteUser | QFile::ExeUser);
    }
    // Must come before the open: the flags below lack OPEN_CREATE, so SQLite would refuse a
    // missing file instead of making one.
    create_database_if_not_exists();

    auto conn = std::make_unique<SQLite::Database>(utf8(m_db_name), SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX,
                                                   kBusyTimeoutMs);
    conn->exec("PRAGMA journal_mode=WAL");
    // SQLite keeps the WAL mode in the file but this setting only per connection, so it has to be
    // set on each opening.
    conn->exec("PRAGMA synchronous=FULL");
    m_conn = std::move(conn);
    // Needs m_conn to be set already. It catches its own failures, so the store stays open even
    // when a table could not be made.
    create_table();
}

// Call it after init_sql, never before: with the flag set, init_sql returns without opening.
void DataConverter::finish_opening()
{
    {
        // The flag changes under the mutex so that a waiter cannot test it, miss the notification
        // and then sleep through the whole timeout.
        const std::lock_guard state(m_state_mutex);
        m_opening_finished = true;
    }
    m_opened.notify_all();
}

void DataConverter::create_database_if_not_exists()
{
    if (QFileInfo::exists(m_db_name))
        return;
    // An empty file is an empty database. Made here, mode 0600, so SQLite's own files
    // beside it (the WAL and its index) take the same owner-only mode.
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(m_db_name).constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // The file appeared between the check above and this call. O_EXCL leaves it untouched, and
        // it is used as it is.
        if (errno == EEXIST)
            return;
        fail(QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + m_db_name);
    }
    ::close(fd);
#else
    QFile file(m_db_name);
    // NewOnly fails on an existing file, so a database is never truncated here. The file is closed
    // when the object goes out of scope, before SQLite opens it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(file.errorString() + QStringLiteral(": ") + m_db_name);
#endif
}

// IF NOT EXISTS leaves an existing table as it is, so a column added to these texts does not reach
// databases that already have the table. A failure on the first table also skips the second.
void DataConverter::create_table()
{
    try {
        m_conn->exec("CREATE TABLE IF NOT EXISTS user ("
                     "id INTEGER PRIMARY KEY, "
                     "username TEXT UNIQUE, "
                     "password TEXT, "
                     "nickname TEXT, "
                     "rolename TEXT, "
                     "email TEXT, "
                     "phone TEXT, "
                     "agennumber TEXT, "
                     "avatar TEXT, "
                     "sex TEXT, "
                     "deptid TEXT, "
                     "deptname TEXT, "
                     "update_time TEXT)");
        // The constraint spans the five columns together, so one user may hold the same code in
        // two markets. SQLite treats NULLs as distinct, so rows with a NULL in one of these
        // columns are not held back as duplicates.
        m_conn->exec("CREATE TABLE IF NOT EXISTS select_code ("
                     "id INTEGER PRIMARY KEY, "
                     "username TEXT, "
                     "code TEXT, "
                     "name TEXT, "
                     "market TEXT, "
                     "exchange TEXT, "
                     "UNIQUE (username, code, name, market, exchange))");
    } catch (const std::exception &e) {
        logger::error(lcStore, QStringLiteral("创建数据库失败: ") + error_text(e));
    }
}

bool DataConverter::create_chart_table(const QString &table_name)
{
    try {
        const auto lock = lock_opened();
        // A name cannot be bound as a parameter, so it is put into the SQL text in quoted form.
        connection().exec(utf8(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quote_identifier(table_name)
                               + QStringLiteral(" (id TEXT PRIMARY KEY, code TEXT, market TEXT, data TEXT)")));
        return true;
    } catch (const std::exception &e) {
        logger::error(lcStore, QStringLiteral("创建数据库失败: ") + error_text(e));
        return false;
    }
}

void DataConverter::close_connection()
{
    // Waits its turn like any operation, so no statement is running when the connection goes.
    // Calling it on a closed store does nothing.
    const auto lock = lock_opened();
    m_conn.reset();
}

std::optional<StoreRow> DataConverter::is_instance(const std::optional<StoreRow> &result)
{
    if (result)
        return result;
    logger::error(lcStore, QStringLiteral("NULL查询结果不是列表或元组，请检查数据库"));
    return std::nullopt;
}

std::optional<qint64> DataConverter::is_int(const QVariant &value)
{
    const int type = value.typeId();
    QString error;
    // Gaps are sorted out before the type branches, so those branches see only real values.
    if (is_gap_cell(value)) {
        error = QStringLiteral("no value");
    } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const qulonglong n = value.toULongLong();
        // Unsigned values above 9223372036854775807 do not fit qint64 and would turn negative in
        // the cast, so they are rejected.
        if (n <= qulonglong(std::numeric_limits<qint64>::max()))
            return qint64(n);
        error = QStringLiteral("the number is too large");
    } else if (is_integer_type(type)) {
        return value.toLongLong();
    } else if (is_real_type(type)) {
        const double real = value.toDouble();
        // The bound lies just under 2^63 (about 9.223e18), which keeps the cast defined; NaN and
        // infinities fail the first test. For example, -3.7 gives -3.
        if (std::isfinite(real) && std::abs(real) < 9.2e18)
            return qint64(std::trunc(real));
        error = QStringLiteral("the number is not finite or too large");
    } else if (type == QMetaType::QString) {
        const QString text = value.toString();
        bool ok = false;
        // The pattern decides the form and toLongLong the range. ok stays false when the pattern
        // does not match, and also when the digits overflow, so both end in the same error text.
        const qint64 n = whole_number_text().match(text).hasMatch() ? text.trimmed().toLongLong(&ok) : 0;
        if (ok)
            return n;
        error = QStringLiteral("the text is not a whole number");
    } else {
        error = QStringLiteral("the value is not a number");
    }
    logger::error(lcStore, printed_value(value) + QStringLiteral("查询结果不是数字，请检查数据库:") + error);
    return std::nullopt;
}

// True means that the statement ran, not that a row changed: an INSERT OR IGNORE that skips a
// duplicate also gives true.
bool DataConverter::insert_one(const QString &query_sql, const QVariantList &params, bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        statement.exec();
        return true;
    } catch (const std::exception &e) {
        log_failure(Failure::Insert, query_sql, params, log_params, error_text(e));
        return false;
    }
}

bool DataConverter::insert_many(const QString &query_sql, const QList<QVariantList> &params, bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Database &db = connection();
        // Rolls back in its destructor unless commit was reached, so an exception on any row
        // undoes the rows before it.
        SQLite::Transaction transaction(db);
        // With no rows the SQL is not even prepared; an empty transaction commits and the call
        // gives true.
        if (!params.isEmpty()) {
            SQLite::Statement statement(db, utf8(query_sql));
            for (const QVariantList &row : params) {
                statement.reset();
                // SQLite's reset keeps the bound values, so they are cleared to stop one row's
                // values from carrying over into the next.
                statement.clearBindings();
                bind_all(statement, row);
                statement.exec();
            }
        }
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        write_failure_line(Failure::InsertMany, query_sql, log_params ? printed_rows(params) : QString(),
                           error_text(e));
        return false;
    }
}

// Two outer cases must be kept apart: a query without a row is thrown and logged as a failure,
// while a NULL in the first column is a successful result whose meaning the caller decides.
std::optional<QVariant> DataConverter::select_first_value(const QString &query_sql, const QVariantList &params,
                                                          bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        if (!statement.executeStep())
            throw std::runtime_error("the query gave no row");
        return column_value(statement.getColumn(0));
    } catch (const std::exception &e) {
        log_failure(Failure::Select, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
}

std::optional<qint64> DataConverter::select_one_int(const QString &query_sql, const QVariantList &params,
                                                    bool log_params)
{
    const std::optional<QVariant> first = select_first_value(query_sql, params, log_params);
    // A failed query has already been logged, so is_int runs only on a fetched value and a failure
    // writes one line. The store lock is free again by then.
    return first ? is_int(*first) : std::nullopt;
}

std::optional<QVariant> DataConverter::select_one_str(const QString &query_sql, const QVariantList &params,
                                                      bool log_params)
{
    const std::optional<QVariant> first = select_first_value(query_sql, params, log_params);
    if (!first || is_null_cell(*first))
        return std::nullopt;
    return first;
}

std::optional<StoreRecord> DataConverter::select_one_dict(const QString &query_sql, const QVariantList &params,
                                                          QString *error)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        StoreRecord record;
        // Columns are filled only when there is a row, so empty() on the record tells "no row"
        // apart from a row of NULLs.
        if (statement.executeStep()) {
            record.columns = column_names(statement);
            record.values = current_row(statement);
        }
        return record;
    } catch (const std::exception &e) {
        if (error)
            *error = error_text(e);
        return std::nullopt;
    }
}

std::optional<StoreRow> DataConverter::select_one(const QString &query_sql, const QVariantList &params,
                                                  bool log_params)
{
    // Declared outside the try block so that is_instance checks it after the lock is released. A
    // query without a row therefore writes a different line from a failed one.
    std::optional<StoreRow> row;
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        if (statement.executeStep())
            row = current_row(statement);
    } catch (const std::exception &e) {
        log_failure(Failure::Select, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
    return is_instance(row);
}

std::optional<StoreRows> DataConverter::select_all(const QString &query_sql, const QVariantList &params,
                                                   bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        // No rows gives an empty list, not an empty optional. The whole result is copied under the
        // lock, so a large query holds up other threads until its last row.
        StoreRows rows;
        while (statement.executeStep())
            rows.append(current_row(statement));
        return rows;
    } catch (const std::exception &e) {
        log_failure(Failure::Select, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
}

std::optional<DataFrame> DataConverter::read_to_df(const QString &query_sql, const QVariantList &params,
                                                   bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        // Column names come from the prepared statement, so a query without rows still gives a
        // frame with its columns. An error midway discards the rows read so far.
        DataFrame frame(column_names(statement));
        while (statement.executeStep())
            frame.append_row(current_row(statement));
        return frame;
    } catch (const std::exception &e) {
        log_failure(Failure::ReadDf, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
}

// Works like read_to_df for a whole table. A missing table already fails when the statement is
// prepared, so it gives no value rather than an empty frame.
std::optional<DataFrame> DataConverter::sql_to_df(const QString &table_name)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(),
                                    utf8(QStringLiteral("SELECT * FROM ") + quote_identifier(table_name)));
        DataFrame frame(column_names(statement));
        while (statement.executeStep())
            frame.append_row(current_row(statement));
        return frame;
    } catch (const std::exception &e) {
        logger::error(lcStore, QStringLiteral("将SQL语句转换为DataFrame失败，错误信息：") + error_text(e));
        return std::nullopt;
    }
}

std::optional<bool> DataConverter::check_tables_existence(QString *error)
{
    static const char *const statements[] = {
        "SELECT name FROM sqlite_master WHERE type='table' AND name='future_codes';",
        "SELECT name FROM sqlite_master WHERE type='table' AND name='stock_codes';",
        "SELECT name FROM sqlite_master WHERE type='table' AND name='index_codes';",
        "SELECT name FROM sqlite_master WHERE type='table' AND name='foreign_codes';",
    };
    try {
        const auto lock = lock_opened();
        SQLite::Database &db = connection();
        bool all = true;
        for (const char *sql : statements) {
            SQLite::Statement statement(db, sql);
            // The step stands left of && so that it runs even after a table was found missing. If
            // the first is absent, all stays false, yet an error in a later query still throws and
            // gives no value instead of false.
            all = statement.executeStep() && all;
        }
        return all;
    } catch (const std::exception &e) {
        if (error)
            *error = error_text(e);
        return std::nullopt;
    }
}

void DataConverter::log_failure(Failure kind, const QString &query_sql, const QVariantList &params,
                                bool log_params, const QString &error)
{
    // When log_params is false the values are never turned into text, so they cannot reach the log
    // through this line.
    write_failure_line(kind, query_sql, log_params ? printed_params(params) : QString(), error);
}

void DataConverter::set_before_batch_hook(std::function<bool(int)> hook)
{
    // Stored without a lock and read by write_staged_rows, so set it before a replacement starts.
    // An empty function switches the hook off.
    m_before_batch = std::move(hook);
}
