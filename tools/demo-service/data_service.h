#pragma once

#include <memory>

#include <QString>

#include "support/data_peer.h"
#include "demo-service/update_offer.h"

namespace demo {

class FeedService;
class MarketModel;

// The market-data server on one loopback port: "market_codes?market=<key>" gives a
// market's code list, "search?keyword=<text>" the matching instruments, and a WebSocket
// upgrade on "/ws" reaches the feed (FeedService, made on the server's thread). An unknown market or a missing keyword is answered
// with 400, any other path with 404. With an update on offer, "updaterdist.zip" and
// "updaterdist.zip.sig" give the package and its signature.
class DataService final
{
public:
    // The model is the feed's from now on: only the data server's thread touches it.
    // A connection that sends no complete request head for idle_timeout_ms is dropped; no
    // request may bring a body (413).
    DataService(MarketModel &model, quint16 port, std::shared_ptr<UpdateOffer> update = nullptr,
                int idle_timeout_ms = 30000);
    ~DataService();
    DataService(const DataService &) = delete;
    DataService &operator=(const DataService &) = delete;

    bool is_listening() const { return m_peer.is_listening(); }
    quint16 port() const { return m_peer.port(); }
    QString base_url() const { return m_peer.base_url(); }
    QString feed_url() const;

    struct Feed;

private:
    std::shared_ptr<Feed> m_feed;
    testsupport::DataPeer m_peer;
};

} // namespace demo
