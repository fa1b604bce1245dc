/*
 * Turns a list of bars into one mark text per bar. time_mark_texts shifts each timestamp to
 * Shanghai wall time and asks todaySolarTerms or today_mark about the date; both lists of the
 * result grow together, so equal indexes mean the same bar. One unusable timestamp discards the
 * whole result.
 */
#include "chart/time_marks.h"

#include <cmath>
#include <limits>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QTime>
#include <QTimeZone>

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
    // Hour and minute are only checked for validity; the text depends on the date alone.
    if (!day.isValid() || !QTime::isValid(hour_int, minute_int, 0))
        return kNone;

    // Bars of markets that trade at weekends never carry the mark: the weekend's term
    // belongs to the Friday or Monday next to it.
    const int weekday = day.dayOfWeek();  // Monday 1 ... Sunday 7
    if (weekday == Qt::Saturday || weekday == Qt::Sunday)
        return kNone;

    if (has_term(day))
        return kTurn;
    // A weekend term marks one weekday only: Sunday's goes to Monday and Saturday's to Friday.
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
    // Any listed month combines with any listed day of its half: 15 March gives "15". The halves
    // go first, so 28 November, also a star date, gives "28", while 20 March gives "*20".
    for (const TimeWindowHalf *half : {&table.first_half, &table.second_half}) {
        if (half->months.contains(month_int) && half->days.contains(day_int))
            return day_text;
    }
    if (table.star_dates.contains({month_int, day_int}))
        return QLatin1Char('*') + day_text;
    return kNone;
}

std::optional<TimeMarks> time_mark_texts(TimeMarkKind kind, const QJsonArray &kline)
{
    if (kline.isEmpty())
        return std::nullopt;
    static const QTimeZone china(QByteArrayLiteral("Asia/Shanghai"));
    TimeMarks marks;
    marks.texts.reserve(kline.size());
    marks.times.reserve(kline.size());
    // The zone's offset changes only at its transitions: one lookup per stretch between
    // two of them rather than one per bar.
    qint64 offset_from = 1;
    // The range starts out empty, so the first bar always looks up its offset.
    qint64 offset_until = 0;
    qint64 offset_ms = 0;
    for (const QJsonValue &bar : kline) {
        const QJsonValue t = bar.toObject().value(QStringLiteral("timestamp"));
        const double value = t.toDouble();
        if (!t.isDouble() || !std::isfinite(value) || std::abs(value) > 1e15)
            return std::nullopt;
        const qint64 ms = qint64(value);
        if (ms < offset_from || ms >= offset_until) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
            offset_ms = qint64(china.offsetFromUtc(at)) * 1000;
            // previousTransition looks strictly before its argument; the extra millisecond lets a
            // bar exactly on a transition count it as the start of its stretch.
            const QTimeZone::OffsetData previous = china.previousTransition(at.addMSecs(1));
            const QTimeZone::OffsetData next = china.nextTransition(at);
            offset_from = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch()
                                                   : std::numeric_limits<qint64>::min();
            offset_until = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        }
        // Adding the offset and reading the sum as UTC gives the Shanghai clock: at +8 hours,
        // 16:30 UTC on the 4th becomes 00:30 on the 5th. The stored time stays unshifted.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms + offset_ms, QTimeZone::utc());
        const QDate date = local.date();
        const QTime time = local.time();
        marks.texts.append(kind == TimeMarkKind::SolarTerms
                               ? todaySolarTerms(date.year(), date.month(), date.day(), time.hour(), time.minute())
                               : today_mark(date.month(), date.day()));
        marks.times.append(ms);
    }
    return marks;
}
