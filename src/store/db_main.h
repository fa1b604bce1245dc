#pragma once

#include <memory>
#include <optional>

#include <QMutex>
#include <QObject>
#include <QString>

#include "core/data_frame.h"
#include "store/data_converter.h"

class DBThread;
class QJsonObject;

// The remembered login: the most recently written user row, password turned back.
struct SavedUser
{
    QString username;
    QString password;
};

// What the store knows of one instrument's price digits, told apart so that a screen can
// decide between opening the instrument, dropping it as no longer listed and keeping it.
struct DigitsLookup
{
    enum class Status {
        Found,      // digits holds the precision
        NotListed,  // the market's code table exists, has rows and lacks the code
        NoCodes,    // no code table for the market (never downloaded, unknown market) or an empty one
        Unreadable, // the code is listed without a whole-number precision, or the read failed
    };
    Status status = Status::Unreadable;
    std::optional<qint64> digits;
};

// The four markets that have a code list ("stock", "future", "foreign", "index").
bool is_market_key(const QString &market);

// The data-access object: the only way into the local store. It builds every statement
// and its bound values and runs them through the store's generic operations,
// synchronously on the caller's thread. Table names made from values (the bound user's
// drawing table "chart_" + user name, a market's code table market + "_codes") are
// always quoted; a market key must be one of the four markets.
//
// Writers give whether they succeeded (callers may ignore it); failures are logged by
// the operation that hit them. Reads give no value on failure.
class DBMain final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBMain)
public:
    // data_path: the data folder; the store is data_path + "/config/data.db". Starts the
    // opener thread and returns without waiting for it.
    explicit DBMain(const QString &data_path, QObject *parent = nullptr);
    ~DBMain() override;

    DataConverter &db() const;
    // The user the store is bound to; no value before the first init_db.
    std::optional<QString> username() const;

    // Binds the store to a user and creates the user's drawing table when missing.
    bool init_db(const QString &username);

    bool del_select(const QString &code, const QString &name);
    // Drawing records (the chart's overlay maps); the record's "id" is the row key.
    bool insert_overlays(const QString &code, const QString &market, const QJsonObject &data);
    bool update_overlays(const QString &code, const QString &market, const QJsonObject &data);
    bool del_overlays(const QString &code, const QString &market, const std::optional<QString> &ob_id = std::nullopt);
    // Rows of thirteen values in the column order of `user`; the password (third value)
    // is stored only in protected form, and a failure line never shows the rows.
    bool insert_user(const QList<QVariantList> &data);
    // Rows of six values (id, username, code, name, market, exchange). A row equal to a
    // stored one in its last five values is skipped, also when its exchange is missing.
    bool insert_select(const QList<QVariantList> &data);

    std::optional<qint64> query_digits(const QString &market, const QString &symbol);
    // The digits with the reason when there are none; failures are logged as query_digits
    // logs them, a missing table or row is no failure.
    DigitsLookup look_up_digits(const QString &market, const QString &symbol);
    std::optional<QString> query_exchange(const QString &market, const QString &symbol);
    std::optional<StoreRow> query_select_first_one();
    std::optional<SavedUser> query_save_user();
    std::optional<StoreRows> query_overlays(const QString &code, const QString &market);
    // The bound user's row; an empty record when there is none; no value (with *error)
    // when the read fails: the caller handles that, nothing is logged here.
    std::optional<StoreRecord> query_current_user(QString *error = nullptr);
    std::optional<StoreRows> query_select(const std::optional<QString> &market = std::nullopt,
                                          const std::optional<QString> &exchange = std::nullopt);
    std::optional<DataFrame> query_quotes(const QString &market, const QString &exchange);
    std::optional<DataFrame> query_future_quotes(const QString &market,
                                                 const std::optional<QString> &exchange = std::nullopt,
                                                 const std::optional<QString> &product = std::nullopt, int cont = 0,
                                                 int night = 0, int master = 0);
    // Replaces a code-list table (market + "_codes") by a downloaded list, atomically.
    bool df_to_sql(const DataFrame &df, const QString &table_name);
    // For a market whose list came back empty: keeps the market's table as it is, or,
    // where there is none yet, creates it without rows, with the columns the store reads
    // from that list. Logs and gives false on failure or an unknown market.
    bool keep_code_table(const QString &market);
    std::optional<DataFrame> sql_to_df(const QString &table_name);
    // "ok" or "码表更新失败，请检查网络和写入权限"; no value (with *error) when the check fails.
    std::optional<QString> tables_exist(QString *error = nullptr);
    void stop_db();

private:
    // Runs a drawing write; fails with the insert line when no user is bound or the record has no id.
    bool write_overlay(const QString &sql, const QVariantList &params, const QString &id);
    // The quoted drawing table of the bound user, or no value when no user is bound.
    std::optional<QString> chart_table() const;

    std::unique_ptr<DBThread> m_client_thread;
    DataConverter &m_db;
    mutable QMutex m_user_mutex;
    std::optional<QString> m_username;
};

// The one store, created by the start-up code.
DBMain &DB();
