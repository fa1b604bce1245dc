/*
 * Finds where a window of older bars begins by moving its end back along the local calendar. The
 * end is range-checked and turned into local time, the branch for the period moves it, and the
 * result returns to epoch seconds. Each failure leaves through one helper that logs the reason and
 * yields no value.
 */
#include "chart/chart_defs.h"

#include <cmath>

#include <QDateTime>

#include "core/config.h"

Q_LOGGING_CATEGORY(lcChart, "vorn.chart")

namespace {

// Beyond this a time stamp in milliseconds no longer fits the calendar arithmetic.
constexpr double kMaxSeconds = 1.0e13;

std::optional<qint64> fail(const QString &why)
{
    qCCritical(lcChart).noquote() << QStringLiteral("An error occurred adjust_from_to: ") + why;
    return std::nullopt;
}

} // namespace

std::optional<qint64> adjust_from_to(double utc_to, const QString &period)
{
    if (!std::isfinite(utc_to) || std::fabs(utc_to) > kMaxSeconds)
        return fail(QStringLiteral("time out of range: %1").arg(utc_to));
    // Scaling before the cut keeps the milliseconds: 1700000000.5 becomes 1700000000500.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(utc_to * 1000.0)), Qt::LocalTime);
    if (!local.isValid())
        return fail(QStringLiteral("time cannot be converted: %1").arg(utc_to));

    QDateTime start;
    if (period == QLatin1String("D1")) {
        // addDays keeps the local time of day, so across a clock change the span is not an exact
        // multiple of 24 hours.
        start = local.addDays(-KLINE_COUNT);
    } else if (period == QLatin1String("W1")) {
        start = local.addDays(-7LL * KLINE_COUNT);
    } else if (period == QLatin1String("N1")) {
        start = local.addDays(-30LL * KLINE_COUNT);
    } else if (period == QLatin1String("Y1")) {
        start = local.addDays(-365LL * KLINE_COUNT);
    } else {
        bool ok = false;
        // A code of one letter or none leaves an empty text, which fails to parse.
        const qint64 count = period.mid(1).toLongLong(&ok);
        if (!ok || count < 0 || count > 1000000)
            return fail(QStringLiteral("invalid period: '%1'").arg(period));
        // "H4" gives 4 * 60 * 200 = 48000 minutes, "M15" gives 15 * 200 = 3000.
        const qint64 minutes = (period.startsWith(QLatin1Char('H')) ? count * 60 : count) * KLINE_COUNT;
        // Wall-clock arithmetic: the local date and time moved back as if no clock change
        // happened in between, then read as local time again.
        const QDateTime naive = QDateTime(local.date(), local.time(), Qt::UTC).addSecs(-minutes * 60);
        start = QDateTime(naive.date(), naive.time(), Qt::LocalTime);
    }
    if (!start.isValid())
        return fail(QStringLiteral("date cannot be represented for period %1").arg(period));
    return start.toMSecsSinceEpoch() / 1000;
}
