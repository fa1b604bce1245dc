#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Conversions between the date-time texts the screens exchange, time stamps (seconds
// or milliseconds since 1970-01-01 00:00:00 UTC) and clock texts. Every text is local
// wall-clock time of this machine; no zone name or offset is written or read.
//
// Texts are read strictly: the whole text must match its layout (month, day, hour,
// minute and second may have one digit, the year has four). A text that does not
// match, a date that does not exist, or a time stamp that is not a finite number in
// range gives no value; nothing is logged here, the caller decides.
//
// The "now" helpers take the moment as a parameter (default: the current time) so a
// caller or a test can pass a fixed one.

// "yyyy-MM-dd HH:mm:ss" -> whole seconds.
std::optional<qint64> datatime_to_timestamp(const QString &date_str);

// "yyyy-MM-dd HH:mm" -> milliseconds (a whole minute, so a multiple of 60000).
std::optional<qint64> format_to_timestamp(const QString &date_str);

// Milliseconds -> "yyyy-MM-dd HH:mm:ss"; the fraction of the second is dropped,
// never rounded up.
std::optional<QString> format_timestamp(double timestamp_ms);

// Milliseconds -> "yyyy-MM-dd HH:mm"; seconds and below are dropped.
std::optional<QString> format_timestamp_to_date(double timestamp_ms);

// "HH:mm:ss" of the moment, leading zeros kept.
QString convert_now_to_time(const QDateTime &now = QDateTime::currentDateTime());

// "yyyy_MM_dd_HH_mm_ss" of the moment, for file names.
QString time_to_name(const QDateTime &now = QDateTime::currentDateTime());

// Seconds -> "HH:mm:ss".
std::optional<QString> convert_timestamp_to_time(double timestamp);

// The moment `hours` (fractions allowed) later on the local wall clock, in whole
// seconds (cut toward zero). Wall-clock arithmetic: across a daylight-saving change
// the result differs from timestamp + hours * 3600 by the change.
std::optional<qint64> add_hours_to_timestamp(double timestamp, double hours);

// Whether a "yyyy-MM-dd HH:mm:ss" text falls on the local date of `now`. No value for
// a text that does not match: test has_value() before the answer, since an optional
// holding false is itself true in a condition.
std::optional<bool> is_today(const QString &input_time_str,
                             const QDateTime &now = QDateTime::currentDateTime());

// Writes "发生错误: " followed by the description (what went wrong, where, and its
// message) to the shared logger at error level.
void custom_exception_handler(const QString &description);
