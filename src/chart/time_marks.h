#pragma once

#include <optional>
#include <utility>

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Date texts for the two kinds of marks drawn under daily bars: the solar-term marks
// ("转折" on the trading day nearest a solar term) and the time-window marks (the school's
// fixed dates). The host computes one text per bar from the bar's Asia/Shanghai date and
// hands the list to the page; "无" means no mark.

// One half of the year in the time-window table: a date is in it when its month is one of
// `months` and its day of the month one of `days`.
struct TimeWindowHalf
{
    QSet<int> months;
    QSet<int> days;
};

// The time-window table. Only membership is ever asked of these sets.
struct TimeWindowTable
{
    TimeWindowHalf first_half;                // "上半月"
    TimeWindowHalf second_half;               // "下半月"
    QSet<std::pair<int, int>> star_dates;     // "星": (month, day)
};

// The fixed table, built once.
const TimeWindowTable &SHIJIAN();

// "转折" when a solar term falls on this China date, or on the weekend day next to it (the
// Sunday before a Monday, the Saturday after a Friday), so that a weekend term still marks
// a trading day; "无" otherwise, always on a Saturday or a Sunday, and for an invalid date
// or time.
QString todaySolarTerms(int year_int, int month_int, int day_int, int hour_int, int minute_int);

// The time-window text of a date: the day number ("15") when the date is in the first-half
// or second-half group (tested in that order), "*" and the day number ("*20") when it is a
// star date, else "无". An impossible month or day gives "无".
QString today_mark(int month_int, int day_int);

enum class TimeMarkKind
{
    SolarTerms,   // "iNong": todaySolarTerms of each bar's China date and time
    TimeWindows,  // "shijian": today_mark of each bar's China date
};

// One text per bar and the bar's time (milliseconds since the epoch), in the order of the
// bars.
struct TimeMarks
{
    QStringList texts;
    QList<qint64> times;
};

// The texts of a bar list as the chart page hands it over (objects with a "timestamp" in
// milliseconds), each bar dated in the "Asia/Shanghai" zone. No value for an empty list or
// when a bar's time is not a number.
std::optional<TimeMarks> time_mark_texts(TimeMarkKind kind, const QJsonArray &kline);
