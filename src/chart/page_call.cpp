/*
 * Builds the text of one script statement that calls a page function. The constructor opens a JSON
 * array in the writer, the argument methods append elements to it, and text() replaces the array's
 * opening bracket with the function name and a parenthesis. The array is never closed, so text()
 * changes nothing and more arguments can follow it.
 */
#include "chart/page_call.h"

#include <QJsonValue>

namespace chart {

namespace {

// The dot is allowed for names such as "chart.setStyles". A null or empty name fails.
bool is_function_name(const char *name)
{
    if (name == nullptr || *name == '\0')
        return false;
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '.' || c == '$';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

PageCall::PageCall(const char *function)
    : m_function(function)
{
    Q_ASSERT_X(is_function_name(function), "PageCall", "a page function is a fixed identifier");
    m_args.begin_array();
}

PageCall &PageCall::arg(const KlineBars &bars)
{
    // A bar's object takes some 120 bytes: one buffer for a history batch.
    m_args.reserve(m_args.view().size() + bars.size() * 128 + 16);
    m_args.begin_array();
    for (const KlineBar &bar : bars) {
        m_args.begin_object()
            .key(QStringLiteral("datetime")).value(bar.datetime)
            .key(QStringLiteral("open")).value(bar.open)
            .key(QStringLiteral("high")).value(bar.high)
            .key(QStringLiteral("low")).value(bar.low)
            .key(QStringLiteral("close")).value(bar.close)
            .key(QStringLiteral("volume")).value(bar.volume)
            .end_object();
    }
    m_args.end_array();
    return *this;
}

PageCall &PageCall::bar_rows(const KlineBars &bars)
{
    // A row takes some 70 bytes: one buffer for a history batch.
    m_args.reserve(m_args.view().size() + bars.size() * 80 + 16);
    m_args.begin_array();
    for (const KlineBar &bar : bars) {
        // A row carries no keys, so position alone tells the fields apart: the order here must
        // stay the one the page reads.
        m_args.begin_array()
            .value(bar.datetime)
            .value(bar.open)
            .value(bar.high)
            .value(bar.low)
            .value(bar.close)
            .value(bar.volume)
            .end_array();
    }
    m_args.end_array();
    return *this;
}

PageCall &PageCall::arg(const TickQuote &tick)
{
    m_args.begin_object()
        .key(QStringLiteral("ask")).value(tick.ask)
        .key(QStringLiteral("bid")).value(tick.bid)
        .key(QStringLiteral("last")).value(tick.last)
        .key(QStringLiteral("symbol")).value(tick.symbol)
        .key(QStringLiteral("timestamp")).value(tick.timestamp)
        .key(QStringLiteral("volume")).value(tick.volume)
        .end_object();
    return *this;
}

QString PageCall::text() const
{
    // The writer holds "[a, b" so far: the arguments without the closing bracket.
    const QByteArrayView args = m_args.view();
    QString out;
    // The exact length: the bracket goes (-1), "(" and ");" come in (+3).
    out.reserve(m_function.size() + args.size() + 2);
    // Skips the leading "[": "[false" with the function "loading" gives "loading(false);". Without
    // arguments the view is just "[", which leaves "loading();".
    out.append(QLatin1StringView(m_function))
        .append(u'(')
        .append(QLatin1StringView(args.constData() + 1, args.size() - 1))
        .append(QLatin1StringView(");"));
    return out;
}

} // namespace chart
