#pragma once

#include <optional>

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// The chart's lines reach the shared log; the category lets QT_LOGGING_RULES filter them
// by area ("vorn.chart").
Q_DECLARE_LOGGING_CATEGORY(lcChart)

// Start of the older-history window that ends at utc_to (seconds since the epoch, a
// fraction allowed): utc_to moved back by KLINE_COUNT (200) bars of the period on the local
// wall clock, in whole seconds (cut toward zero). Days, weeks, "months" of 30 days and
// "years" of 365 days for "D1", "W1", "N1" and "Y1"; the number after "H" in hours for other
// codes that begin with "H"; the number after the first letter in minutes for the rest.
// No value, with a line in the log, when the code's number cannot be read or the time
// cannot be represented.
std::optional<qint64> adjust_from_to(double utc_to, const QString &period);
