#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "demo-service/demo_random.h"

namespace demo {

// One K-line bar. Prices are kept unrounded and rounded to the instrument's digits only
// when written, so rounding never accumulates along a walk.
struct Bar
{
    qint64 t_ms = 0; // the bar's start, ms since 1970-01-01 UTC
    double o = 0;
    double h = 0;
    double l = 0;
    double c = 0;
    double v = 0;
};

// A period code and how its bars lie on the calendar. Days, weeks, months, quarters and
// years begin at midnight China time (UTC+8, no daylight saving); shorter bars are whole
// multiples of their length since the epoch. Bars run round the clock, every day, so the
// demo is live at any hour.
struct PeriodSpec
{
    enum class Unit { Fixed, Day, Week, Month, Quarter, Year };
    QString code;
    Unit unit = Unit::Fixed;
    qint64 ms = 0;        // Fixed: the bar's length
    double minutes = 1.0; // trading minutes a bar stands for: sets its volatility and volume
};

// The periods the chart offers ("M1" .. "N1", and "J1", "Y1"); case-insensitive. Null
// for an unknown code.
const PeriodSpec *find_period(const QString &code);
qint64 bar_start(const PeriodSpec &period, qint64 t_ms);
qint64 next_bar_start(const PeriodSpec &period, qint64 start_ms);
qint64 previous_bar_start(const PeriodSpec &period, qint64 start_ms);

// The cached history of one instrument and period: bars oldest first, extended backwards
// on demand and kept in step with the live price.
struct Series
{
    std::deque<Bar> bars;
    Rng back;     // older bars, one after another into the past
    Rng bridge;   // bars that fill a gap between the cache and now
    qint64 used_ms = 0;
};

// One instrument: its code-list fields, the parameters of its walk and its live state.
struct Instrument
{
    QString market;   // "stock", "future", "foreign", "index"
    QString code;     // 代码
    QString name;     // 品种
    QString exchange; // 交易所
    int digits = 2;   // 精度
    // Futures only.
    QString product; // 产品ID
    int master = 0;  // 主力
    int series = 0;  // 期数: yymm of a delivery month, 0 for the continuous contract
    int night = 0;   // 夜盘
    // Indexes only.
    QString region; // 市场
    double pe = 0;
    double shares = 0; // for market value and turnover rate

    // The walk: a long-run level it is pulled back to, its volatility per trading minute,
    // the mean volume per minute and the half spread in price units.
    double base = 1;
    double sigma_min = 0.001;
    double volume_min = 1;
    double half_spread = 0;

    // Live state, advanced by MarketModel::advance.
    double price = 1;
    double prev_close = 1; // 昨收
    double open = 1;       // 今开
    double high = 1;
    double low = 1;
    double volume = 0;   // today's
    double turnover = 0; // today's
    qint64 updated_ms = 0;
    qint64 day = 0; // China-time day number of the day's figures
    Rng rng;

    std::map<QString, Series> history; // by period code

    double unit() const;
    double rounded(double value) const;
    double last() const { return rounded(price); }
    double bid() const { return rounded(price - half_spread); }
    double ask() const { return rounded(price + half_spread); }
};

// Search result and code-list entry fields that never change after start-up.
struct Listing
{
    QString exchange;
    QString code;
    QString name;
    QString market;
};

// The demo's market: a few thousand plausible instruments per market, all derived from
// one seed, their live prices moved by a mean-reverting random walk and their K-line
// history made by the same walk, backwards from the live price.
//
// Thread use: the constructor's results (code_list_json, search_json, listings) are fixed
// and may be read from any thread; everything that moves prices (advance, latest, before,
// find's instruments) belongs to one thread.
class MarketModel
{
public:
    MarketModel(quint64 seed, qint64 now_ms);
    ~MarketModel();
    MarketModel(const MarketModel &) = delete;
    MarketModel &operator=(const MarketModel &) = delete;

    // "stock", "future", "foreign", "index": the markets the client downloads.
    static const QStringList &markets();

    quint64 seed() const { return m_seed; }
    const std::vector<std::unique_ptr<Instrument>> &instruments(const QString &market) const;
    // By code; on the index market also by name (the index board keys its rows by name).
    Instrument *find(const QString &market, const QString &key) const;

    // The code list as served: a JSON array of records with the Chinese column names the
    // client reads, and the board columns as they stood at start-up. Empty for an unknown
    // market.
    QByteArray code_list_json(const QString &market) const;
    // Instruments whose code or name contains the keyword (any case), codes starting with
    // it first, as records of 交易所, 代码, 品种 and 市场; at most `limit`.
    QByteArray search_json(const QString &keyword, int limit = 50) const;

    // Moves the instrument's live price up to `now_ms` and keeps its cached series in step.
    void advance(Instrument &instrument, qint64 now_ms);
    // The latest `count` bars, the last one the bar now in progress.
    QList<Bar> latest(Instrument &instrument, const PeriodSpec &period, qint64 now_ms, int count);
    // Up to `count` bars that start before `before_ms`, oldest first; none before 1990.
    QList<Bar> before(Instrument &instrument, const PeriodSpec &period, qint64 before_ms, qint64 now_ms, int count);

private:
    Series &series(Instrument &instrument, const PeriodSpec &period, qint64 now_ms);
    void start_series(const Instrument &instrument, const PeriodSpec &period, Series &series, qint64 now_ms);
    // Adds one bar before the oldest; false at the history's floor or size limit.
    bool extend_back(const Instrument &instrument, const PeriodSpec &period, Series &series);
    // Brings the series up to now: the bar in progress follows the live price, and bars
    // missed meanwhile are filled by a walk that ends at the live price.
    void sync(const Instrument &instrument, const PeriodSpec &period, Series &series, qint64 now_ms, double dv);
    void evict_series();
    void build_code_lists();

    quint64 m_seed;
    std::map<QString, std::vector<std::unique_ptr<Instrument>>> m_instruments;
    QHash<QString, Instrument *> m_by_key; // market + '\n' + code (and index names)
    QHash<QString, QByteArray> m_code_lists;
    std::vector<Listing> m_listings;
    std::vector<Instrument *> m_with_history;
    int m_series_count = 0;
};

// Builds the four markets' instruments (the catalogue lives in market_catalog.cpp).
std::vector<std::unique_ptr<Instrument>> make_instruments(const QString &market, quint64 seed, qint64 now_ms);

} // namespace demo
