#pragma once

#include <optional>

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>

class DBMain;

// The chart's instrument as announced by chartSignal. A text that was never set is a
// null QString; digits has no value while the store knows no precision for it.
struct ChartSelection
{
    QString code;
    QString name;
    QString prion;
    QString market;
    std::optional<int> digits;

    friend bool operator==(const ChartSelection &, const ChartSelection &) = default;
};

// The quote board's filter as announced by tableSignal: for "future" six values
// (market, exchange, product, cont, night, master), for every other market two
// (market, exchange), in the parameter order of the store's board queries.
struct BoardFilter
{
    QString market;
    std::optional<QString> exchange;
    std::optional<QString> product;
    int cont = 0;
    int night = 0;
    int master = 0;

    bool is_future() const { return market == QLatin1String("future"); }
    // The filter position by position (no value as an invalid QVariant).
    QVariantList values() const;

    friend bool operator==(const BoardFilter &, const BoardFilter &) = default;
};

// One row of the watchlist table, in column order.
struct WatchlistRow
{
    qint64 id = 0;
    QString username;
    QString code;
    QString name;
    QString market;
    std::optional<QString> exchange;

    static WatchlistRow from_row(const QVariantList &row);

    friend bool operator==(const WatchlistRow &, const WatchlistRow &) = default;
};

Q_DECLARE_METATYPE(ChartSelection)
Q_DECLARE_METATYPE(BoardFilter)
Q_DECLARE_METATYPE(WatchlistRow)

// The chart's current instrument and period (`SYMBOL`). Every set_chart_symbol call
// announces the whole selection, also when nothing changed: that is how the main window
// makes the chart reload.
class ChartSymbolManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartSymbolManager)
public:
    explicit ChartSymbolManager(DBMain &db, QObject *parent = nullptr);

    // Overwrites each field that is passed (an empty text counts as passed). Only a
    // passed market recomputes digits: 2 for "stock", otherwise the precision from the
    // market's code list. Always emits chartSignal.
    void set_chart_symbol(const std::optional<QString> &code = std::nullopt,
                          const std::optional<QString> &name = std::nullopt,
                          const std::optional<QString> &prion = std::nullopt,
                          const std::optional<QString> &market = std::nullopt);

    const std::optional<ChartSelection> &symbol() const { return m_symbol; }
    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }
    const QString &prion() const { return m_prion; }
    const QString &market() const { return m_market; }
    std::optional<int> digits() const { return m_digits; }

signals:
    void chartSignal(const ChartSelection &symbol);

private:
    DBMain &m_db;
    std::optional<ChartSelection> m_symbol;
    QString m_code;
    QString m_name;
    QString m_prion;
    QString m_market;
    std::optional<int> m_digits;
};

// The quote board's filter (`T_SYMBOL`).
class TableSymbolManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableSymbolManager)
public:
    explicit TableSymbolManager(QObject *parent = nullptr);

    // A market alone (no exchange, no product, every flag 0) selects the market's
    // default filter; otherwise the filter is built from the arguments. Always emits
    // tableSignal, except for a market that is none of the four: that call is refused
    // (false), the filter stays as it was and nothing is emitted.
    bool set_table_symbol(const QString &market, const std::optional<QString> &exchange = std::nullopt,
                          const std::optional<QString> &product = std::nullopt, int cont = 0, int night = 0,
                          int master = 0);

    const std::optional<BoardFilter> &symbol() const { return m_symbol; }
    const std::optional<QString> &market() const { return m_market; }
    const std::optional<QString> &exchange() const { return m_exchange; }
    const std::optional<QString> &product() const { return m_product; }
    int cont() const { return m_cont; }
    int night() const { return m_night; }
    int master() const { return m_master; }

signals:
    void tableSignal(const BoardFilter &symbol);

private:
    std::optional<BoardFilter> m_symbol;
    std::optional<QString> m_market;
    std::optional<QString> m_exchange;
    std::optional<QString> m_product;
    int m_cont = 0;
    int m_night = 0;
    int m_master = 0;
};

// The bound user's watchlist (`S_SYMBOL`), as last read from the store. Every change
// writes to the store, reads the whole list back and emits it; when that read fails,
// the last list read is kept and emitted again, so listeners always get a list. Until a
// read has succeeded that list is empty and has_list() is false: an empty list then says
// nothing about the stored watchlist.
class SelectSymbolManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectSymbolManager)
public:
    // Reads the watchlist; emits nothing.
    explicit SelectSymbolManager(DBMain &db, QObject *parent = nullptr);

    const QList<WatchlistRow> &selects() const { return m_selects; }
    // Whether some read of the store has succeeded (selects() is a real list).
    bool has_list() const { return m_has_list; }

    // Adds the default entry (GOLD_, foreign, Derivatives) for the user.
    void init_selects(const QString &username);
    void insert_select_symbol(const QString &username, const QString &code, const QString &name,
                              const QString &market, const std::optional<QString> &exchange);
    // Removes the bound user's rows with this code and name, in any market.
    void del_select_symbol(const QString &code, const QString &name);

signals:
    void selectSignal(const QList<WatchlistRow> &rows);

private:
    void reload();

    DBMain &m_db;
    QList<WatchlistRow> m_selects;
    bool m_has_list = false;
};

// The shared selection objects, created after a successful login.
ChartSymbolManager &SYMBOL();
TableSymbolManager &T_SYMBOL();
SelectSymbolManager &S_SYMBOL();
