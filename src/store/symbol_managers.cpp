/*
 * Holds the current chart instrument, board filter and watchlist, and announces changes by signal.
 * The chart and board setters work out the full new selection, keep it in members and then emit
 * it. The watchlist is not edited in memory: a change goes to the store, reload() reads the list
 * back and the held list is emitted. The DBMain passed to a manager is kept by reference and must
 * outlive it.
 */
#include "store/symbol_managers.h"

#include "store/db_main.h"
#include "settings/shared_scope.h"

namespace {

QVariant optional_value(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The filter a market alone selects.
std::optional<BoardFilter> market_default(const QString &market)
{
    if (market == QLatin1String("stock"))
        return BoardFilter{market, QStringLiteral("SSE"), std::nullopt};
    // The last three values are cont, night and master, so futures start with master = 1, which
    // query_future_quotes turns into 期数 = 0.
    if (market == QLatin1String("future"))
        return BoardFilter{market, std::nullopt, std::nullopt, 0, 0, 1};
    if (market == QLatin1String("foreign"))
        return BoardFilter{market, QStringLiteral("Forex"), std::nullopt};
    if (market == QLatin1String("index"))
        return BoardFilter{market, QStringLiteral("全球指数"), std::nullopt};
    return std::nullopt;
}

} // namespace

QVariantList BoardFilter::values() const
{
    // The length depends on the market: two values, or six for futures, in the parameter order of
    // query_quotes and query_future_quotes.
    if (!is_future())
        return {market, optional_value(exchange)};
    return {market, optional_value(exchange), optional_value(product), cont, night, master};
}

// Positions follow the columns id, username, code, name, market, exchange. value() gives an
// invalid variant past the end, so a short row yields 0 or empty text.
WatchlistRow WatchlistRow::from_row(const QVariantList &row)
{
    WatchlistRow r;
    r.id = row.value(0).toLongLong();
    r.username = row.value(1).toString();
    r.code = row.value(2).toString();
    r.name = row.value(3).toString();
    r.market = row.value(4).toString();
    const QVariant exchange = row.value(5);
    // A NULL exchange stays without a value, distinct from an exchange stored as empty text.
    if (exchange.isValid() && !exchange.isNull())
        r.exchange = exchange.toString();
    return r;
}

ChartSymbolManager::ChartSymbolManager(DBMain &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
}

// An argument without a value keeps what was set before. The code is stored before the market is
// handled because the digits query needs the new code.
void ChartSymbolManager::set_chart_symbol(const std::optional<QString> &code, const std::optional<QString> &name,
                                          const std::optional<QString> &prion, const std::optional<QString> &market)
{
    if (code)
        m_code = *code;
    if (name)
        m_name = *name;
    if (prion)
        m_prion = *prion;
    // Digits are worked out only when a market is given; a call with just a code keeps the
    // previous ones.
    if (market) {
        m_market = *market;
        if (m_market == QLatin1String("stock")) {
            m_digits = 2;
        } else {
            const std::optional<qint64> digits = m_db.query_digits(m_market, m_code);
            // A failed lookup clears the digits, so those of the previous instrument are not shown
            // for this one.
            m_digits = digits ? std::optional<int>(int(*digits)) : std::nullopt;
        }
    }
    m_symbol = ChartSelection{m_code, m_name, m_prion, m_market, m_digits};
    emit chartSignal(*m_symbol);
}

TableSymbolManager::TableSymbolManager(QObject *parent)
    : QObject(parent)
{
}

bool TableSymbolManager::set_table_symbol(const QString &market, const std::optional<QString> &exchange,
                                          const std::optional<QString> &product, int cont, int night, int master)
{
    // The board hands the filter straight to the store, so it must stay a valid one.
    const std::optional<BoardFilter> fallback = market_default(market);
    // Returns before any member changes, so an unknown market leaves the current filter in place
    // and emits nothing.
    if (!fallback)
        return false;

    BoardFilter filter;
    // The default applies only when the market comes alone: "foreign" becomes Forex. For markets
    // other than futures, product and flags are dropped.
    if (!exchange && !product && cont == 0 && night == 0 && master == 0)
        filter = *fallback;
    else if (market == QLatin1String("future"))
        filter = BoardFilter{market, exchange, product, cont, night, master};
    else
        filter = BoardFilter{market, exchange, std::nullopt};

    m_market = filter.market;
    m_exchange = filter.exchange;
    // The futures members keep their last values while another market is selected; m_symbol holds
    // the filter in force.
    if (filter.is_future()) {
        m_product = filter.product;
        m_cont = filter.cont;
        m_night = filter.night;
        m_master = filter.master;
    }
    m_symbol = filter;
    emit tableSignal(filter);
    return true;
}

SelectSymbolManager::SelectSymbolManager(DBMain &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
    reload();
}

void SelectSymbolManager::reload()
{
    const std::optional<QList<QVariantList>> rows = m_db.query_select();
    if (!rows)
        return; // the store's line is written; the last good list stays
    QList<WatchlistRow> selects;
    selects.reserve(rows->size());
    for (const QVariantList &row : *rows)
        selects.append(WatchlistRow::from_row(row));
    // Replaced only after the whole new list is built.
    m_selects = selects;
    m_has_list = true;
}

void SelectSymbolManager::init_selects(const QString &username)
{
    insert_select_symbol(username, QStringLiteral("GOLD_"), QStringLiteral("GOLD_"), QStringLiteral("foreign"),
                         QStringLiteral("Derivatives"));
}

void SelectSymbolManager::insert_select_symbol(const QString &username, const QString &code, const QString &name,
                                               const QString &market, const std::optional<QString> &exchange)
{
    // The result is not checked: a skipped or failed insert still leads to a reload and a signal.
    // The row is stored under the given username, while reload() reads the list of the user bound
    // to the store.
    m_db.insert_select({{QVariant(), username, code, name, market, optional_value(exchange)}});
    reload();
    emit selectSignal(m_selects);
}

void SelectSymbolManager::del_select_symbol(const QString &code, const QString &name)
{
    m_db.del_select(code, name);
    reload();
    emit selectSignal(m_selects);
}

ChartSymbolManager &SYMBOL()
{
    return shared::get<ChartSymbolManager>("SYMBOL");
}

TableSymbolManager &T_SYMBOL()
{
    return shared::get<TableSymbolManager>("T_SYMBOL");
}

SelectSymbolManager &S_SYMBOL()
{
    return shared::get<SelectSymbolManager>("S_SYMBOL");
}
