#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/data_frame.h"

namespace SQLite {
class Database;
}
class StagedRows;

// One result row: the values in the statement's column order (NULL as an invalid QVariant).
using StoreRow = QVariantList;
using StoreRows = QList<QVariantList>;

// One row as a map from column name to value; the columns keep the result's order.
struct StoreRecord
{
    QStringList columns;
    QVariantList values;

    bool empty() const { return columns.isEmpty(); }
    qsizetype size() const { return columns.size(); }
    bool contains(const QString &column) const { return columns.contains(column); }
    // The value of a column; an invalid QVariant when the column is absent or NULL.
    QVariant value(const QString &column) const;
};

// An identifier as SQL text: enclosed in double quotes, inner double quotes doubled. Every
// table or column name made from outside text (a user name, a server's column names)
// goes into a statement only in this form.
QString quote_identifier(const QString &name);

// The store lock. Threads get it in the order in which they asked for it, so a
// code-list download that takes it once per batch never starves the GUI thread's reads
// (a plain mutex lets the writer take it straight back).
class StoreLock final
{
public:
    void lock();
    void unlock();

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    quint64 m_next = 0;
    quint64 m_serving = 0;
};

// The local store: one SQLite connection shared by the GUI thread, the login worker and
// the request threads, and the one store lock that serialises every use of it.
//
// The connection is opened once, by init_sql on the opener thread. Every other operation
// first waits (at most opening_wait) until that opening has finished or failed, so a
// read issued right after start-up never runs against a store that is not open yet.
//
// Statement operations catch every failure, write one error line and give no value (the
// writers give false); select_one_dict and check_tables_existence hand the failure to
// their caller instead (no value plus the error text), and write nothing.
//
// Connection settings: WAL journal (a commit appends to the log instead of rewriting
// pages, and the file is never left half-written) and synchronous=FULL, so every commit
// is on disk before the call returns: a committed watchlist row, drawing or user row
// survives a killed process and a power cut alike. These writes are small and rare.
// The code-list replacement alone commits with synchronous=NORMAL (see df_to_sql).
class DataConverter final
{
public:
    static constexpr std::chrono::seconds opening_wait{5};

    // data_path: the data folder; the file is data_path + "/config/data.db". Opens nothing.
    explicit DataConverter(const QString &data_path);
    ~DataConverter();
    DataConverter(const DataConverter &) = delete;
    DataConverter &operator=(const DataConverter &) = delete;

    const QString &db_name() const { return m_db_name; }

    // The opening, under the store lock from first step to last: creates the "config"
    // folder (0700) and the file (0600) when missing, opens the connection, sets the
    // connection's pragmas and creates `user` and `select_code`. Throws on a failure of
    // the folder, file or connection (the opener thread logs it).
    void init_sql();
    // Ends the wait of every operation that came before or during the opening; the
    // opener calls it after init_sql, however that ended (and after logging a failure).
    void finish_opening();
    bool is_open() const;

    // Creates a drawing table "chart_" + user name (quoted) when missing. Logs and gives
    // false on failure.
    bool create_chart_table(const QString &table_name);

    // --- generic operations ---

    // A fetched row passes; a missing one writes the "not a row" line and gives no value.
    static std::optional<StoreRow> is_instance(const std::optional<StoreRow> &result);
    // A whole number from an integer, a finite real (truncated toward zero) or a text
    // holding a whole decimal number (sign and surrounding blanks allowed); anything
    // else writes its line and gives no value.
    static std::optional<qint64> is_int(const QVariant &value);

    bool insert_one(const QString &query_sql, const QVariantList &params, bool log_params = true);
    // All rows in one transaction: either every row is stored or none is.
    bool insert_many(const QString &query_sql, const QList<QVariantList> &params, bool log_params = true);
    std::optional<qint64> select_one_int(const QString &query_sql, const QVariantList &params,
                                         bool log_params = true);
    // The first column as stored (text or number); NULL gives no value and no line.
    std::optional<QVariant> select_one_str(const QString &query_sql, const QVariantList &params,
                                           bool log_params = true);
    // No value means a failure, passed on through *error (no line written); a query
    // without rows gives an empty record.
    std::optional<StoreRecord> select_one_dict(const QString &query_sql, const QVariantList &params,
                                               QString *error = nullptr);
    std::optional<StoreRow> select_one(const QString &query_sql, const QVariantList &params,
                                       bool log_params = true);
    std::optional<StoreRows> select_all(const QString &query_sql, const QVariantList &params,
                                        bool log_params = true);
    std::optional<DataFrame> read_to_df(const QString &query_sql, const QVariantList &params,
                                        bool log_params = true);

    // Replaces a whole table by a frame, atomically: the rows go into a staging table,
    // batch_size rows per transaction with the store lock held per batch only, then
    // the staging table gets an index on 代码 (when the frame has that column), and one
    // short transaction drops the old table and renames the staging table in its place.
    // Until that swap commits, readers see the old table whole; a failure or a killed
    // process leaves it untouched. A frame without columns or without rows changes
    // nothing and gives false. These commits use synchronous=NORMAL: the swap is atomic
    // either way, so a power cut can only bring back the old list, whole.
    bool df_to_sql(const DataFrame &df, const QString &table_name, int batch_size = 1000);
    std::optional<DataFrame> sql_to_df(const QString &table_name);
    // True when all four code-list tables exist; no value (and *error) on failure.
    std::optional<bool> check_tables_existence(QString *error = nullptr);

    // Closes the connection when it is open; later operations fail as on a closed store.
    void close_connection();

    // Writes the failure line of a statement operation for a statement that could not
    // even be run (an unknown market key, no bound user): same form as the operations'.
    enum class Failure { Insert, InsertMany, Select, ReadDf, DfToSql };
    static void log_failure(Failure kind, const QString &query_sql, const QVariantList &params, bool log_params,
                            const QString &error);

    // Test hook: called before each df_to_sql batch (0, 1, ...) outside the store lock;
    // returning false fails that batch as a write error would.
    void set_before_batch_hook(std::function<bool(int batch)> hook);

private:
    // The first column of the first row; no value (and the failure line) on failure or no row.
    std::optional<QVariant> select_first_value(const QString &query_sql, const QVariantList &params, bool log_params);
    // The store lock, taken once the opening has finished (or the wait has run out).
    std::unique_lock<StoreLock> lock_opened() const;
    // The open connection; throws when the store is not open (the lock must be held).
    SQLite::Database &connection() const;
    void create_database_if_not_exists();
    void create_table();
    // The steps of df_to_sql (code_list_writer.cpp); each throws on failure.
    void create_staging(const QString &staging, const DataFrame &df, const StagedRows &rows, bool *staged);
    void write_staged_rows(const QString &staging, const DataFrame &df, const StagedRows &rows, int batch_size);
    void index_staging(const QString &staging, const QString &table_name);
    void swap_in(const QString &staging, const QString &table_name);
    // Drops a staging table left by a failed replacement; never throws.
    void drop_staging(const QString &staging);
    bool write_batch(const QString &insert_sql, const StagedRows &rows, qsizetype first, qsizetype count,
                     QString *error);

    const QString m_db_name;
    std::unique_ptr<SQLite::Database> m_conn;

    mutable StoreLock m_lock; // guards m_conn and every use of it
    mutable std::mutex m_state_mutex;
    mutable std::condition_variable m_opened;
    bool m_opening_finished = false; // guarded by m_state_mutex

    // Keeps two code-list replacements from sharing one staging table. Never taken
    // while the store lock is held.
    std::mutex m_replace_mutex;
    std::function<bool(int)> m_before_batch;
};
