/*
 * Turns store requests into SQL statements with bound values and hands them to the generic
 * operations of the DataConverter that the opener thread owns. The bound user name is the state
 * that changes after construction: init_db sets it under a mutex, and the watchlist, drawing and
 * current-user calls read it each time they run. Before init_db, drawing calls fail with a log
 * line, while watchlist reads compare with a missing name and match nothing. Market keys are
 * checked before they become part of a table name that reaches the database, and the statement is
 * usually built before that check so that a refusal can log it.
 */
#include "store/db_main.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>

#include "settings/json_writer.h"
#include "platform/platform.h"
#include "store/db_thread.h"
#include "settings/shared_scope.h"

namespace {

const QString kNoUser = QStringLiteral("no user is bound to the store");

QString unknown_market(const QString &market)
{
    return QStringLiteral("unknown market: ") + market;
}

// The code-list table of a market, quoted; also for an unknown market, whose statement
// is only written to the failure line.
QString code_table(const QString &market)
{
    return quote_identifier(market + QStringLiteral("_codes"));
}

// No value becomes an invalid QVariant, which stands for SQL NULL. A test such as "username = ?"
// is never true for NULL, so calls without a bound user select or delete no rows.
QVariant optional_value(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The drawing's id as text: records carry it as text; a number is taken by its digits.
QString overlay_id(const QJsonObject &data)
{
    const QJsonValue id = data.value(QStringLiteral("id"));
    if (id.isString())
        return id.toString();
    // A numeric id 12 becomes "12" and so meets the same row as a record that carries the text
    // "12".
    if (id.isDouble())
        return id.toVariant().toString();
    // A missing id, or one of another JSON type, ends as the empty text that write_overlay
    // refuses.
    return {};
}

// Gives the text kept in the data column. Insert and update both use it, so a drawing has the same
// compact form whichever of them wrote it last.
QString overlay_text(const QJsonObject &data)
{
    return QString::fromUtf8(fluent::to_json(data, fluent::JsonWriter::Style::Compact));
}

} // namespace

// The comparison is exact and case-sensitive: "Stock" is refused. SQL cannot bind a table name as
// a value, so this check decides which code tables a statement may name.
bool is_market_key(const QString &market)
{
    return market == QLatin1String("stock") || market == QLatin1String("future")
        || market == QLatin1String("foreign") || market == QLatin1String("index");
}

// m_db refers to an object inside m_client_thread, so the thread member must stay declared before
// it: members are initialised in the order of their declaration, not of this list.
DBMain::DBMain(const QString &data_path, QObject *parent)
    : QObject(parent)
    , m_client_thread(std::make_unique<DBThread>(data_path))
    , m_db(m_client_thread->client())
{
    m_client_thread->start();
}

// Defaulted here because unique_ptr needs the complete DBThread type to delete it, and the header
// only declares that class.
DBMain::~DBMain() = default; // the opener thread is waited for by its own destructor

DataConverter &DBMain::db() const
{
    return m_db;
}

std::optional<QString> DBMain::username() const
{
    // The name is copied while the lock is held, so a caller keeps its own value when init_db
    // rebinds the store on another thread.
    const QMutexLocker lock(&m_user_mutex);
    return m_username;
}

// User "ann" gives the quoted name chart_ann. Quoting is needed because a user name may hold
// characters that a bare SQL identifier cannot.
std::optional<QString> DBMain::chart_table() const
{
    const std::optional<QString> user = username();
    if (!user)
        return std::nullopt;
    return quote_identifier(QStringLiteral("chart_") + *user);
}

bool DBMain::init_db(const QString &username)
{
    {
        // The lock covers just the assignment; holding it during the table creation would make
        // every reader of the user name wait for the database.
        const QMutexLocker lock(&m_user_mutex);
        m_username = username;
    }
    // The name is passed without quotes here, unlike the result of chart_table(). The user stays
    // bound even when the creation fails.
    return m_db.create_chart_table(QStringLiteral("chart_") + username);
}

// Market and exchange are not part of the test, so entries of the bound user that share code and
// name are removed together, whatever their market.
bool DBMain::del_select(const QString &code, const QString &name)
{
    return m_db.insert_one(QStringLiteral("DELETE FROM select_code WHERE username = ? AND code = ? AND name = ?"),
                           {optional_value(username()), code, name});
}

// Common end of insert_overlays and update_overlays. Both pass the finished statement, so a
// refusal for a missing user or id is logged with the same text and values as a failed write.
bool DBMain::write_overlay(const QString &sql, const QVariantList &params, const QString &id)
{
    if (!chart_table()) {
        DataConverter::log_failure(DataConverter::Failure::Insert, sql, params, true, kNoUser);
        return false;
    }
    if (id.isEmpty()) {
        DataConverter::log_failure(DataConverter::Failure::Insert, sql, params, true,
                                   QStringLiteral("the drawing record has no id"));
        return false;
    }
    return m_db.insert_one(sql, params);
}

bool DBMain::insert_overlays(const QString &code, const QString &market, const QJsonObject &data)
{
    // The bare "chart_" name fills the gap when no user is bound, so that the failure line still
    // shows a complete statement.
    const QString sql = QStringLiteral("INSERT INTO ") + chart_table().value_or(QStringLiteral("\"chart_\""))
        + QStringLiteral(" (id, code, market, data) VALUES (?, ?, ?, ?)");
    const QString id = overlay_id(data);
    return write_overlay(sql, {id, code, market, overlay_text(data)}, id);
}

bool DBMain::update_overlays(const QString &code, const QString &market, const QJsonObject &data)
{
    const QString sql = QStringLiteral("UPDATE ") + chart_table().value_or(QStringLiteral("\"chart_\""))
        + QStringLiteral(" SET data = ? WHERE code = ? AND market = ? AND id = ?");
    const QString id = overlay_id(data);
    // The data comes first here because SET stands before WHERE; values are bound by position, so
    // this order must follow the statement and not that of insert_overlays.
    return write_overlay(sql, {overlay_text(data), code, market, id}, id);
}

bool DBMain::del_overlays(const QString &code, const QString &market, const std::optional<QString> &ob_id)
{
    // Read once, so the statement and the check below agree even if init_db binds another user in
    // between.
    const std::optional<QString> table = chart_table();
    QString sql = QStringLiteral("DELETE FROM ") + table.value_or(QStringLiteral("\"chart_\""))
        + QStringLiteral(" WHERE code = ? AND market = ?");
    QVariantList params{code, market};
    // Without ob_id, all drawings of this code and market are deleted. An empty ob_id is still a
    // value: it adds the condition and matches only rows whose id is empty.
    if (ob_id) {
        sql += QStringLiteral(" AND id = ?");
        params.append(*ob_id);
    }
    if (!table) {
        DataConverter::log_failure(DataConverter::Failure::Insert, sql, params, true, kNoUser);
        return false;
    }
    return m_db.insert_one(sql, params);
}

bool DBMain::insert_user(const QList<QVariantList> &data)
{
    // REPLACE removes the row that conflicts on a unique key before it inserts, so the old and new
    // rows are not merged: a value missing from the new row is not taken from the old one.
    static const QString sql = QStringLiteral(
        "\n        INSERT OR REPLACE INTO user (id, username, password, nickname, rolename, email, phone, agennumber, "
        "avatar, sex, deptid, deptname, update_time)"
        "\n        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n        ");
    // The passwords are replaced in a copy; the caller's rows keep their clear text.
    QList<QVariantList> rows = data;
    for (QVariantList &row : rows) {
        // The size test must come first, as at(2) needs a third value. Rows without a password
        // pass through unchanged.
        if (row.size() < 3 || is_gap_cell(row.at(2)))
            continue;
        // Never the clear text: when the password cannot be protected, the row is
        // remembered without one.
        row[2] = QString::fromLatin1(platform::protect_secret(row.at(2).toString().toUtf8()));
    }
    // The last argument keeps the rows, and the personal data in them, out of a failure line.
    return m_db.insert_many(sql, rows, false);
}

bool DBMain::insert_select(const QList<QVariantList> &data)
{
    // The table's UNIQUE constraint counts rows with a missing exchange as distinct, so
    // a row without an exchange would be added again on every tick of its check box;
    // the NOT EXISTS test with IS treats missing values as equal.
    static const QString sql = QStringLiteral(
        "\n        INSERT OR IGNORE INTO select_code (id, username, code, name, market, exchange)"
        "\n        SELECT ?, ?, ?, ?, ?, ?"
        "\n        WHERE NOT EXISTS (SELECT 1 FROM select_code WHERE username IS ? AND code IS ? AND name IS ? "
        "AND market IS ? AND exchange IS ?)\n        ");
    QList<QVariantList> rows;
    rows.reserve(data.size());
    for (QVariantList row : data) {
        // Each row is brought to exactly six values, short ones padded with missing values.
        // Appending the last five again gives 6 + 5 = 11, one for each placeholder: (id, ann, A,
        // B, stock, SSE) is followed by ann, A, B, stock, SSE for the NOT EXISTS test.
        row.resize(6);
        rows.append(row + row.mid(1));
    }
    return m_db.insert_many(sql, rows);
}

// Gives a number or nothing; look_up_digits is the call that tells the reasons for "nothing"
// apart.
std::optional<qint64> DBMain::query_digits(const QString &market, const QString &symbol)
{
    const QString sql = QStringLiteral("SELECT 精度 FROM ") + code_table(market) + QStringLiteral(" WHERE 代码 = ?");
    if (!is_market_key(market)) {
        DataConverter::log_failure(DataConverter::Failure::Select, sql, {symbol}, true, unknown_market(market));
        return std::nullopt;
    }
    return m_db.select_one_int(sql, {symbol});
}

// Works in two steps: is there a table, then what does it say of the code. The second read gives
// precision, listed flag and has-rows flag: (2, 1, 1) is Found with 2 digits, (NULL, 0, 1) is
// NotListed and (NULL, 0, 0) is NoCodes.
DigitsLookup DBMain::look_up_digits(const QString &market, const QString &symbol)
{
    using Status = DigitsLookup::Status;
    const QString table = code_table(market);
    if (!is_market_key(market)) {
        DataConverter::log_failure(DataConverter::Failure::Select, QStringLiteral("SELECT 精度 FROM ") + table,
                                   {symbol}, true, unknown_market(market));
        return {Status::NoCodes, std::nullopt};
    }
    // Asked first because a read from a table that does not exist is an SQL error, which would
    // come back as Unreadable instead of NoCodes. The name is compared as a value here and so is
    // not quoted.
    const std::optional<StoreRows> tables = m_db.select_all(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
        {market + QStringLiteral("_codes")});
    if (!tables)
        return {Status::Unreadable, std::nullopt};
    if (tables->isEmpty())
        return {Status::NoCodes, std::nullopt};
    // One statement, so a code list swapped in meanwhile is seen whole or not at all.
    const std::optional<StoreRow> row = m_db.select_one(
        QStringLiteral("SELECT (SELECT 精度 FROM %1 WHERE 代码 = ? LIMIT 1), EXISTS (SELECT 1 FROM %1 WHERE 代码 = ?), "
                       "EXISTS (SELECT 1 FROM %1)")
            .arg(table),
        {symbol, symbol});
    if (!row)
        return {Status::Unreadable, std::nullopt};
    // The flag decides, not the precision: a listed code with a NULL precision and an unlisted
    // code both give NULL in the first column.
    if (row->value(1).toLongLong() != 0) {
        const std::optional<qint64> digits = DataConverter::is_int(row->value(0));
        return {digits ? Status::Found : Status::Unreadable, digits};
    }
    return {row->value(2).toLongLong() != 0 ? Status::NotListed : Status::NoCodes, std::nullopt};
}

std::optional<QString> DBMain::query_exchange(const QString &market, const QString &symbol)
{
    const QString sql = QStringLiteral("SELECT 交易所 FROM ") + code_table(market) + QStringLiteral(" WHERE 代码 = ?");
    if (!is_market_key(market)) {
        DataConverter::log_failure(DataConverter::Failure::Select, sql, {symbol}, true, unknown_market(market));
        return std::nullopt;
    }
    const std::optional<QVariant> value = m_db.select_one_str(sql, {symbol});
    if (!value)
        return std::nullopt;
    // A null value turns into empty text here, so past the market check the result is without a
    // value only when the read gave none.
    return value->toString();
}

std::optional<StoreRow> DBMain::query_select_first_one()
{
    return m_db.select_one(QStringLiteral("SELECT * FROM select_code WHERE username = ? ORDER BY id LIMIT 1"),
                           {optional_value(username())});
}

// Does not use the bound user, so it can fill a login form before init_db has been called.
std::optional<SavedUser> DBMain::query_save_user()
{
    const std::optional<StoreRow> row =
        m_db.select_one(QStringLiteral("SELECT username, password FROM user ORDER BY update_time DESC LIMIT 1"), {});
    if (!row)
        return std::nullopt;
    SavedUser saved;
    saved.username = row->value(0).toString();
    const QByteArray stored = row->value(1).toString().toUtf8();
    if (platform::is_protected(stored)) {
        // Sealed under another user's key or on another computer: no password, and
        // never the sealed text itself.
        saved.password = QString::fromUtf8(platform::unprotect_secret(stored).value_or(QByteArray()));
    } else {
        saved.password = row->value(1).toString(); // written before it was protected
    }
    return saved;
}

// Each row has one cell, the JSON text that overlay_text produced when the drawing was written.
std::optional<StoreRows> DBMain::query_overlays(const QString &code, const QString &market)
{
    const std::optional<QString> table = chart_table();
    const QString sql = QStringLiteral("SELECT data FROM ") + table.value_or(QStringLiteral("\"chart_\""))
        + QStringLiteral(" WHERE code = ? AND market = ?");
    if (!table) {
        DataConverter::log_failure(DataConverter::Failure::Select, sql, {code, market}, true, kNoUser);
        return std::nullopt;
    }
    return m_db.select_all(sql, {code, market});
}

std::optional<StoreRecord> DBMain::query_current_user(QString *error)
{
    return m_db.select_one_dict(QStringLiteral("SELECT * FROM user WHERE username = ?"),
                                {optional_value(username())}, error);
}

std::optional<StoreRows> DBMain::query_select(const std::optional<QString> &market,
                                              const std::optional<QString> &exchange)
{
    // Conditions and values grow in step, since values are bound by position. Market "stock" alone
    // gives "username = ? AND market = ?" with the user and "stock". A filter that is not given
    // adds no condition, so rows with a missing exchange are then included.
    QStringList conditions{QStringLiteral("username = ?")};
    QVariantList params{optional_value(username())};
    if (market) {
        conditions.append(QStringLiteral("market = ?"));
        params.append(*market);
    }
    if (exchange) {
        conditions.append(QStringLiteral("exchange = ?"));
        params.append(*exchange);
    }
    // WatchlistRow::from_row reads these rows by position, so the column order of select_code
    // matters to it.
    return m_db.select_all(QStringLiteral("SELECT * FROM select_code WHERE ") + conditions.join(QStringLiteral(" AND "))
                               + QStringLiteral(" ORDER BY id"),
                           params);
}

std::optional<DataFrame> DBMain::query_quotes(const QString &market, const QString &exchange)
{
    const QString sql =
        QStringLiteral("SELECT 代码, 品种 FROM ") + code_table(market) + QStringLiteral(" WHERE 交易所 = ?");
    if (!is_market_key(market)) {
        DataConverter::log_failure(DataConverter::Failure::ReadDf, sql, {exchange}, true, unknown_market(market));
        return std::nullopt;
    }
    return m_db.read_to_df(sql, {exchange});
}

std::optional<DataFrame> DBMain::query_future_quotes(const QString &market, const std::optional<QString> &exchange,
                                                     const std::optional<QString> &product, int cont, int night,
                                                     int master)
{
    // Only exchange and product bring a placeholder and a value; the three flags add fixed text.
    // With master = 1 alone the statement ends in "WHERE 期数 = 0" and params stays empty.
    QStringList conditions;
    QVariantList params;
    if (exchange) {
        conditions.append(QStringLiteral("交易所 = ?"));
        params.append(*exchange);
    }
    if (product) {
        conditions.append(QStringLiteral("产品ID = ?"));
        params.append(*product);
    }
    // A flag counts only when it is exactly 1. cont and master exclude each other: together they
    // ask for 期数 != 0 and 期数 = 0, which no row meets.
    if (cont == 1) {
        conditions.append(QStringLiteral("主力 = 1"));
        conditions.append(QStringLiteral("期数 != 0"));
    }
    if (night == 1)
        conditions.append(QStringLiteral("夜盘 = 1"));
    if (master == 1)
        conditions.append(QStringLiteral("期数 = 0"));
    // Without any condition the whole list is read (the board never asks for that).
    QString sql = QStringLiteral("SELECT 代码, 品种, 主力 FROM ") + code_table(market);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (!is_market_key(market)) {
        DataConverter::log_failure(DataConverter::Failure::ReadDf, sql, params, true, unknown_market(market));
        return std::nullopt;
    }
    return m_db.read_to_df(sql, params);
}

bool DBMain::df_to_sql(const DataFrame &df, const QString &table_name)
{
    const QString suffix = QStringLiteral("_codes");
    // "stock_codes" loses its six-character suffix and leaves "stock", which passes; "user" is
    // refused. This keeps the replacing write away from the tables that hold users, watchlists and
    // drawings.
    if (!table_name.endsWith(suffix) || !is_market_key(table_name.chopped(suffix.size()))) {
        DataConverter::log_failure(DataConverter::Failure::DfToSql, QString(), {}, false,
                                   QStringLiteral("not a code-list table: ") + table_name);
        return false;
    }
    return m_db.df_to_sql(df, table_name);
}

bool DBMain::keep_code_table(const QString &market)
{
    QString columns = QStringLiteral("代码 TEXT, 品种 TEXT, 精度 INTEGER, 交易所 TEXT");
    // The futures list has four more columns because query_future_quotes filters on them and would
    // fail on a table without them.
    if (market == QLatin1String("future"))
        columns += QStringLiteral(", 产品ID TEXT, 主力 INTEGER, 期数 INTEGER, 夜盘 INTEGER");
    // IF NOT EXISTS leaves a table with rows untouched. A table newly created here is empty, and
    // look_up_digits reports it as NoCodes.
    const QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + code_table(market) + QStringLiteral(" (")
        + columns + QLatin1Char(')');
    if (!is_market_key(market)) {
        DataConverter::log_failure(DataConverter::Failure::Insert, sql, {}, false, unknown_market(market));
        return false;
    }
    return m_db.insert_one(sql, {}, false);
}

std::optional<DataFrame> DBMain::sql_to_df(const QString &table_name)
{
    return m_db.sql_to_df(table_name);
}

std::optional<QString> DBMain::tables_exist(QString *error)
{
    const std::optional<bool> exist = m_db.check_tables_existence(error);
    if (!exist)
        return std::nullopt;
    return *exist ? QStringLiteral("ok") : QStringLiteral("码表更新失败，请检查网络和写入权限");
}

// Does not wait for the opener thread; that happens when the thread object is destroyed.
void DBMain::stop_db()
{
    m_client_thread->stop();
}

DBMain &DB()
{
    return shared::get<DBMain>("DB");
}
