#include "chart/time_marks.h"

#include <optional>

#include <QDate>
#include <QTime>

#include "core/chinese_calendar.h"

namespace {

const QString kTurn = QStringLiteral("转折");
const QString kNone = QStringLiteral("无");

bool has_term(const QDate &day)
{
    return solar_term_on(day).has_value();
}

} // namespace

const TimeWindowTable &SHIJIAN()
{
    static const TimeWindowTable table{
        {{1, 2, 3, 4, 5, 6}, {6, 15, 21, 28}},
        {{7, 8, 9, 10, 11, 12}, {8, 15, 23, 28}},
        {{1, 25}, {3, 20}, {5, 12}, {6, 14}, {7, 19}, {8, 6}, {9, 18}, {10, 31}, {11, 28}, {12, 31}},
    };
    return table;
}

QString todaySolarTerms(int year_int, int month_int, int day_int, int hour_int, int minute_int)
{
    const QDate day(year_int, month_int, day_int);
    if (!day.isValid() || !QTime::isValid(hour_int, minute_int, 0))
        return kNone;

    // Bars of markets that trade at weekends never carry the mark: the weekend's term
    // belongs to the Friday or Monday next to it.
    const int weekday = day.dayOfWeek();  // Monday 1 ... Sunday 7
    if (weekday == Qt::Saturday || weekday == Qt::Sunday)
        return kNone;

    if (has_term(day))
        return kTurn;
    if (weekday == Qt::Monday && has_term(day.addDays(-1)))
        return kTurn;
    if (weekday == Qt::Friday && has_term(day.addDays(1)))
        return kTurn;
    return kNone;
}

QString today_mark(int month_int, int day_int)
{
    // A leap year, so that 29 February counts as a real date.
    if (!QDate::isValid(2000, month_int, day_int))
        return kNone;

    const TimeWindowTable &table = SHIJIAN();
    const QString day_text = QString::number(day_int);
    for (const TimeWindowHalf *half : {&table.first_half, &table.second_half}) {
        if (half->months.contains(month_int) && half->days.contains(day_int))
            return day_text;
    }
    if (table.star_dates.contains({month_int, day_int}))
        return QLatin1Char('*') + day_text;
    return kNone;
}
