#include "core/time_helpers.h"

#include <cmath>

#include <QDate>
#include <QStringView>
#include <QTime>

#include "core/logger.h"

namespace {

// Beyond this a time stamp in milliseconds is far outside any four-digit year, and
// still well inside what a qint64 holds, so the conversions below cannot overflow.
constexpr double kMaxAbsMsecs = 1e16;

// Reads a date-time text left to right; each step fails on the first mismatch.
class TextReader
{
public:
    explicit TextReader(QStringView text)
        : m_text(text)
    {
    }

    // Between min_digits and max_digits ASCII digits, taking as many as there are.
    bool number(int min_digits, int max_digits, int &out)
    {
        int value = 0;
        int digits = 0;
        while (digits < max_digits && m_pos < m_text.size()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c < '0' || c > '9')
                break;
            value = value * 10 + (c - '0');
            ++digits;
            ++m_pos;
        }
        out = value;
        return digits >= min_digits;
    }

    bool literal(char16_t c)
    {
        if (m_pos >= m_text.size() || m_text[m_pos].unicode() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool at_end() const { return m_pos == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// "yyyy-M-d H:m" plus ":s" when with_seconds, the whole text, as a local date-time.
std::optional<QDateTime> read_local(QStringView text, bool with_seconds)
{
    TextReader r(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool ok = r.number(4, 4, year) && r.literal('-') && r.number(1, 2, month)
        && r.literal('-') && r.number(1, 2, day) && r.literal(' ') && r.number(1, 2, hour)
        && r.literal(':') && r.number(1, 2, minute)
        && (!with_seconds || (r.literal(':') && r.number(1, 2, second))) && r.at_end();
    if (!ok)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

// The local date-time of a time stamp in milliseconds with everything below the
// second cut off (toward the past, so 09:07:02.999 stays 09:07:02).
std::optional<QDateTime> local_second(double timestamp_ms)
{
    if (!std::isfinite(timestamp_ms) || std::fabs(timestamp_ms) > kMaxAbsMsecs)
        return std::nullopt;
    const auto ms = static_cast<qint64>(std::floor(timestamp_ms));
    qint64 secs = ms / 1000;
    if (ms % 1000 < 0)
        --secs;
    const QDateTime result = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
    if (!result.isValid() || result.date().year() < 1 || result.date().year() > 9999)
        return std::nullopt;
    return result;
}

std::optional<QString> write_local(double timestamp_ms, const QString &layout)
{
    const std::optional<QDateTime> dt = local_second(timestamp_ms);
    if (!dt)
        return std::nullopt;
    return dt->toString(layout);
}

} // namespace

std::optional<qint64> datatime_to_timestamp(const QString &date_str)
{
    const std::optional<QDateTime> dt = read_local(date_str, true);
    if (!dt)
        return std::nullopt;
    return dt->toSecsSinceEpoch();
}

std::optional<qint64> format_to_timestamp(const QString &date_str)
{
    const std::optional<QDateTime> dt = read_local(date_str, false);
    if (!dt)
        return std::nullopt;
    return dt->toMSecsSinceEpoch();
}

std::optional<QString> format_timestamp(double timestamp_ms)
{
    return write_local(timestamp_ms, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QString> format_timestamp_to_date(double timestamp_ms)
{
    return write_local(timestamp_ms, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString convert_now_to_time(const QDateTime &now)
{
    return now.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString time_to_name(const QDateTime &now)
{
    return now.toLocalTime().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
}

std::optional<QString> convert_timestamp_to_time(double timestamp)
{
    return write_local(timestamp * 1000.0, QStringLiteral("HH:mm:ss"));
}

std::optional<qint64> add_hours_to_timestamp(double timestamp, double hours)
{
    const double start_ms = timestamp * 1000.0;
    const double delta_ms = hours * 3600000.0;
    if (!std::isfinite(start_ms) || !std::isfinite(delta_ms) || std::fabs(start_ms) > kMaxAbsMsecs
        || std::fabs(delta_ms) > kMaxAbsMsecs)
        return std::nullopt;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(std::llround(start_ms), Qt::LocalTime);
    // Add on the wall clock: carry the local date and time in a zone without changes
    // (UTC), add there, then read the result back as local time.
    const QDateTime wall = QDateTime(start.date(), start.time(), Qt::UTC).addMSecs(std::llround(delta_ms));
    const QDateTime end(wall.date(), wall.time(), Qt::LocalTime);
    if (!end.isValid())
        return std::nullopt;
    return end.toMSecsSinceEpoch() / 1000; // whole seconds, cut toward zero
}

std::optional<bool> is_today(const QString &input_time_str, const QDateTime &now)
{
    const std::optional<QDateTime> dt = read_local(input_time_str, true);
    if (!dt)
        return std::nullopt;
    return dt->date() == now.toLocalTime().date();
}

void custom_exception_handler(const QString &description)
{
    logger::error(lcCore, QStringLiteral("发生错误: ") + description);
}
