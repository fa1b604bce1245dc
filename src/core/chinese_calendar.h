#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// The 24 solar terms (节气) of the Chinese calendar, computed astronomically.
//
// A term is the instant the sun's apparent geocentric ecliptic longitude (of date,
// nutation and aberration included) reaches a multiple of 15°. Terms are numbered in
// the order they occur within a calendar year, starting from 小寒: term i falls at
// (285 + 15·i) mod 360 degrees, so 小寒 is 0 (285°), 立春 2 (315°), 春分 5 (0°),
// 夏至 11 (90°), 秋分 17 (180°) and 冬至 23 (270°). Every calendar year holds exactly
// these 24 terms in this order: 小寒 falls around 5 January and 冬至 around 22
// December, far from the turn of the year in any time zone.
//
// Dates are China dates: the calendar's Beijing time, the standard time of the
// "Asia/Shanghai" zone (UTC+8), whatever the machine's own zone is. A term at 00:20
// Beijing time on the 6th is on the 6th although UTC (and every zone west of China)
// still says the 5th, and one at 23:40 on the 5th is on the 5th although Tokyo already
// says the 6th. The summer time China kept from 1986 to 1991 is left out on purpose:
// the Chinese calendar dates its terms in standard time, so 夏至 1990 (23:33 Beijing
// time, 00:33 on the summer-time clock) is on 21 June, as calendars list it.
//
// Instants are good to a few seconds for recent decades and to well within a minute up
// to the 2030s; further away from the present the unknown drift of the earth's rotation
// (ΔT) grows to minutes. Years outside kSolarTermFirstYear..kSolarTermLastYear give no
// terms.
//
// Each year is computed once, on first use, and kept for the life of the process; a
// day's lookup afterwards is a search among that year's 24 dates. The functions may be
// called from any thread.

inline constexpr int kSolarTermCount = 24;
inline constexpr int kSolarTermFirstYear = 1700;
inline constexpr int kSolarTermLastYear = 2300;

struct SolarTermInstant
{
    int index = 0;      // 0 = 小寒 ... 23 = 冬至
    QDateTime instant;  // UTC
    QDate china_date;   // the instant's date in Beijing time
};

// Name of term `index` (0..23), such as "小寒"; empty for an index out of range.
QString solar_term_name(int index);

// The apparent longitude in degrees, [0, 360), at which term `index` falls.
double solar_term_longitude(int index);

// The 24 terms of a calendar year, in order (index 0..23), or an empty list for a year
// out of range.
QList<SolarTermInstant> solar_term_instants(int year);

// Name of the term that falls on this China date, or no value when none does (and for
// an invalid date or a year out of range).
std::optional<QString> solar_term_on(QDate china_date);

// The sun's apparent geocentric ecliptic longitude of date, in degrees [0, 360), at the
// Julian ephemeris day `jde` (Terrestrial Time). Exposed for checks against published
// positions.
double sun_apparent_longitude(double jde);

// ΔT = TT − UT in seconds for a (fractional) Gregorian year.
double delta_t_seconds(double year);
