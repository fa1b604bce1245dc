/*
 * Simulates price quotes and bar history for a set of instruments, generated from a seed rather
 * than read from a feed. The constructor builds the instruments, their lookup keys and a JSON code
 * list per market. Bar requests go through latest or before, which first advance the instrument's
 * live price to the given time, then fetch or create the cached series, then grow it backwards as
 * far as needed. Live price and bars share one state: advance pushes each move into the
 * instrument's held series, and sync fills bars missed in between so that the last close equals
 * the live price.
 */
#include "demo-service/market_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QDate>

#include "settings/json_writer.h"

namespace demo {

namespace {

constexpr qint64 kMinuteMs = 60LL * 1000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// China time, which has kept no daylight saving since 1991.
constexpr qint64 kChinaOffsetMs = 8LL * 3600 * 1000;
// Bars kept per series, and series kept in all (the oldest-used go first): a few tens of
// megabytes at most.
constexpr std::size_t kMaxBars = 10000;
constexpr int kMaxSeries = 200;
// Pull of the history walk back to the instrument's level, per bar.
constexpr double kPullPerBar = 0.01;
// The live walk runs a little hotter than the history, so a watched board visibly moves,
// and is pulled back with a half-life of a few hours.
constexpr double kLiveBoost = 2.0;
constexpr double kLivePullPerMinute = 0.002;

// Rounds towards minus infinity, where plain division rounds towards zero, so times before 1970
// fall in the right bucket. With a = -1 and b = 60000, q is 0 with a remainder and differing
// signs, so the result is -1.
qint64 floor_div(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 by the China calendar. The day changes at 16:00 UTC, so 57,600,000 ms is
// already day 1.
qint64 china_day(qint64 t_ms)
{
    return floor_div(t_ms + kChinaOffsetMs, kDayMs);
}

// Must stay defined above kHistoryFloorMs, whose initialiser reads it through date_start at
// start-up; namespace-scope objects in one source file are initialised in order of definition.
const QDate kEpochDate(1970, 1, 1);

QDate day_date(qint64 day)
{
    return kEpochDate.addDays(day);
}

// The UTC time of China midnight, the inverse of china_day: 1970-01-01 gives -28,800,000.
qint64 date_start(const QDate &date)
{
    return kEpochDate.daysTo(date) * kDayMs - kChinaOffsetMs;
}

// History begins here; older-history requests before it get no bars.
const qint64 kHistoryFloorMs = date_start(QDate(1990, 1, 1));

// The bar's high and low around its open and close.
void extremes(Rng &rng, Bar &bar, double sigma)
{
    // The exponent is never negative here and never positive for the low, so h and l always
    // enclose both open and close. Each call takes two normal draws, which makes it part of the
    // generator's draw order.
    bar.h = std::max(bar.o, bar.c) * std::exp(0.5 * sigma * std::abs(rng.normal()));
    bar.l = std::min(bar.o, bar.c) * std::exp(-0.5 * sigma * std::abs(rng.normal()));
}

// Fills a bar whose close is known with an open drawn backwards: the step from open to
// close leans towards the level, so looking back the walk wanders away from it no
// further than a mean-reverting price would.
void back_fill(const Instrument &inst, Rng &rng, Bar &bar, double sigma, double volume)
{
    // With a base of 100, a close of 110 and no noise, r is 0.01 * ln(1.1), about 0.00095, and the
    // open comes out near 109.9, slightly nearer the base than the close. The base and close must
    // be positive for the logarithm.
    const double r = kPullPerBar * std::log(bar.c / inst.base) + sigma * rng.normal();
    bar.o = bar.c * std::exp(-r);
    extremes(rng, bar, sigma);
    // The floor of 1 keeps a quiet or very short bar from showing zero volume.
    bar.v = std::max(1.0, std::round(volume * rng.lognormal(0.45)));
}

QString percent_text(double value)
{
    return QString::number(value, 'f', 2) + QLatin1Char('%');
}

} // namespace

// ---- periods ---------------------------------------------------------------------------

const PeriodSpec *find_period(const QString &code)
{
    using Unit = PeriodSpec::Unit;
    // The last field scales volatility and volume, not time. For the calendar periods it is a
    // multiple of the 240 given to a day: 5, 21, 63 and 252 days for week, month, quarter and
    // year. Their ms is 0 because bar_start and shift_bar work out their bounds from the calendar.
    static const std::array<PeriodSpec, 11> periods{{
        {QStringLiteral("M1"), Unit::Fixed, kMinuteMs, 1},
        {QStringLiteral("M5"), Unit::Fixed, 5 * kMinuteMs, 5},
        {QStringLiteral("M15"), Unit::Fixed, 15 * kMinuteMs, 15},
        {QStringLiteral("M30"), Unit::Fixed, 30 * kMinuteMs, 30},
        {QStringLiteral("H1"), Unit::Fixed, 60 * kMinuteMs, 60},
        {QStringLiteral("H4"), Unit::Fixed, 240 * kMinuteMs, 240},
        {QStringLiteral("D1"), Unit::Day, 0, 240},
        {QStringLiteral("W1"), Unit::Week, 0, 1200},
        {QStringLiteral("N1"), Unit::Month, 0, 5040},
        {QStringLiteral("J1"), Unit::Quarter, 0, 15120},
        {QStringLiteral("Y1"), Unit::Year, 0, 60480},
    }};
    // The returned pointer refers to the static table, so it stays valid and may be kept. An
    // unknown code gives null, which callers must check.
    for (const PeriodSpec &p : periods) {
        if (p.code.compare(code, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

qint64 bar_start(const PeriodSpec &period, qint64 t_ms)
{
    using Unit = PeriodSpec::Unit;
    // Fixed bars are cut on UTC without the China offset. That still lines up with China midnight
    // because each fixed length divides eight hours evenly; a three-hour period would not.
    if (period.unit == Unit::Fixed)
        return floor_div(t_ms, period.ms) * period.ms;
    const qint64 day = china_day(t_ms);
    if (period.unit == Unit::Day)
        return day * kDayMs - kChinaOffsetMs;
    // Day 0 gives (0 + 7 + 3) % 7 = 3, so its week starts at day -3, a Monday. The added 7 keeps
    // the result from going negative for days before 1970.
    if (period.unit == Unit::Week) // 1970-01-01 was a Thursday; weeks begin on Monday
        return (day - ((day % 7 + 7 + 3) % 7)) * kDayMs - kChinaOffsetMs;
    const QDate date = day_date(day);
    if (period.unit == Unit::Month)
        return date_start(QDate(date.year(), date.month(), 1));
    // Integer division drops the month to the first of its quarter: August gives 7 / 3 * 3 + 1 =
    // 7, July.
    if (period.unit == Unit::Quarter)
        return date_start(QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1));
    return date_start(QDate(date.year(), 1, 1));
}

namespace {

// Expects start_ms to be a bar start. The month, quarter and year cases then step from the first
// of a month, so QDate never has to shorten the day, and stepping forward and back returns to the
// same place.
qint64 shift_bar(const PeriodSpec &period, qint64 start_ms, int steps)
{
    using Unit = PeriodSpec::Unit;
    switch (period.unit) {
    case Unit::Fixed:
        return start_ms + steps * period.ms;
    case Unit::Day:
        return start_ms + steps * kDayMs;
    case Unit::Week:
        return start_ms + steps * 7 * kDayMs;
    case Unit::Month:
        return date_start(day_date(china_day(start_ms)).addMonths(steps));
    case Unit::Quarter:
        return date_start(day_date(china_day(start_ms)).addMonths(3 * steps));
    case Unit::Year:
        return date_start(day_date(china_day(start_ms)).addYears(steps));
    }
    return start_ms;
}

} // namespace

qint64 next_bar_start(const PeriodSpec &period, qint64 start_ms)
{
    return shift_bar(period, start_ms, 1);
}

qint64 previous_bar_start(const PeriodSpec &period, qint64 start_ms)
{
    return shift_bar(period, start_ms, -1);
}

// ---- instruments ---------------------------------------------------------------------------

double Instrument::unit() const
{
    return std::pow(10.0, -digits);
}

double Instrument::rounded(double value) const
{
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

// ---- the model ---------------------------------------------------------------------------

MarketModel::MarketModel(quint64 seed, qint64 now_ms)
    : m_seed(seed)
{
    for (const QString &market : markets()) {
        auto list = make_instruments(market, seed, now_ms);
        for (const auto &inst : list) {
            m_by_key.insert(market + QLatin1Char('\n') + inst->code, inst.get());
            m_listings.push_back({inst->exchange, inst->code, inst->name, market});
        }
        // An index can also be looked up by its name. This runs after the codes of the whole list
        // are in, so a name never displaces a code, and of two equal names the first keeps the
        // key.
        if (market == QLatin1String("index")) {
            for (const auto &inst : list) {
                const QString key = market + QLatin1Char('\n') + inst->name;
                if (!m_by_key.contains(key))
                    m_by_key.insert(key, inst.get());
            }
        }
        // The raw pointers in m_by_key stay good across this move, since moving the vector moves
        // the owning pointers and not the instruments themselves.
        m_instruments[market] = std::move(list);
    }
    // Has to come last, as it reads the instruments just stored.
    build_code_lists();
}

MarketModel::~MarketModel() = default;

const QStringList &MarketModel::markets()
{
    static const QStringList list{QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign"),
                                  QStringLiteral("index")};
    return list;
}

// An unknown market yields a shared empty list, so callers can loop over the result without a
// check.
const std::vector<std::unique_ptr<Instrument>> &MarketModel::instruments(const QString &market) const
{
    static const std::vector<std::unique_ptr<Instrument>> none;
    const auto it = m_instruments.find(market);
    return it == m_instruments.end() ? none : it->second;
}

Instrument *MarketModel::find(const QString &market, const QString &key) const
{
    return m_by_key.value(market + QLatin1Char('\n') + key, nullptr);
}

// Each list is a snapshot: advance does not rewrite it, so its prices are those at the time of
// building. The keys are part of the output that clients read.
void MarketModel::build_code_lists()
{
    for (const QString &market : markets()) {
        const bool future = market == QLatin1String("future");
        fluent::JsonWriter out(fluent::JsonWriter::Style::Compact);
        out.begin_array();
        for (const auto &inst : instruments(market)) {
            out.begin_object()
                .key(QStringLiteral("代码")).value(inst->code)
                .key(QStringLiteral("品种")).value(inst->name)
                .key(QStringLiteral("精度")).value(inst->digits)
                .key(QStringLiteral("交易所")).value(inst->exchange);
            if (future) {
                out.key(QStringLiteral("产品ID")).value(inst->product)
                    .key(QStringLiteral("主力")).value(inst->master)
                    .key(QStringLiteral("期数")).value(inst->series)
                    .key(QStringLiteral("夜盘")).value(inst->night);
            }
            const double last = inst->last();
            // The percentage is taken from this rounded change, so the two printed figures agree:
            // 10.50 against a previous close of 10.00 gives 0.50 and 5.00%. prev_close must not be
            // zero.
            const double change = inst->rounded(last - inst->prev_close);
            out.key(QStringLiteral("最新价")).value(last)
                .key(QStringLiteral("涨跌")).value(change)
                .key(QStringLiteral("涨幅")).value(percent_text(100.0 * change / inst->prev_close))
                .key(QStringLiteral("成交量")).value(qint64(inst->volume))
                .end_object();
        }
        out.end_array();
        m_code_lists.insert(market, out.text());
    }
}

// An unknown market gives an empty byte array, which is not the same as an empty JSON array.
QByteArray MarketModel::code_list_json(const QString &market) const
{
    return m_code_lists.value(market);
}

QByteArray MarketModel::search_json(const QString &keyword, int limit) const
{
    const QString key = keyword.trimmed();
    fluent::JsonWriter out(fluent::JsonWriter::Style::Compact);
    out.begin_array();
    // A blank keyword would match every listing, so it yields an empty array instead. A limit of
    // zero or less does the same, because both loops stop at once.
    if (!key.isEmpty()) {
        std::vector<const Listing *> found;
        // Codes that begin with the text first, then any other match, each in list order.
        for (const Listing &l : m_listings) {
            if (int(found.size()) >= limit)
                break;
            if (l.code.startsWith(key, Qt::CaseInsensitive))
                found.push_back(&l);
        }
        for (const Listing &l : m_listings) {
            if (int(found.size()) >= limit)
                break;
            // Leaving out prefix matches here keeps a listing from appearing twice.
            if (!l.code.startsWith(key, Qt::CaseInsensitive)
                && (l.code.contains(key, Qt::CaseInsensitive) || l.name.contains(key, Qt::CaseInsensitive)))
                found.push_back(&l);
        }
        for (const Listing *l : found) {
            // The server's order: code, name, market key, exchange key.
            out.begin_object()
                .key(QStringLiteral("代码")).value(l->code)
                .key(QStringLiteral("品种")).value(l->name)
                .key(QStringLiteral("市场")).value(l->market)
                .key(QStringLiteral("交易所")).value(l->exchange)
                .end_object();
        }
    }
    out.end_array();
    return out.text();
}

void MarketModel::advance(Instrument &inst, qint64 now_ms)
{
    // Repeated calls with the same time, or an earlier one, neither move the price nor consume
    // random draws.
    if (now_ms <= inst.updated_ms)
        return;
    const qint64 today = china_day(now_ms);
    // Runs before the price moves, so the first move of the day already counts in the new day's
    // high, low and volume. After a gap of several days the reference is the last price before the
    // gap.
    if (today != inst.day) {
        // A new trading day: yesterday's last price becomes the reference.
        inst.day = today;
        inst.prev_close = inst.price;
        inst.open = inst.price;
        inst.high = inst.price;
        inst.low = inst.price;
        inst.volume = 0;
        inst.turnover = 0;
    }
    const double minutes = double(now_ms - inst.updated_ms) / double(kMinuteMs);
    inst.updated_ms = now_ms;
    // Independent moves add up in variance, so the spread grows with the square root of time: four
    // minutes give twice the spread of one. The result thus depends little on how often this is
    // called.
    const double sigma = kLiveBoost * inst.sigma_min * std::sqrt(minutes);
    // The share pulled back is capped at 1, reached after 500 minutes. Without the cap a longer
    // gap would throw the price past its base to the other side. One hour takes off 0.12 of the
    // log distance.
    const double pull = std::min(1.0, kLivePullPerMinute * minutes) * std::log(inst.price / inst.base);
    inst.price *= std::exp(-pull + sigma * inst.rng.normal());
    inst.high = std::max(inst.high, inst.price);
    inst.low = std::min(inst.low, inst.price);
    const double dv = std::round(inst.volume_min * minutes * inst.rng.lognormal(0.5));
    inst.volume += dv;
    inst.turnover += dv * inst.price;
    // Every held period gets the same price and volume step. sync changes only the series'
    // contents, never the map being looped over.
    for (auto &[code, series] : inst.history) {
        if (const PeriodSpec *period = find_period(code))
            sync(inst, *period, series, now_ms, dv);
    }
}

Series &MarketModel::series(Instrument &inst, const PeriodSpec &period, qint64 now_ms)
{
    auto it = inst.history.find(period.code);
    if (it == inst.history.end()) {
        // Eviction comes before the insertion, so the new entry, not yet stamped with a time,
        // cannot be the one chosen. It also erases a map entry, so a reference returned by an
        // earlier call may no longer be valid.
        if (m_series_count >= kMaxSeries)
            evict_series();
        it = inst.history.emplace(period.code, Series{}).first;
        start_series(inst, period, it->second, now_ms);
        ++m_series_count;
        if (std::find(m_with_history.begin(), m_with_history.end(), &inst) == m_with_history.end())
            m_with_history.push_back(&inst);
    } else {
        // Passes no volume because advance has already added it; adding it here would count it
        // twice.
        sync(inst, period, it->second, now_ms, 0);
    }
    it->second.used_ms = now_ms;
    return it->second;
}

void MarketModel::start_series(const Instrument &inst, const PeriodSpec &period, Series &s, qint64 now_ms)
{
    const QString key = inst.market + QLatin1Char('|') + inst.code + QLatin1Char('|') + period.code;
    s.bars.clear();
    // Seeds come from the model's seed and the series key, so they are the same on each start. Two
    // generators are kept apart so that fetching more history does not alter the draws used for
    // bars filled in later.
    s.back = Rng(stable_hash(m_seed, QStringLiteral("back|") + key));
    s.bridge = Rng(stable_hash(m_seed, QStringLiteral("bridge|") + key));
    // The bar in progress ends at the live price; the walk runs backwards from there.
    const qint64 start = bar_start(period, now_ms);
    const double elapsed = double(now_ms - start) / double(next_bar_start(period, start) - start);
    // An hourly bar 15 minutes old gets a fraction of 0.25: a quarter of the volume and half the
    // spread of a full one. The lower bound keeps a bar that has only just begun from being
    // completely flat.
    const double fraction = std::clamp(elapsed, 0.02, 1.0);
    Bar last;
    last.t_ms = start;
    last.c = inst.price;
    back_fill(inst, s.back, last, inst.sigma_min * std::sqrt(period.minutes * fraction),
              inst.volume_min * period.minutes * fraction);
    s.bars.push_back(last);
}

// Adds exactly one older bar, or returns false when the series is empty, full or at the history
// floor. Callers rely on that false to end their loops.
bool MarketModel::extend_back(const Instrument &inst, const PeriodSpec &period, Series &s)
{
    if (s.bars.empty() || s.bars.size() >= kMaxBars)
        return false;
    const Bar &oldest = s.bars.front();
    const qint64 t = previous_bar_start(period, oldest.t_ms);
    if (t < kHistoryFloorMs)
        return false;
    const double sigma = inst.sigma_min * std::sqrt(period.minutes);
    Bar bar;
    bar.t_ms = t;
    // A small gap between a bar's close and the next bar's open, as between sessions.
    bar.c = oldest.o * std::exp(0.1 * sigma * s.back.normal());
    back_fill(inst, s.back, bar, sigma, inst.volume_min * period.minutes);
    s.bars.push_front(bar);
    return true;
}

void MarketModel::sync(const Instrument &inst, const PeriodSpec &period, Series &s, qint64 now_ms, double dv)
{
    if (s.bars.empty())
        return;
    Bar &last = s.bars.back();
    const qint64 start = bar_start(period, now_ms);
    // Still the same bar: only close, range and volume move, and the open stays. A time earlier
    // than the last bar also lands here, so bars are never added out of order.
    if (start <= last.t_ms) {
        last.c = inst.price;
        last.h = std::max(last.h, last.c);
        last.l = std::min(last.l, last.c);
        last.v += dv;
        return;
    }
    std::vector<qint64> starts;
    // The starts are gathered before any bar is made, because the bridge needs their number and
    // the limit must be checked first. For one-minute bars the limit is passed after just under
    // seven days.
    for (qint64 t = next_bar_start(period, last.t_ms); t <= start; t = next_bar_start(period, t)) {
        starts.push_back(t);
        if (starts.size() > kMaxBars) {
            // Away too long to fill: begin this series afresh at the live price.
            start_series(inst, period, s, now_ms);
            return;
        }
    }
    // A walk over the missed bars pinned to the live price at its end (a Brownian bridge),
    // so the series and the quotes agree.
    const std::size_t n = starts.size();
    const double sigma = inst.sigma_min * std::sqrt(period.minutes);
    std::vector<double> walk(n + 1, 0.0);
    for (std::size_t i = 1; i <= n; ++i)
        walk[i] = walk[i - 1] + sigma * s.bridge.normal();
    const double p0 = last.c;
    const double target = std::log(inst.price / p0);
    double previous = p0;
    for (std::size_t i = 1; i <= n; ++i) {
        Bar bar;
        bar.t_ms = starts[i - 1];
        bar.o = previous;
        // walk[n] - target is how far the free walk misses the live price, and bar i removes i/n
        // of that. If four bars end at 0.03 with a target of 0.01, the second loses 0.01 and the
        // fourth 0.02, so the last close is exactly the live price.
        bar.c = p0 * std::exp(walk[i] - double(i) / double(n) * (walk[n] - target));
        extremes(s.bridge, bar, sigma);
        double volume = inst.volume_min * period.minutes;
        // The final bar is still in progress, so it gets only the share of volume for the time
        // elapsed. The dv argument is not used for new bars; their volume is modelled.
        if (i == n) {
            const qint64 end = next_bar_start(period, bar.t_ms);
            volume *= std::clamp(double(now_ms - bar.t_ms) / double(end - bar.t_ms), 0.02, 1.0);
        }
        bar.v = std::max(1.0, std::round(volume * s.bridge.lognormal(0.45)));
        s.bars.push_back(bar);
        previous = bar.c;
    }
    while (s.bars.size() > kMaxBars)
        s.bars.pop_front();
}

void MarketModel::evict_series()
{
    Instrument *owner = nullptr;
    QString period;
    qint64 oldest = std::numeric_limits<qint64>::max();
    // Looks only at instruments that hold a series. On equal times the first one found goes.
    for (Instrument *inst : m_with_history) {
        for (const auto &[code, s] : inst->history) {
            if (s.used_ms < oldest) {
                oldest = s.used_ms;
                owner = inst;
                // A copy, so the key outlives the map entry erased below.
                period = code;
            }
        }
    }
    if (!owner)
        return;
    owner->history.erase(period);
    --m_series_count;
    // Keeps m_with_history to instruments with at least one series, without repeats, as series
    // adds them.
    if (owner->history.empty())
        m_with_history.erase(std::find(m_with_history.begin(), m_with_history.end(), owner));
}

QList<Bar> MarketModel::latest(Instrument &inst, const PeriodSpec &period, qint64 now_ms, int count)
{
    // The price must be advanced first, since a newly started series is anchored to it.
    advance(inst, now_ms);
    Series &s = series(inst, period, now_ms);
    while (int(s.bars.size()) < count && extend_back(inst, period, s)) {
    }
    // With 300 bars and a count of 100, first is 200. Too few bars returns what there is, and a
    // count of zero or less returns none. The last bar returned is the one in progress.
    const std::size_t first = s.bars.size() - std::min<std::size_t>(s.bars.size(), std::size_t(std::max(count, 0)));
    return QList<Bar>(s.bars.begin() + qsizetype(first), s.bars.end());
}

QList<Bar> MarketModel::before(Instrument &inst, const PeriodSpec &period, qint64 before_ms, qint64 now_ms, int count)
{
    advance(inst, now_ms);
    Series &s = series(inst, period, now_ms);
    // Reach back past the asked-for time first, then gather up to `count` bars before it.
    while (s.bars.front().t_ms >= before_ms) {
        if (!extend_back(inst, period, s))
            return {};
    }
    // Relies on bars being in ascending time order. A bar starting exactly at before_ms is left
    // out, so a caller can pass its oldest bar's time and get no duplicate.
    const auto end = std::lower_bound(s.bars.begin(), s.bars.end(), before_ms,
                                      [](const Bar &bar, qint64 t) { return bar.t_ms < t; });
    // Turned into a count right away, because adding bars at the front can invalidate the
    // iterator.
    auto available = std::distance(s.bars.begin(), end);
    while (available < count && extend_back(inst, period, s))
        ++available;
    // extend_back added at the front, so the bars before the time are the first `available`.
    const auto take = std::min<qint64>(available, std::max(count, 0));
    // With 120 available and a count of 50 this returns positions 70 to 119, the bars closest to
    // the asked-for time, oldest first.
    return QList<Bar>(s.bars.begin() + (available - take), s.bars.begin() + available);
}

} // namespace demo
