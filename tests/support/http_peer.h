#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

class QWebSocket;

namespace testsupport {

// Bounds on what one connection may hold, for a peer that faces clients it does not
// control (the demo service); the test peers run without them. They are checked in front
// of the HTTP server, which would otherwise read a whole body before a route runs.
struct ConnectionLimits
{
    // A connection that has not sent a complete request head within this long of
    // connecting or of its previous answer is dropped, and so is one whose body stalls
    // this long. A WebSocket is never idle.
    int idle_timeout_ms = 30000;
    // A request line and header fields longer than this are answered 431.
    qsizetype max_head_bytes = 64 * 1024;
    // The longest body a request may carry, by method and route (0: it takes none). A
    // longer declared body, or a chunked one that grows past it, is answered 413 and not
    // read. Unset: no bound.
    std::function<qint64(const QByteArray &method, const QString &route)> body_limit;
};

// One part of a multipart/form-data body as the peer received it.
struct PeerPart
{
    QString name;
    QString filename;
    QByteArray content_type; // empty when the part had none
    QByteArray data;
};

// One request as the peer received it.
struct PeerRequest
{
    QByteArray method; // "GET", "POST", "PUT", ...
    QString path;      // decoded, as sent: "/api/login"
    QString route;     // the path below the peer's base, "login"; the whole path when outside it
    QString query;     // encoded, as sent: "isUser=1"
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QList<PeerPart> parts; // for a multipart/form-data body

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool has_header(const QByteArray &name) const;
    // The decoded value of a query parameter ("" when absent).
    QString query_value(const QString &key) const;
    // The body as JSON; undefined when it is not JSON.
    QJsonValue json() const;
};

// A scripted answer: a reply (after an optional delay), no answer at all, or a dropped
// connection.
struct PeerReply
{
    enum class Kind { Answer, NeverAnswer, Drop };
    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray body;
    QByteArray content_type = QByteArrayLiteral("application/json");
    QList<std::pair<QByteArray, QByteArray>> headers;
    int delay_ms = 0;
    // When set, the reply goes out in pieces of trickle_bytes, one every trickle_ms.
    int trickle_bytes = 0;
    int trickle_ms = 0;
    // When set, only the head and the first hold_after bytes of the body go out; the rest
    // follows once *release is true (the test sets it).
    qsizetype hold_after = 0;
    std::shared_ptr<std::atomic<bool>> release;

    static PeerReply json(const QJsonValue &value, int status = 200);
    static PeerReply bytes(const QByteArray &body, int status = 200,
                           const QByteArray &content_type = QByteArrayLiteral("application/octet-stream"));
    static PeerReply redirect(const QString &location, int status = 302);
    static PeerReply never_answer();
    static PeerReply drop();
    PeerReply with_delay(int ms) const;
    PeerReply with_trickle(int bytes, int every_ms) const;
    PeerReply with_header(const QByteArray &name, const QByteArray &value) const;
    PeerReply held_back_after(qsizetype body_bytes, std::shared_ptr<std::atomic<bool>> release) const;
};

// An HTTP(S) server on 127.0.0.1 for tests, benchmarks and the demo service, built on
// QHttpServer and run on a thread of its own: the client under test blocks its caller
// (QX's request joins its thread), so a peer on the caller's thread could never answer.
// Everything here is thread-safe; handlers run on the peer's thread.
//
// Answers are looked up by route (the path below the base, without the query), first
// match wins: a one-shot reply pushed for the route, a handler for it, a standing reply
// for it, the fallback handler, else 404. Every request is recorded before it is answered,
// so a caller that got its reply can read the request back at once.
//
//   AdminPeer admin;
//   admin.set_reply("login", PeerReply::json(AdminPeer::ok({{"token", "t"}})));
//   admin.push_reply("getInfo", PeerReply::never_answer());
//   ... run the client ...
//   QCOMPARE(admin.last_request("login")->header("isToken"), "false");
class HttpPeer
{
public:
    using Handler = std::function<PeerReply(const PeerRequest &request)>;
    // Receives each WebSocket upgrade on the peer's thread and takes ownership of the
    // socket (it has no parent). The socket stays on the peer's thread: its underlying
    // connection belongs to the server there, so it cannot be moved to another thread.
    using WebSocketHandler = std::function<void(QWebSocket *socket)>;

    ~HttpPeer();
    HttpPeer(const HttpPeer &) = delete;
    HttpPeer &operator=(const HttpPeer &) = delete;

    bool is_listening() const;
    quint16 port() const;
    // "http(s)://127.0.0.1:<port>"
    QString origin() const;
    // origin() + the base path, e.g. "https://127.0.0.1:<port>/api/"
    QString base_url() const;

    void set_reply(const QString &route, const PeerReply &reply);
    void push_reply(const QString &route, const PeerReply &reply);
    void set_handler(const QString &route, Handler handler);
    void set_fallback(Handler handler);
    void set_websocket_handler(WebSocketHandler handler);
    // Forgets every scripted answer (not the fallback).
    void clear_routes();

    QList<PeerRequest> requests(const QString &route = {}) const; // all, or one route's
    std::optional<PeerRequest> last_request(const QString &route = {}) const;
    int request_count(const QString &route = {}) const;
    void clear_requests();
    // Blocks until `count` requests (of the route) have been received.
    bool wait_for_requests(int count, const QString &route = {}, int timeout_ms = 5000) const;

protected:
    struct Options
    {
        bool tls = false;
        QString cert_path;
        QString key_path;
        quint16 port = 0;
        QString base_path = QStringLiteral("/");
        std::optional<ConnectionLimits> limits;
    };
    explicit HttpPeer(const Options &options);

private:
    struct State;
    std::shared_ptr<State> m_state;
    class PeerThread;
    std::unique_ptr<PeerThread> m_thread;
};

} // namespace testsupport
