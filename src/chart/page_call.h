#pragma once

#include <QByteArray>
#include <QString>

#include "feed/feed_protocol.h"
#include "settings/json_writer.h"

namespace chart {

// One call of a page function, such as applyHistory(3, 2, "D1", [...]): the one way the
// host writes values into the chart page's script. Every argument goes in as a JSON
// literal made by the one JSON writer (texts quoted and escaped, non-ASCII as \uXXXX,
// numbers in decimal, NaN and infinity as null), so no id, name, price or text from
// outside can end a string or add a statement. The function is a fixed name of our page
// script or of the chart library ("chart.setStyles"), never outside text.
//
//   run_js(PageCall("loading").arg(false).text());   // loading(false);
class PageCall final
{
public:
    explicit PageCall(const char *function);

    // Anything the JSON writer takes: texts, numbers, bools, nullptr, QJsonValue,
    // QJsonObject, QJsonArray, QVariant.
    template <typename T>
    PageCall &arg(const T &value)
    {
        m_args.value(value);
        return *this;
    }
    // History bars as objects of their six texts, in the order received.
    PageCall &arg(const KlineBars &bars);
    // The same as rows [datetime, open, high, low, close, volume]: half the text of the
    // objects, for batches of thousands of bars (the page takes either form).
    PageCall &bar_rows(const KlineBars &bars);
    // A tick as {ask, bid, last, symbol, timestamp, volume}; absent values as null.
    PageCall &arg(const TickQuote &tick);
    // An object whose members keep the order in which the builder writes them.
    template <typename Build>
    PageCall &object(Build build)
    {
        m_args.begin_object();
        build(m_args);
        m_args.end_object();
        return *this;
    }
    // Any one value (an array of objects, say) that the builder writes itself.
    template <typename Build>
    PageCall &write(Build build)
    {
        build(m_args);
        return *this;
    }

    // "function(arg, arg);"
    QString text() const;

private:
    QByteArray m_function;
    fluent::JsonWriter m_args{fluent::JsonWriter::Style::Compact};
};

} // namespace chart
