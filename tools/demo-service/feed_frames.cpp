/*
 * Turns quotes, ticks, bars and errors into compact JSON frames. Each frame function builds its
 * text in a writer of its own and passes it to the row helpers, so calls share no state, but begin
 * and end calls must balance across the helpers. Quote rows use Chinese keys and formatted local
 * times, while ticks and bars use English keys and milliseconds. Bar and quote prices are rounded
 * by the instrument on the way out, not in the model.
 */
#include "demo-service/feed_frames.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>

#include "settings/json_writer.h"

namespace demo {

namespace {

using fluent::JsonWriter;

QString time_text(qint64 now_ms)
{
    return QDateTime::fromMSecsSinceEpoch(now_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Expects a value already in percent: 1.5 becomes "1.50%".
QString percent_text(double value)
{
    return QString::number(value, 'f', 2) + QLatin1Char('%');
}

// Stays a number, unlike percent_text: 1.237 becomes 1.24.
double two_places(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// The percentage is taken from the rounded change, so the two columns agree: a previous close of
// 200 and a change of 3 give "1.50%". The previous close must not be zero.
void write_price_row(JsonWriter &out, const Instrument &inst, qint64 now_ms)
{
    const double last = inst.last();
    const double change = inst.rounded(last - inst.prev_close);
    out.begin_object()
        .key(QStringLiteral("代码")).value(inst.code)
        .key(QStringLiteral("品种")).value(inst.name)
        .key(QStringLiteral("涨跌")).value(change)
        .key(QStringLiteral("涨幅")).value(percent_text(100.0 * change / inst.prev_close))
        .key(QStringLiteral("当前价")).value(last)
        .key(QStringLiteral("买价")).value(inst.bid())
        .key(QStringLiteral("卖价")).value(inst.ask())
        .key(QStringLiteral("最高价")).value(inst.rounded(inst.high))
        .key(QStringLiteral("最低价")).value(inst.rounded(inst.low))
        .key(QStringLiteral("昨收")).value(inst.rounded(inst.prev_close))
        .key(QStringLiteral("报价时间")).value(time_text(now_ms))
        .key(QStringLiteral("今开")).value(inst.rounded(inst.open))
        .key(QStringLiteral("成交量")).value(qint64(inst.volume))
        .end_object();
}

void write_index_row(JsonWriter &out, const Instrument &inst, qint64 now_ms)
{
    const double last = inst.last();
    const double change = inst.rounded(last - inst.prev_close);
    // A normal day turns over about 1.2 % and trades volume_min a minute; the volume ratio
    // compares today's pace with that.
    const double day_minutes = std::max(1.0, double((now_ms + 8LL * 3600 * 1000) % (24LL * 3600 * 1000)) / 60000.0);
    // Both market values derive from this, the second as 78 % of it, so they follow the last
    // price.
    const double cap = inst.shares * last;
    out.begin_object()
        .key(QStringLiteral("代码")).value(inst.code)
        .key(QStringLiteral("品种")).value(inst.name)
        .key(QStringLiteral("涨幅")).value(percent_text(100.0 * change / inst.prev_close))
        .key(QStringLiteral("最新")).value(last)
        .key(QStringLiteral("最高")).value(inst.rounded(inst.high))
        .key(QStringLiteral("最低")).value(inst.rounded(inst.low))
        .key(QStringLiteral("今开")).value(inst.rounded(inst.open))
        .key(QStringLiteral("换手率")).value(percent_text(1.2 * inst.volume / (inst.volume_min * 240.0)))
        .key(QStringLiteral("量比")).value(two_places(inst.volume / (inst.volume_min * day_minutes)))
        .key(QStringLiteral("市盈率")).value(two_places(inst.pe * last / inst.base))
        .key(QStringLiteral("成交量")).value(qint64(inst.volume))
        .key(QStringLiteral("成交额")).value(qint64(inst.volume * 100.0 * 12.5))
        .key(QStringLiteral("昨收")).value(inst.rounded(inst.prev_close))
        .key(QStringLiteral("总市值")).value(qint64(cap))
        .key(QStringLiteral("流通市值")).value(qint64(cap * 0.78))
        .key(QStringLiteral("市场")).value(inst.region)
        .key(QStringLiteral("时间")).value(time_text(now_ms))
        .end_object();
}

} // namespace

// The market argument alone sets the topic and the row shape; the rows are not compared with it.
// The pointers must not be null, and an empty list gives an empty data array.
QByteArray quotes_frame(const QString &market, const QList<const Instrument *> &rows, qint64 now_ms)
{
    const bool index = market == QLatin1String("index");
    JsonWriter out(JsonWriter::Style::Compact);
    out.begin_object()
        .key(QStringLiteral("type")).value("update")
        .key(QStringLiteral("topic")).value(QStringLiteral("symbols_list:") + market)
        .key(QStringLiteral("data"))
        .begin_array();
    for (const Instrument *inst : rows) {
        if (index)
            write_index_row(out, *inst, now_ms);
        else
            write_price_row(out, *inst, now_ms);
    }
    out.end_array().end_object();
    return out.text();
}

// The topic joins market and code with a dot, as in "tick:stock.600000". The volume is cut to a
// whole number, and the time goes out as the milliseconds passed in.
QByteArray tick_frame(const Instrument &inst, qint64 now_ms)
{
    JsonWriter out(JsonWriter::Style::Compact);
    out.begin_object()
        .key(QStringLiteral("type")).value("update")
        .key(QStringLiteral("topic")).value(QStringLiteral("tick:") + inst.market + QLatin1Char('.') + inst.code)
        .key(QStringLiteral("data"))
        .begin_object()
        .key(QStringLiteral("symbol")).value(inst.code)
        .key(QStringLiteral("market")).value(inst.market)
        .key(QStringLiteral("last")).value(inst.last())
        .key(QStringLiteral("bid")).value(inst.bid())
        .key(QStringLiteral("ask")).value(inst.ask())
        .key(QStringLiteral("volume")).value(qint64(inst.volume))
        .key(QStringLiteral("ts_local_ms")).value(now_ms)
        .end_object()
        .end_object();
    return out.text();
}

// Carries req_id back so that the reply can be matched to its request. The status text is sent as
// given, but bars are filled in only for "ok" with an instrument; otherwise the array is present
// and empty.
QByteArray bars_frame(const QString &req_id, const Instrument *inst, const QString &timeframe, const QList<Bar> &bars,
                      const QString &status)
{
    const bool ok = status == QLatin1String("ok") && inst;
    JsonWriter out(JsonWriter::Style::Compact);
    out.begin_object()
        .key(QStringLiteral("type")).value("result")
        .key(QStringLiteral("req_id")).value(req_id)
        .key(QStringLiteral("data"))
        .begin_object()
        .key(QStringLiteral("status")).value(status);
    // Without an instrument the symbol key is left out, not sent as null.
    if (inst)
        out.key(QStringLiteral("symbol")).value(inst->code);
    out.key(QStringLiteral("timeframe")).value(timeframe).key(QStringLiteral("bars")).begin_array();
    if (ok) {
        // Volumes are rounded to the nearest whole number here, so 12.6 becomes 13; quote and tick
        // frames cut it to 12.
        for (const Bar &bar : bars) {
            out.begin_object()
                .key(QStringLiteral("t_local_ms")).value(bar.t_ms)
                .key(QStringLiteral("o")).value(inst->rounded(bar.o))
                .key(QStringLiteral("h")).value(inst->rounded(bar.h))
                .key(QStringLiteral("l")).value(inst->rounded(bar.l))
                .key(QStringLiteral("c")).value(inst->rounded(bar.c))
                .key(QStringLiteral("v")).value(qint64(std::round(bar.v)))
                .end_object();
        }
    }
    out.end_array().end_object().end_object();
    return out.text();
}

// Here req_id sits inside the error object, whereas bars_frame puts it at the top level.
QByteArray error_frame(int code, const QString &message, const QString &req_id)
{
    JsonWriter out(JsonWriter::Style::Compact);
    out.begin_object()
        .key(QStringLiteral("type")).value("error")
        .key(QStringLiteral("error"))
        .begin_object()
        .key(QStringLiteral("code")).value(code)
        .key(QStringLiteral("message")).value(message);
    // An empty id means the error answers no particular request, and the key is omitted.
    if (!req_id.isEmpty())
        out.key(QStringLiteral("req_id")).value(req_id);
    out.end_object().end_object();
    return out.text();
}

} // namespace demo
