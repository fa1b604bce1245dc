#pragma once

#include <QHash>
#include <QString>

#include "core/data_frame.h"
#include "support/http_peer.h"

namespace testsupport {

// The market-data server's HTTP side for tests: plain HTTP on 127.0.0.1, base path "/".
// "market_codes?market=<market>" answers with the list set for that market (members in
// column order, as the real server writes them) or 404; "search?keyword=<text>" answers
// with the instruments of every set list whose 代码 or 品种 contains the text (any case),
// as records of 代码, 品种, 市场 and 交易所 (the
// server's order: code, name, market key, exchange key), at most 50. A route scripted through HttpPeer
// takes precedence; set_codes_reply scripts one market alone.
class DataPeer final : public HttpPeer
{
public:
    explicit DataPeer(quint16 port = 0, std::optional<ConnectionLimits> limits = std::nullopt);

    void set_codes(const QString &market, const DataFrame &codes);
    // One market's answer scripted otherwise (an error status, another shape, no answer).
    void set_codes_reply(const QString &market, const PeerReply &reply);
    void clear_codes();

    // Plausible instruments, the same for the same arguments: 代码, 品种, 精度, 交易所 and,
    // for "future", 产品ID, 主力, 期数 and 夜盘.
    static DataFrame sample_codes(const QString &market, int rows);
    // The frame's rows as a JSON array of objects, members in column order.
    static QByteArray records_json(const DataFrame &frame);

private:
    struct Codes;
    std::shared_ptr<Codes> m_codes;
};

} // namespace testsupport
