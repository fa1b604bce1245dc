/*
 * Answers code lists, searches and, with an offer, the update files over HTTP, and passes
 * WebSocket connections to one FeedService. The constructor only registers handlers, which run
 * later on the peer's thread; each HTTP reply they give goes through logged(). The first socket
 * creates the feed service on that thread. Handler and destructor share it through a mutex-guarded
 * Feed, so shutdown can bar new sockets before the service is deleted.
 */
#include "demo-service/data_service.h"

#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QUrlQuery>
#include <QWebSocket>

#include "demo-service/demo_log.h"
#include "demo-service/feed_service.h"
#include "demo-service/market_model.h"

namespace demo {

namespace {

using testsupport::PeerReply;
using testsupport::PeerRequest;

PeerReply failure(int status, const QString &message)
{
    return PeerReply::json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

// One line per request; the peer's record of requests, which only tests read, is let go.
PeerReply logged(testsupport::HttpPeer *peer, const PeerRequest &request, const PeerReply &reply)
{
    peer->clear_requests();
    log_line(QStringLiteral("data %1 %2 %3 (%4 bytes)")
                 .arg(QString::fromLatin1(request.method), request.path)
                 .arg(reply.status)
                 .arg(reply.body.size()));
    return reply;
}

} // namespace

// Held by shared_ptr from both the DataService and the socket handler, so it lasts until the later
// of them is gone.
struct DataService::Feed
{
    // Guards both fields below.
    QMutex mutex;
    FeedService *service = nullptr; // lives on the peer's thread
    // Set once by the destructor and never cleared: from then on no socket is accepted and no
    // service is created.
    bool closed = false;
};

namespace {

// Every route is a GET: none takes a body.
testsupport::ConnectionLimits limits(int idle_timeout_ms)
{
    testsupport::ConnectionLimits limits;
    limits.idle_timeout_ms = idle_timeout_ms;
    limits.body_limit = [](const QByteArray &, const QString &) { return qint64(0); };
    return limits;
}

} // namespace

// The handlers keep plain pointers to the model, so it must outlive this object; the offer is kept
// alive by their copies of the shared_ptr.
DataService::DataService(MarketModel &model, quint16 port, std::shared_ptr<UpdateOffer> update, int idle_timeout_ms)
    : m_feed(std::make_shared<Feed>())
    , m_peer(port, limits(idle_timeout_ms))
{
    // The handlers run on the peer's thread and read only what the model fixed at start-up.
    const MarketModel *codes = &model;
    testsupport::HttpPeer *peer = &m_peer;
    m_peer.set_handler(QStringLiteral("market_codes"), [peer, codes](const PeerRequest &request) {
        if (request.method != "GET")
            return logged(peer, request, failure(405, QStringLiteral("GET only")));
        const QByteArray list = codes->code_list_json(request.query_value(QStringLiteral("market")));
        // An empty list is taken as the sign of an unknown market.
        if (list.isEmpty())
            return logged(peer, request, failure(400, QStringLiteral("market must be one of stock, future, foreign, index")));
        return logged(peer, request, PeerReply::bytes(list, 200, QByteArrayLiteral("application/json")));
    });
    m_peer.set_handler(QStringLiteral("search"), [peer, codes](const PeerRequest &request) {
        if (request.method != "GET")
            return logged(peer, request, failure(405, QStringLiteral("GET only")));
        // Presence is tested apart from the value: an empty keyword still reaches the search, only
        // an absent one gets 400.
        if (!QUrlQuery(request.query).hasQueryItem(QStringLiteral("keyword")))
            return logged(peer, request, failure(400, QStringLiteral("keyword is missing")));
        return logged(peer, request, PeerReply::bytes(codes->search_json(request.query_value(QStringLiteral("keyword"))), 200,
                                                QByteArrayLiteral("application/json")));
    });
    // Without an offer neither path is registered, so both end in the 404 fallback.
    if (update != nullptr) {
        m_peer.set_handler(QStringLiteral("updaterdist.zip"), [peer, update](const PeerRequest &request) {
            if (request.method != "GET")
                return logged(peer, request, failure(405, QStringLiteral("GET only")));
            // Set when the package is answered, not when the transfer has finished; fetching the
            // signature leaves it alone.
            update->fetched = true;
            return logged(peer, request, PeerReply::bytes(update->package, 200, QByteArrayLiteral("application/zip")));
        });
        m_peer.set_handler(QStringLiteral("updaterdist.zip.sig"), [peer, update](const PeerRequest &request) {
            if (request.method != "GET")
                return logged(peer, request, failure(405, QStringLiteral("GET only")));
            return logged(peer, request, PeerReply::bytes(update->signature));
        });
    }
    m_peer.set_fallback([peer](const PeerRequest &request) { return logged(peer, request, failure(404, QStringLiteral("not found"))); });
    std::shared_ptr<Feed> feed = m_feed;
    MarketModel *market = &model;
    m_peer.set_websocket_handler([peer, feed, market](QWebSocket *socket) {
        peer->clear_requests();
        // Held until accept returns, so the destructor cannot take the service away while a socket
        // is being handed to it.
        const QMutexLocker lock(&feed->mutex);
        if (feed->closed) {
            // The handler owns the socket it is given, so a refused one must be deleted here.
            socket->abort();
            delete socket;
            return;
        }
        // Created here and not in the constructor, so that the object belongs to the peer's
        // thread.
        if (!feed->service)
            feed->service = new FeedService(*market);
        feed->service->accept(socket);
    });
}

DataService::~DataService()
{
    // The pointer is taken out under the lock, but the blocking delete waits until the lock is
    // released: a socket handler waiting for the mutex would otherwise hold up the very thread
    // that has to run the delete. For the same reason this destructor must not run on the peer's
    // thread.
    FeedService *service = nullptr;
    {
        const QMutexLocker lock(&m_feed->mutex);
        m_feed->closed = true;
        std::swap(service, m_feed->service);
    }
    // Deleted on its own thread, while the peer's thread still runs.
    if (service)
        QMetaObject::invokeMethod(service, [service] { delete service; }, Qt::BlockingQueuedConnection);
}

QString DataService::feed_url() const
{
    return QStringLiteral("ws://127.0.0.1:%1/ws").arg(port());
}

} // namespace demo
