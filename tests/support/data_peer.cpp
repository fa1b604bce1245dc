/*
 * Serves instrument lists over plain HTTP and generates sample lists to fill them. set_codes()
 * stores a frame together with its JSON text; the fallback handler then answers market_codes from
 * that text and search from the frame. Both sides share one Codes object and lock its mutex, so
 * lists can be changed while requests are being answered. The sample generator derives each row
 * from its index alone, so equal arguments give equal frames.
 */
#include "support/data_peer.h"

#include <QMutex>
#include <QMutexLocker>

#include "settings/json_writer.h"

namespace testsupport {

// State shared by the peer and its request handler. Each market in order also has an entry in
// frames and texts: set_codes() adds to all three and clear_codes() empties them, each under one
// lock.
struct DataPeer::Codes
{
    QMutex mutex;
    QHash<QString, DataFrame> frames;
    QHash<QString, QByteArray> texts; // the frames' JSON, made once
    QHash<QString, PeerReply> replies;
    QStringList order; // markets in the order they were set, for search

    // A scripted reply wins over the stored list, and a market with neither gets 404. The result
    // is copied out while the lock is held.
    PeerReply market_codes(const QString &market)
    {
        const QMutexLocker lock(&mutex);
        if (replies.contains(market))
            return replies.value(market);
        if (texts.contains(market))
            return PeerReply::bytes(texts.value(market), 200, QByteArrayLiteral("application/json"));
        return PeerReply::bytes(QByteArrayLiteral("unknown market"), 404, QByteArrayLiteral("text/plain"));
    }

    PeerReply search(const QString &keyword)
    {
        fluent::JsonWriter out(fluent::JsonWriter::Style::Compact);
        out.begin_array();
        // Counts hits across all markets, not per market: if the first one yields 50, the later
        // ones add nothing.
        int found = 0;
        const QMutexLocker lock(&mutex);
        // Walks order and not the hash, whose iteration order is unspecified, so that the hits
        // come in a stable order and the cut at 50 is repeatable.
        for (const QString &market : std::as_const(order)) {
            const DataFrame &frame = frames[market];
            const qsizetype code = frame.column_index(QStringLiteral("代码"));
            const qsizetype name = frame.column_index(QStringLiteral("品种"));
            const qsizetype exchange = frame.column_index(QStringLiteral("交易所"));
            // A list without a code or a name column cannot be searched and is passed over. A
            // missing exchange column is tolerated and gives a null value in the record.
            if (code < 0 || name < 0)
                continue;
            for (qsizetype row = 0; row < frame.row_count() && found < 50; ++row) {
                const QString code_text = frame.at(row, code).toString();
                const QString name_text = frame.at(row, name).toString();
                // An empty keyword matches each row, so it returns the first 50 instruments.
                if (!keyword.isEmpty() && !code_text.contains(keyword, Qt::CaseInsensitive)
                    && !name_text.contains(keyword, Qt::CaseInsensitive))
                    continue;
                out.begin_object()
                    .key(QStringLiteral("代码")).value(code_text)
                    .key(QStringLiteral("品种")).value(name_text)
                    .key(QStringLiteral("市场")).value(market)
                    .key(QStringLiteral("交易所")).value(exchange < 0 ? QVariant() : frame.at(row, exchange))
                    .end_object();
                ++found;
            }
        }
        out.end_array();
        return PeerReply::bytes(out.text(), 200, QByteArrayLiteral("application/json"));
    }
};

// No certificate or key is needed here, hence the false and the two empty paths. The handler is
// installed last, once m_codes exists.
DataPeer::DataPeer(quint16 port, std::optional<ConnectionLimits> limits)
    : HttpPeer(Options{false, {}, {}, port, QStringLiteral("/"), std::move(limits)})
    , m_codes(std::make_shared<Codes>())
{
    // The handler holds the lists itself, so it never outlives what it reads.
    std::shared_ptr<Codes> codes = m_codes;
    set_fallback([codes](const PeerRequest &request) {
        if (request.route == QLatin1String("market_codes"))
            return codes->market_codes(request.query_value(QStringLiteral("market")));
        if (request.route == QLatin1String("search"))
            return codes->search(request.query_value(QStringLiteral("keyword")));
        return PeerReply::bytes(QByteArrayLiteral("not found"), 404, QByteArrayLiteral("text/plain"));
    });
}

void DataPeer::set_codes(const QString &market, const DataFrame &codes)
{
    // The JSON is made before the lock is taken, so a long list does not hold up requests during
    // the conversion.
    const QByteArray text = records_json(codes);
    const QMutexLocker lock(&m_codes->mutex);
    // Setting a market again keeps its old place in the search order; only a new one goes to the
    // end.
    if (!m_codes->order.contains(market))
        m_codes->order.append(market);
    m_codes->frames.insert(market, codes);
    m_codes->texts.insert(market, text);
    // A new list drops the market's scripted reply, which would otherwise hide it. Call
    // set_codes_reply() after set_codes() when both are wanted.
    m_codes->replies.remove(market);
}

// Affects market_codes alone. search() still reads the stored frame, and a market that has just a
// scripted reply does not appear there.
void DataPeer::set_codes_reply(const QString &market, const PeerReply &reply)
{
    const QMutexLocker lock(&m_codes->mutex);
    m_codes->replies.insert(market, reply);
}

void DataPeer::clear_codes()
{
    const QMutexLocker lock(&m_codes->mutex);
    m_codes->frames.clear();
    m_codes->texts.clear();
    m_codes->replies.clear();
    m_codes->order.clear();
}

// Writes values in column order under the column names. A frame without rows gives an empty array.
QByteArray DataPeer::records_json(const DataFrame &frame)
{
    fluent::JsonWriter out(fluent::JsonWriter::Style::Compact);
    out.begin_array();
    for (qsizetype row = 0; row < frame.row_count(); ++row) {
        out.begin_object();
        for (qsizetype column = 0; column < frame.column_count(); ++column)
            out.key(frame.columns().at(column)).value(frame.at(row, column));
        out.end_object();
    }
    out.end_array();
    return out.text();
}

namespace {

// One row of the futures table below; digits becomes 精度 and night becomes 夜盘 as 1 or 0.
struct Product
{
    const char *id;
    const char *name;
    const char *exchange;
    int digits;
    bool night;
};

// Deterministic names from a small stock of syllables.
QString stock_name(int i)
{
    static const QStringList first{QStringLiteral("华"), QStringLiteral("中"), QStringLiteral("东"), QStringLiteral("新"),
                                   QStringLiteral("金"), QStringLiteral("海"), QStringLiteral("长"), QStringLiteral("天"),
                                   QStringLiteral("鼎"), QStringLiteral("恒")};
    static const QStringList second{QStringLiteral("信"), QStringLiteral("通"), QStringLiteral("源"), QStringLiteral("达"),
                                    QStringLiteral("泰"), QStringLiteral("安"), QStringLiteral("盛"), QStringLiteral("宇"),
                                    QStringLiteral("丰"), QStringLiteral("科")};
    static const QStringList tail{QStringLiteral("科技"), QStringLiteral("股份"), QStringLiteral("电子"),
                                  QStringLiteral("医药"), QStringLiteral("能源"), QStringLiteral("银行"),
                                  QStringLiteral("材料"), QStringLiteral("控股")};
    // The ones pick the first syllable, the tens the second and the hundreds the ending, so 123
    // gives 新源股份. That makes 10 * 10 * 8 = 800 names; from 800 on a number keeps them distinct, as
    // in 华信科技1 for 800.
    return first.at(i % 10) + second.at((i / 10) % 10) + tail.at((i / 100) % 8)
        + (i >= 800 ? QString::number(i / 800) : QString());
}

} // namespace

// Futures have their own eight columns, while other markets share four. With rows at zero the
// frame has its columns and no rows.
DataFrame DataPeer::sample_codes(const QString &market, int rows)
{
    if (market == QLatin1String("future")) {
        static const Product products[] = {
            {"rb", "螺纹钢", "SHFE", 0, true}, {"cu", "沪铜", "SHFE", 0, true},  {"au", "沪金", "SHFE", 2, true},
            {"m", "豆粕", "DCE", 0, true},      {"i", "铁矿石", "DCE", 1, true}, {"SR", "白糖", "CZCE", 0, true},
            {"IF", "沪深300", "CFFEX", 1, false}, {"sc", "原油", "INE", 1, true}, {"c", "玉米", "DCE", 0, false},
            {"AP", "苹果", "CZCE", 0, false}};
        DataFrame frame({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所"),
                         QStringLiteral("产品ID"), QStringLiteral("主力"), QStringLiteral("期数"), QStringLiteral("夜盘")});
        for (int i = 0; i < rows; ++i) {
            // The 10 here and in the series below must equal the number of products in the table.
            const Product &p = products[i % 10];
            const int series = i / 10; // 0: the continuous contract, then monthly contracts
            // Month as two-digit year and month: series 1 gives 2401, series 12 gives 2412, and
            // series 13 wraps to 2501. For series 0 the value is not used.
            const int month = 2401 + (series - 1) % 12 + 100 * ((series - 1) / 12);
            const QString suffix = series == 0 ? QStringLiteral("888") : QString::number(month);
            // Rows 0 to 9 are the continuous contracts, such as rb888 with 期数 0. Rows 10 to 19 are
            // the first monthly ones, such as rb2401, and they alone have 主力 set to 1.
            frame.append_row({QString::fromLatin1(p.id) + suffix, QString::fromUtf8(p.name) + suffix, p.digits,
                              QString::fromLatin1(p.exchange), QString::fromLatin1(p.id), series == 1 ? 1 : 0,
                              series == 0 ? 0 : month, p.night ? 1 : 0});
        }
        return frame;
    }
    DataFrame frame({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
    for (int i = 0; i < rows; ++i) {
        if (market == QLatin1String("stock")) {
            const bool sse = i % 2 == 0;
            // Rows alternate between the exchanges, each counting up by one: 600000, 000001,
            // 600001, 000002. Padding to six digits keeps the leading zeros, so the code has to
            // stay text.
            frame.append_row({QStringLiteral("%1").arg((sse ? 600000 : 1) + i / 2, 6, 10, QLatin1Char('0')), stock_name(i), 2,
                              sse ? QStringLiteral("SSE") : QStringLiteral("SZSE")});
        } else if (market == QLatin1String("foreign")) {
            static const QStringList pairs{QStringLiteral("EURUSD"), QStringLiteral("GBPUSD"), QStringLiteral("USDJPY"),
                                           QStringLiteral("AUDUSD"), QStringLiteral("USDCNH"), QStringLiteral("XAUUSD")};
            static const QStringList names{QStringLiteral("欧元美元"), QStringLiteral("英镑美元"), QStringLiteral("美元日元"),
                                           QStringLiteral("澳元美元"), QStringLiteral("美元离岸人民币"), QStringLiteral("现货黄金")};
            // Six pairs repeat with a round number appended, so row 6 is EURUSD1 and no code
            // occurs twice.
            const QString n = i < 6 ? QString() : QString::number(i / 6);
            // Remainder 2 is USDJPY, which gets 3 decimals where the others get 5.
            frame.append_row({pairs.at(i % 6) + n, names.at(i % 6) + n, i % 6 == 2 ? 3 : 5, QStringLiteral("Forex")});
        } else {
            // Any market name not handled above ends here, so an unknown name yields index rows
            // and not an empty frame.
            static const QStringList codes{QStringLiteral("HSI"), QStringLiteral("SPX"), QStringLiteral("DJI"),
                                           QStringLiteral("IXIC"), QStringLiteral("N225"), QStringLiteral("GDAXI")};
            static const QStringList names{QStringLiteral("恒生指数"), QStringLiteral("标普500"), QStringLiteral("道琼斯"),
                                           QStringLiteral("纳斯达克"), QStringLiteral("日经225"), QStringLiteral("德国DAX")};
            const QString n = i < 6 ? QString() : QString::number(i / 6);
            frame.append_row({codes.at(i % 6) + n, names.at(i % 6) + n, 2, QStringLiteral("全球指数")});
        }
    }
    return frame;
}

} // namespace testsupport
