#include "core/chinese_calendar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include <libnova/nutation.h>
#include <libnova/solar.h>

#include <QTimeZone>

#include "core/logger.h"

namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;
constexpr double kRadPerDeg = std::numbers::pi / 180.0;
constexpr double kArcsec = 1.0 / 3600.0; // in degrees
constexpr double kUnixEpochJd = 2440587.5;
constexpr double kJ2000Jd = 2451545.0;
constexpr double kMsPerDay = 86400000.0;
constexpr double kSecondsPerDay = 86400.0;
// Mean motion of the sun in longitude, degrees per day (360° per tropical year).
constexpr double kMeanSunSpeed = 360.0 / 365.2422;

double norm360(double deg)
{
    const double r = std::fmod(deg, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

// Difference of two longitudes folded into [-180, 180), so that 359.9° versus 0.1°
// counts as 0.2° short rather than 359.8° past.
double wrap180(double deg)
{
    return norm360(deg + 180.0) - 180.0;
}

// libnova's VSOP87 positions are referred to the ecliptic and equinox of J2000.0, but
// the terms are defined on the ecliptic of date: precess the longitude with the
// ecliptic precession angles η, Π, p of Lieske (1977) for a start epoch of J2000.0
// (as given by Meeus, Astronomical Algorithms, eq. 21.5). Over the years a market
// chart covers the angles are good to far below an arc-second.
double precess_from_j2000(double jde, double lon_deg, double lat_deg)
{
    const double t = (jde - kJ2000Jd) / 36525.0;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double eta = (47.0029 * t - 0.03302 * t2 + 0.000060 * t3) * kArcsec * kRadPerDeg;
    const double pi_ = (174.876384 + (-869.8089 * t + 0.03536 * t2) * kArcsec) * kRadPerDeg;
    const double p = (5029.0966 * t + 1.11113 * t2 - 0.000006 * t3) * kArcsec * kRadPerDeg;
    const double lon = lon_deg * kRadPerDeg;
    const double lat = lat_deg * kRadPerDeg;
    const double a = std::cos(eta) * std::cos(lat) * std::sin(pi_ - lon) - std::sin(eta) * std::sin(lat);
    const double b = std::cos(lat) * std::cos(pi_ - lon);
    return norm360((p + pi_ - std::atan2(a, b)) * kDegPerRad);
}

// Not thread-safe: ln_get_nutation keeps its last result in static variables (and
// hands it back for any time within 0.1 day of it, an error below 0.01″). Callers hold
// Cache::mutex.
double apparent_longitude_unlocked(double jde)
{
    // Geometric position of the sun: the earth's heliocentric VSOP87 position turned
    // round by 180°; J2000.0 frame, no light time, no nutation.
    ln_helio_posn sun{};
    ln_get_solar_geom_coords(jde, &sun);
    double lon = precess_from_j2000(jde, sun.L, sun.B);
    // VSOP87's dynamical equinox to the FK5 equinox the almanacs use.
    lon -= 0.09033 * kArcsec;
    // Nutation in longitude (IAU 1980) moves the true equinox of date.
    ln_nutation nutation{};
    ln_get_nutation(jde, &nutation);
    lon += nutation.longitude;
    // Annual aberration, which for the sun also accounts for the light time:
    // −20.4898″ divided by the distance in astronomical units.
    lon -= 20.4898 * kArcsec / sun.R;
    return norm360(lon);
}

double jd_ut_to_jde(double jd_ut)
{
    const double year = 2000.0 + (jd_ut - kJ2000Jd) / 365.2425;
    return jd_ut + delta_t_seconds(year) / kSecondsPerDay;
}

double apparent_longitude_at_ut(double jd_ut)
{
    return apparent_longitude_unlocked(jd_ut_to_jde(jd_ut));
}

// The instant (Julian day, UT) near `jd_ut` at which the apparent longitude equals
// `target`. Secant iteration on the wrapped longitude difference; `speed` (degrees
// per day) carries the sun's speed in and the last measured one out, so a guess a
// fraction of a day off converges in two or three evaluations. No value when it does
// not converge.
std::optional<double> find_crossing(double target, double jd_ut, double &speed)
{
    // Stop when the step is below 10 ms: far finer than the model's own accuracy.
    constexpr double kTolerance = 1e-7;
    double prev_jd = 0.0;
    double prev_f = 0.0;
    for (int iteration = 0; iteration < 50; ++iteration) {
        const double f = wrap180(apparent_longitude_at_ut(jd_ut) - target);
        if (iteration > 0 && jd_ut != prev_jd) {
            // The sun moves between 0.95 and 1.02 degrees a day; a slope far outside
            // that is rounding noise on a vanishing step, so keep the last good one.
            const double slope = (f - prev_f) / (jd_ut - prev_jd);
            if (slope > 0.9 && slope < 1.1)
                speed = slope;
        }
        const double step = f / speed;
        prev_jd = jd_ut;
        prev_f = f;
        jd_ut -= step;
        if (std::abs(step) < kTolerance)
            return jd_ut;
    }
    return std::nullopt;
}

const QTimeZone &china_zone()
{
    static const QTimeZone zone = [] {
        QTimeZone z("Asia/Shanghai");
        if (!z.isValid()) {
            // Without the time-zone database: the zone's standard time has been
            // UTC+8 since 1901, so only older dates can differ.
            qCWarning(lcCore) << "time zone Asia/Shanghai unavailable; solar terms use UTC+8";
            z = QTimeZone(8 * 3600);
        }
        return z;
    }();
    return zone;
}

struct YearTerms
{
    QList<SolarTermInstant> terms;          // empty when the year could not be computed
    std::array<qint64, kSolarTermCount> days{}; // China date of each term as a Julian day number, ascending
};

YearTerms compute_year(int year)
{
    YearTerms out;
    if (year < kSolarTermFirstYear || year > kSolarTermLastYear)
        return out;

    const QTimeZone &zone = china_zone();
    QList<SolarTermInstant> terms;
    terms.reserve(kSolarTermCount);

    // First guess for 小寒: the start of the year plus the arc still to go at the mean
    // speed. Each later term starts from the previous one plus 15° at the speed just
    // measured there.
    double speed = kMeanSunSpeed;
    double jd = static_cast<double>(QDate(year, 1, 1).toJulianDay()) - 0.5;
    jd += norm360(solar_term_longitude(0) - apparent_longitude_at_ut(jd)) / speed;
    for (int i = 0; i < kSolarTermCount; ++i) {
        const std::optional<double> root = find_crossing(solar_term_longitude(i), jd, speed);
        if (!root) {
            qCWarning(lcCore) << "solar term" << i << "of" << year << "did not converge";
            return out;
        }
        jd = *root;
        // The root is in UT1, which UTC follows to within 0.9 s.
        const auto ms = static_cast<qint64>(std::llround((jd - kUnixEpochJd) * kMsPerDay));
        SolarTermInstant term;
        term.index = i;
        term.instant = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        // Standard offset, not the wall clock: see the summer-time note in the header.
        term.china_date = term.instant.addSecs(zone.standardTimeOffset(term.instant)).date();
        out.days[static_cast<size_t>(i)] = term.china_date.toJulianDay();
        terms.append(term);
        jd += 15.0 / speed;
    }
    out.terms = terms;
    return out;
}

// One entry per year asked for; entries are never removed, so references into the map
// stay valid after the lock is released.
struct Cache
{
    std::mutex mutex;
    std::map<int, YearTerms> years;
};

Cache &cache()
{
    static Cache c;
    return c;
}

const YearTerms &year_terms(int year)
{
    Cache &c = cache();
    const std::lock_guard lock(c.mutex);
    auto it = c.years.find(year);
    if (it == c.years.end())
        it = c.years.emplace(year, compute_year(year)).first;
    return it->second;
}

} // namespace

QString solar_term_name(int index)
{
    static const std::array<QString, kSolarTermCount> names = {
        QStringLiteral("小寒"), QStringLiteral("大寒"), QStringLiteral("立春"), QStringLiteral("雨水"),
        QStringLiteral("惊蛰"), QStringLiteral("春分"), QStringLiteral("清明"), QStringLiteral("谷雨"),
        QStringLiteral("立夏"), QStringLiteral("小满"), QStringLiteral("芒种"), QStringLiteral("夏至"),
        QStringLiteral("小暑"), QStringLiteral("大暑"), QStringLiteral("立秋"), QStringLiteral("处暑"),
        QStringLiteral("白露"), QStringLiteral("秋分"), QStringLiteral("寒露"), QStringLiteral("霜降"),
        QStringLiteral("立冬"), QStringLiteral("小雪"), QStringLiteral("大雪"), QStringLiteral("冬至"),
    };
    if (index < 0 || index >= kSolarTermCount)
        return {};
    return names[static_cast<size_t>(index)];
}

double solar_term_longitude(int index)
{
    return norm360(285.0 + 15.0 * index);
}

QList<SolarTermInstant> solar_term_instants(int year)
{
    return year_terms(year).terms;
}

std::optional<QString> solar_term_on(QDate china_date)
{
    if (!china_date.isValid())
        return std::nullopt;
    const YearTerms &year = year_terms(china_date.year());
    if (year.terms.isEmpty())
        return std::nullopt;
    const qint64 day = china_date.toJulianDay();
    const auto it = std::lower_bound(year.days.begin(), year.days.end(), day);
    if (it == year.days.end() || *it != day)
        return std::nullopt;
    return solar_term_name(static_cast<int>(it - year.days.begin()));
}

double sun_apparent_longitude(double jde)
{
    const std::lock_guard lock(cache().mutex);
    return apparent_longitude_unlocked(jde);
}

double delta_t_seconds(double y)
{
    // Polynomial fits of Espenak and Meeus to the observed ΔT (and, after 2005, an
    // extrapolation that runs a few seconds high: ΔT has stayed near 69 s since
    // 2018). A few seconds of ΔT move a term by the same few seconds.
    const auto long_term = [](double year) {
        const double u = (year - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    };
    if (y < 1700.0 || y >= 2150.0)
        return long_term(y);
    if (y < 1800.0) {
        const double t = y - 1700.0;
        return 8.83 + 0.1603 * t - 0.0059285 * t * t + 0.00013336 * t * t * t - std::pow(t, 4) / 1174000.0;
    }
    if (y < 1860.0) {
        const double t = y - 1800.0;
        return 13.72 - 0.332447 * t + 0.0068612 * t * t + 0.0041116 * std::pow(t, 3)
            - 0.00037436 * std::pow(t, 4) + 0.0000121272 * std::pow(t, 5)
            - 0.0000001699 * std::pow(t, 6) + 0.000000000875 * std::pow(t, 7);
    }
    if (y < 1900.0) {
        const double t = y - 1860.0;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * std::pow(t, 3)
            - 0.0004473624 * std::pow(t, 4) + std::pow(t, 5) / 233174.0;
    }
    if (y < 1920.0) {
        const double t = y - 1900.0;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * std::pow(t, 3) - 0.000197 * std::pow(t, 4);
    }
    if (y < 1941.0) {
        const double t = y - 1920.0;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * std::pow(t, 3);
    }
    if (y < 1961.0) {
        const double t = y - 1950.0;
        return 29.07 + 0.407 * t - t * t / 233.0 + std::pow(t, 3) / 2547.0;
    }
    if (y < 1986.0) {
        const double t = y - 1975.0;
        return 45.45 + 1.067 * t - t * t / 260.0 - std::pow(t, 3) / 718.0;
    }
    if (y < 2005.0) {
        const double t = y - 2000.0;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * std::pow(t, 3)
            + 0.000651814 * std::pow(t, 4) + 0.00002373599 * std::pow(t, 5);
    }
    if (y < 2050.0) {
        const double t = y - 2000.0;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    return long_term(y) - 0.5628 * (2150.0 - y);
}
