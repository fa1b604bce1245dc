#include "feed/feed_protocol.h"

#include <cmath>
#include <ctime>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "feed/result_frame_reader.h"
#include "settings/json_writer.h"

Q_LOGGING_CATEGORY(lcFeed, "vorn.feed")

namespace feed {

std::optional<Command> command_of(const QJsonValue &type)
{
    if (!type.isDouble())
        return std::nullopt;
    const double n = type.toDouble();
    for (Command c : {Command::BoardSubscribe, Command::BoardUnsubscribe, Command::TickFollow, Command::TickUnfollow,
                      Command::History, Command::MoreHistory}) {
        if (n == double(c))
            return c;
    }
    return std::nullopt;
}

namespace {

// Doubles hold every integer up to 2^53 exactly; beyond that a "whole number" is no
// longer one we can carry as qint64 without loss.
constexpr double kMaxExactInteger = 9007199254740992.0;

// A bar time this far from 1970 lies far outside the years 1 to 9999.
constexpr qint64 kMaxAbsMsecs = 10'000'000'000'000'000;

// The JSON value of a number that arrived as an integer literal keeps it exact.
bool is_integer(const QJsonValue &v)
{
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}


void put_digits(char16_t *&p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    p += width;
}

// A civil date and time of day, as the C library's local time gives it.
struct Civil
{
    qint64 year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "yyyy-MM-dd HH:mm:ss", or none outside the years 1 to 9999.
std::optional<QString> civil_text(const Civil &c)
{
    if (c.year < 1 || c.year > 9999)
        return std::nullopt;
    QString text(19, Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    put_digits(p, int(c.year), 4);
    *p++ = u'-';
    put_digits(p, c.month, 2);
    *p++ = u'-';
    put_digits(p, c.day, 2);
    *p++ = u' ';
    put_digits(p, c.hour, 2);
    *p++ = u':';
    put_digits(p, c.minute, 2);
    *p++ = u':';
    put_digits(p, c.second, 2);
    return text;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
qint64 days_from_civil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Civil civil_from_seconds(qint64 secs)
{
    qint64 days = secs / 86400;
    qint64 rest = secs % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return Civil{yoe + era * 400 + (month <= 2), month, day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60)};
}

// Whole seconds in the machine's local time, from the C library, with the local clock's
// lead over UTC at that moment (leap seconds of a "right/" zone included).
struct LocalTime
{
    Civil civil;
    qint64 lead = 0;
};

std::optional<LocalTime> local_time(qint64 secs)
{
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
#ifdef Q_OS_WIN
    if (localtime_s(&tm, &t) != 0)
        return std::nullopt;
#else
    if (!localtime_r(&t, &tm))
        return std::nullopt;
#endif
    const Civil civil{qint64(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    const qint64 local = days_from_civil(civil.year, civil.month, civil.day) * 86400 + civil.hour * 3600
        + civil.minute * 60 + civil.second;
    return LocalTime{civil, local - secs};
}

// "yyyy-MM-dd HH:mm:ss" of whole seconds in the machine's local time. The C library's
// conversion and a fixed layout: a history answer holds a thousand bars, and the general
// date-time text path costs several microseconds each.
std::optional<QString> local_seconds_text(qint64 secs)
{
    const std::optional<LocalTime> local = local_time(secs);
    if (!local)
        return std::nullopt;
    return civil_text(local->civil);
}

// Whole seconds of a bar time, toward the past; none when it lies far outside the years
// 1 to 9999.
std::optional<qint64> bar_seconds(qint64 ms)
{
    if (ms > kMaxAbsMsecs || ms < -kMaxAbsMsecs)
        return std::nullopt;
    // Seconds toward the past, so 06:13:20.999 stays 06:13:20 (and -0.5 s is 07:59:59).
    qint64 secs = ms / 1000;
    if (ms % 1000 < 0)
        --secs;
    return secs;
}

QString compact_json(const QJsonValue &v)
{
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<qint64> whole_number_text(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return negative ? -n : n;
}

QString value_text(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        if (is_integer(v))
            return QString::number(v.toInteger());
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < kMaxExactInteger)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return compact_json(v);
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

bool is_blank(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString().isEmpty();
    case QJsonValue::Double:
        return v.toDouble() == 0.0;
    case QJsonValue::Bool:
        return !v.toBool();
    case QJsonValue::Array:
        return v.toArray().isEmpty();
    case QJsonValue::Object:
        return v.toObject().isEmpty();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return true;
}

std::optional<QString> bar_datetime(const QJsonValue &t_local_ms)
{
    qint64 ms = 0;
    if (is_integer(t_local_ms)) {
        ms = t_local_ms.toInteger();
    } else if (t_local_ms.isDouble()) {
        const double d = std::trunc(t_local_ms.toDouble());
        if (!std::isfinite(d) || std::fabs(d) >= kMaxExactInteger)
            return std::nullopt;
        ms = static_cast<qint64>(d);
    } else if (t_local_ms.isString()) {
        const std::optional<qint64> n = whole_number_text(t_local_ms.toString());
        if (!n)
            return std::nullopt;
        ms = *n;
    } else {
        return std::nullopt;
    }
    return bar_datetime_of_ms(ms);
}

std::optional<QString> bar_datetime_of_ms(qint64 ms)
{
    const std::optional<qint64> secs = bar_seconds(ms);
    if (!secs)
        return std::nullopt;
    return local_seconds_text(*secs);
}

QList<std::optional<QString>> bar_datetimes_of_ms(const QList<qint64> &times)
{
    // The C library's local time costs a microsecond or two a call. Times a bar apart
    // share the clock's lead over UTC: when the earliest and the latest time within an
    // hour have the same lead, every time between them has it too, and their texts follow
    // by arithmetic. That holds unless two changes of the lead that cancel out lie within
    // the hour; in the time zone database the closest such pair is days apart. A run is
    // taken by position, and its times need not be in order: its first is its earliest
    // (no time before it joins), its latest is looked for.
    constexpr qint64 kSpan = 3600;
    const qsizetype n = times.size();
    QList<std::optional<QString>> texts(n);
    QList<std::optional<qint64>> secs(n);
    for (qsizetype i = 0; i < n; ++i)
        secs[i] = bar_seconds(times[i]);
    const auto single = [&](qsizetype i) -> std::optional<LocalTime> {
        if (!secs[i])
            return std::nullopt;
        std::optional<LocalTime> local = local_time(*secs[i]);
        if (local)
            texts[i] = civil_text(local->civil);
        return local;
    };
    qsizetype i = 0;
    while (i < n) {
        const std::optional<LocalTime> first = single(i);
        if (!first) {
            ++i;
            continue;
        }
        const qint64 from = *secs[i];
        qsizetype last = i;
        qsizetype latest = i;
        while (last + 1 < n && secs[last + 1] && *secs[last + 1] >= from
               && *secs[last + 1] - from <= kSpan) {
            ++last;
            if (*secs[last] >= *secs[latest])
                latest = last;
        }
        if (last == i) {
            ++i;
            continue;
        }
        const std::optional<LocalTime> end = single(latest);
        // A leap second (second 60) is read from the library, never worked out.
        if (end && end->lead == first->lead && first->civil.second < 60 && end->civil.second < 60) {
            for (qsizetype k = i + 1; k <= last; ++k)
                if (k != latest)
                    texts[k] = civil_text(civil_from_seconds(*secs[k] + first->lead));
        } else {
            for (qsizetype k = i + 1; k <= last; ++k)
                if (k != latest)
                    single(k);
        }
        i = last + 1;
    }
    return texts;
}

std::optional<KlineBar> read_bar(const QJsonObject &bar)
{
    std::optional<QString> datetime = bar_datetime(bar.value(QLatin1String("t_local_ms")));
    if (!datetime)
        return std::nullopt;
    return KlineBar{
        *std::move(datetime),
        value_text(bar.value(QLatin1String("o"))),
        value_text(bar.value(QLatin1String("h"))),
        value_text(bar.value(QLatin1String("l"))),
        value_text(bar.value(QLatin1String("c"))),
        value_text(bar.value(QLatin1String("v"))),
    };
}

std::optional<TickQuote> read_tick(const QJsonObject &tick, QString *problem)
{
    const QJsonValue ts = tick.value(QLatin1String("ts_local_ms"));
    qint64 seconds = 0;
    if (ts.isDouble()) {
        const double s = std::trunc(ts.toDouble() / 1000.0);
        if (!std::isfinite(s) || std::fabs(s) >= kMaxExactInteger) {
            *problem = QStringLiteral("tick time out of range: ") + value_text(ts);
            return std::nullopt;
        }
        seconds = static_cast<qint64>(s);
    } else if (!ts.isBool() && !ts.isNull() && !ts.isUndefined()) {
        // true counts as 1 ms, which is second 0, like false and a missing time
        *problem = QStringLiteral("tick time is not a number: ") + value_text(ts);
        return std::nullopt;
    }
    return TickQuote{
        tick.value(QLatin1String("ask")),
        tick.value(QLatin1String("bid")),
        tick.value(QLatin1String("last")),
        tick.value(QLatin1String("symbol")),
        QString::number(seconds),
        0,
    };
}

namespace {

// An "update" frame: a quote batch or a tick; other topics are ignored.
void read_update(const QJsonObject &root, ServerFrame &frame)
{
    const QJsonValue topic_value = root.value(QLatin1String("topic"));
    const QString topic = is_blank(topic_value) ? QString() : value_text(topic_value);
    const QJsonValue data = root.value(QLatin1String("data"));
    if (topic.startsWith(QLatin1String("symbols_list:")) && data.isArray()) {
        // One bad row costs that row, not the batch.
        QJsonArray rows;
        for (const QJsonValue &row : data.toArray()) {
            if (row.isObject()) {
                rows.append(row);
            } else if (frame.dropped_rows++ == 0) {
                frame.problem = QStringLiteral("quote row is not an object: ") + value_text(row);
            }
        }
        if (rows.isEmpty() && frame.dropped_rows > 0) {
            frame.kind = ServerFrame::Kind::Failed;
            return;
        }
        frame.quotes = rows;
        frame.kind = ServerFrame::Kind::Quotes;
    } else if (topic.startsWith(QLatin1String("tick:")) && data.isObject()) {
        std::optional<TickQuote> tick = read_tick(data.toObject(), &frame.problem);
        if (!tick) {
            frame.kind = ServerFrame::Kind::Failed;
            return;
        }
        frame.tick = *std::move(tick);
        frame.kind = ServerFrame::Kind::Tick;
    }
}

// The bars of a history answer; bars without a readable time are counted, not kept.
void read_bars(const QJsonArray &list, ServerFrame &frame)
{
    frame.bars.reserve(list.size());
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            continue;
        if (std::optional<KlineBar> bar = read_bar(item.toObject()))
            frame.bars.append(*std::move(bar));
        else
            ++frame.dropped_bars;
    }
}

// A "result" frame: the answer to a history request.
void read_result(const QJsonObject &root, ServerFrame &frame)
{
    frame.kind = ServerFrame::Kind::Result;
    const QJsonValue id = root.value(QLatin1String("req_id"));
    frame.req_id = is_blank(id) ? QString() : value_text(id);
    const QJsonValue data = root.value(QLatin1String("data"));
    if (is_blank(data))
        return; // an empty answer: no bars
    if (!data.isObject()) {
        frame.problem = QStringLiteral("result data is not an object: ") + value_text(data).left(200);
        return;
    }
    const QJsonObject payload = data.toObject();
    const QJsonValue status = payload.value(QLatin1String("status"));
    if (!is_blank(status) && value_text(status) == QLatin1String("retry")) {
        frame.retry = true;
        return;
    }
    const QJsonValue bars = payload.value(QLatin1String("bars"));
    if (bars.isArray())
        read_bars(bars.toArray(), frame);
}

// An "error" frame: its error value as text.
void read_error(const QJsonObject &root, ServerFrame &frame)
{
    frame.kind = ServerFrame::Kind::Error;
    const QJsonValue value = root.value(QLatin1String("error"));
    frame.error_text = is_blank(value) ? QStringLiteral("{}") : value_text(value);
}

} // namespace

ServerFrame parse_frame(const QString &text)
{
    if (std::optional<ServerFrame> frame = read_result_frame(text))
        return *std::move(frame);
    return parse_frame_tree(text);
}

ServerFrame parse_frame_tree(const QString &text)
{
    ServerFrame frame;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        frame.kind = ServerFrame::Kind::NotJson;
        frame.problem = error.errorString();
        return frame;
    }
    if (!doc.isObject()) {
        frame.kind = ServerFrame::Kind::Failed;
        frame.problem = QStringLiteral("frame is not a JSON object");
        return frame;
    }
    const QJsonObject root = doc.object();
    const QJsonValue type = root.value(QLatin1String("type"));
    if (!type.isString())
        return frame;
    const QString kind = type.toString();
    if (kind == QLatin1String("update"))
        read_update(root, frame);
    else if (kind == QLatin1String("result"))
        read_result(root, frame);
    else if (kind == QLatin1String("error"))
        read_error(root, frame);
    return frame;
}

QByteArray action_frame(const QString &action, const Params &params, const QString &req_id)
{
    fluent::JsonWriter w(fluent::JsonWriter::Style::Compact);
    w.begin_object().key(QStringLiteral("action")).value(action).key(QStringLiteral("params")).begin_object();
    for (const auto &[name, value] : params) {
        w.key(name).value(value);
    }
    w.end_object();
    if (!req_id.isEmpty())
        w.key(QStringLiteral("req_id")).value(req_id);
    w.end_object();
    return w.text();
}

QByteArray symbols_subscribe_frame(const QString &market, const QStringList &symbols)
{
    return action_frame(QStringLiteral("symbols_list.subscribe"),
                        {{QStringLiteral("market"), market},
                         {QStringLiteral("symbols"), QJsonArray::fromStringList(symbols)}});
}

QByteArray symbols_unsubscribe_frame(const QString &market)
{
    return action_frame(QStringLiteral("symbols_list.unsubscribe"),
                        {{QStringLiteral("market"), market}, {QStringLiteral("symbols"), QJsonArray()}});
}

QByteArray tick_subscribe_frame(const QString &market, const QString &symbol)
{
    return action_frame(QStringLiteral("tick.subscribe"),
                        {{QStringLiteral("market"), market}, {QStringLiteral("symbol"), symbol}});
}

QByteArray tick_unsubscribe_frame(const QString &market, const QString &symbol)
{
    return action_frame(QStringLiteral("tick.unsubscribe"),
                        {{QStringLiteral("market"), market}, {QStringLiteral("symbol"), symbol}});
}

QByteArray kline_sync_frame(const QString &market, const QString &symbol, const QString &timeframe,
                            qint64 from_time, const QString &req_id)
{
    return action_frame(QStringLiteral("kline.sync"),
                        {{QStringLiteral("market"), market},
                         {QStringLiteral("symbol"), symbol},
                         {QStringLiteral("timeframe"), timeframe},
                         {QStringLiteral("from_time"), from_time}},
                        req_id);
}

QString feed_command(Command type, const std::function<void(fluent::JsonWriter &)> &data)
{
    fluent::JsonWriter w(fluent::JsonWriter::Style::Compact);
    w.begin_object().key(QStringLiteral("type")).value(int(type));
    if (data) {
        w.key(QStringLiteral("data")).begin_object();
        data(w);
        w.end_object();
    }
    w.end_object();
    return QString::fromUtf8(w.text());
}

QString make_req_id(HistoryKind kind, qint64 now_ms, qint64 seq)
{
    return (kind == HistoryKind::Kline ? QStringLiteral("kline-") : QStringLiteral("more-"))
        + QString::number(now_ms) + QLatin1Char('-') + QString::number(seq);
}

QList<QByteArray> restore_frames(const Subscriptions &subs)
{
    QList<QByteArray> frames;
    frames.reserve(subs.markets.size() + 1);
    for (const auto &[market, codes] : subs.markets)
        frames.append(symbols_subscribe_frame(market, codes));
    if (subs.tick)
        frames.append(tick_subscribe_frame(subs.tick->market, subs.tick->symbol));
    return frames;
}

} // namespace feed
