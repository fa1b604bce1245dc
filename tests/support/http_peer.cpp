#include "support/http_peer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerRouter>
#include <QHttpServerRouterRule>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQueue>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWaitCondition>
#include <QWebSocket>

namespace testsupport {

namespace {

QByteArray method_name(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The value of one parameter of a header such as `form-data; name="file"; filename="a.png"`.
QByteArray header_parameter(const QByteArray &header, const QByteArray &name)
{
    for (QByteArray item : header.split(';')) {
        item = item.trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq < 0 || item.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = item.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QList<PeerPart> parse_multipart(const QByteArray &content_type, const QByteArray &body)
{
    QList<PeerPart> parts;
    if (!content_type.toLower().startsWith("multipart/"))
        return parts;
    const QByteArray boundary = header_parameter(content_type, "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(pos, next - pos);
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        PeerPart part;
        const QByteArray head = split < 0 ? chunk : chunk.left(split);
        part.data = split < 0 ? QByteArray() : chunk.mid(split + 4);
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                part.name = QString::fromUtf8(header_parameter(value, "name"));
                part.filename = QString::fromUtf8(header_parameter(value, "filename"));
            } else if (key == "content-type") {
                part.content_type = value;
            }
        }
        parts.append(part);
        pos = next + 2;
    }
    return parts;
}

// Replies larger than this are written a piece of this size at a time.
constexpr qsizetype kLargeReply = 1024 * 1024;

// The status line and header fields, up to the blank line before the body.
QByteArray response_head(const PeerReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason_phrase(reply.status) + "\r\n";
    if (!reply.content_type.isEmpty())
        out += "Content-Type: " + reply.content_type + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    return out;
}

QByteArray response_bytes(const PeerReply &reply)
{
    return response_head(reply) + reply.body;
}

} // namespace

// ---- PeerRequest / PeerReply -----------------------------------------------------------

QByteArray PeerRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool PeerRequest::has_header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString PeerRequest::query_value(const QString &key) const
{
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

QJsonValue PeerRequest::json() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

PeerReply PeerReply::json(const QJsonValue &value, int status)
{
    PeerReply reply;
    reply.status = status;
    if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        reply.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return reply;
}

PeerReply PeerReply::bytes(const QByteArray &body, int status, const QByteArray &content_type)
{
    PeerReply reply;
    reply.status = status;
    reply.body = body;
    reply.content_type = content_type;
    return reply;
}

PeerReply PeerReply::redirect(const QString &location, int status)
{
    PeerReply reply;
    reply.status = status;
    reply.content_type.clear();
    reply.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
    return reply;
}

PeerReply PeerReply::never_answer()
{
    PeerReply reply;
    reply.kind = Kind::NeverAnswer;
    return reply;
}

PeerReply PeerReply::drop()
{
    PeerReply reply;
    reply.kind = Kind::Drop;
    return reply;
}

PeerReply PeerReply::with_delay(int ms) const
{
    PeerReply reply = *this;
    reply.delay_ms = ms;
    return reply;
}

PeerReply PeerReply::with_trickle(int bytes, int every_ms) const
{
    PeerReply reply = *this;
    reply.trickle_bytes = bytes;
    reply.trickle_ms = every_ms;
    return reply;
}

PeerReply PeerReply::with_header(const QByteArray &name, const QByteArray &value) const
{
    PeerReply reply = *this;
    reply.headers.append({name, value});
    return reply;
}

PeerReply PeerReply::held_back_after(qsizetype body_bytes, std::shared_ptr<std::atomic<bool>> release) const
{
    PeerReply reply = *this;
    reply.hold_after = std::clamp<qsizetype>(body_bytes, 0, reply.body.size());
    reply.release = std::move(release);
    return reply;
}

// ---- state shared with the peer's thread -----------------------------------------------

struct HttpPeer::State
{
    mutable QMutex mutex;
    mutable QWaitCondition received;
    QList<PeerRequest> requests;
    QHash<QString, QQueue<PeerReply>> pushed;
    QHash<QString, Handler> handlers;
    QHash<QString, PeerReply> standing;
    Handler fallback;
    WebSocketHandler websocket;

    Options options;
    quint16 port = 0;

    // The answer for a request, by the lookup order of the class comment.
    PeerReply answer(const PeerRequest &request)
    {
        Handler handler;
        {
            const QMutexLocker lock(&mutex);
            auto queue = pushed.find(request.route);
            if (queue != pushed.end() && !queue->isEmpty())
                return queue->dequeue();
            if (handlers.contains(request.route))
                handler = handlers.value(request.route);
            else if (standing.contains(request.route))
                return standing.value(request.route);
            else
                handler = fallback;
        }
        if (handler)
            return handler(request);
        PeerReply missing = PeerReply::bytes(QByteArrayLiteral("not found"), 404, QByteArrayLiteral("text/plain"));
        return missing;
    }

    void on_request(const QHttpServerRequest &incoming, QTcpSocket *socket)
    {
        PeerRequest request;
        request.method = method_name(incoming.method());
        request.path = incoming.url().path();
        request.query = incoming.url().query(QUrl::FullyEncoded);
        request.route = request.path.startsWith(options.base_path) ? request.path.mid(options.base_path.size())
                                                                    : request.path;
        request.headers = incoming.headers();
        request.body = incoming.body();
        request.parts = parse_multipart(request.header("Content-Type"), request.body);
        {
            const QMutexLocker lock(&mutex);
            requests.append(request);
            received.wakeAll();
        }
        if (request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return; // the server's WebSocket side takes the connection over

        const PeerReply reply = answer(request);
        const QPointer<QTcpSocket> target(socket);
        switch (reply.kind) {
        case PeerReply::Kind::NeverAnswer:
            return; // the connection stays open until the client gives up
        case PeerReply::Kind::Drop:
            // Queued, so the server is done with the request before the socket goes.
            QTimer::singleShot(reply.delay_ms, socket, [target] {
                if (target)
                    target->abort();
            });
            return;
        case PeerReply::Kind::Answer:
            break;
        }
        if (reply.delay_ms <= 0 && !reply.release && reply.trickle_bytes <= 0 && reply.body.size() > kLargeReply) {
            // A large body goes out as the connection drains, as a server streaming a file
            // would: handed over whole, its encryption alone would hold the first byte back,
            // and it is sent from where it lies, not copied behind the header fields first.
            socket->write(response_head(reply));
            auto sent = std::make_shared<qsizetype>(0);
            const auto more = [target, body = reply.body, sent] {
                while (target && *sent < body.size() && target->bytesToWrite() < kLargeReply) {
                    target->write(body.mid(*sent, kLargeReply));
                    *sent += kLargeReply;
                }
            };
            QObject::connect(socket, &QIODevice::bytesWritten, socket, more);
            more();
            return;
        }
        const QByteArray bytes = response_bytes(reply);
        if (reply.release) {
            const qsizetype first = bytes.size() - reply.body.size() + reply.hold_after;
            socket->write(bytes.left(first));
            auto *watch = new QTimer(socket);
            QObject::connect(watch, &QTimer::timeout, socket, [target, watch, rest = bytes.mid(first), release = reply.release] {
                if (!target) {
                    watch->deleteLater();
                } else if (release->load()) {
                    target->write(rest);
                    watch->deleteLater();
                }
            });
            watch->start(10);
            return;
        }
        if (reply.trickle_bytes > 0) {
            auto *pace = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(pace, &QTimer::timeout, socket, [target, pace, bytes, sent, step = reply.trickle_bytes] {
                if (!target || *sent >= bytes.size()) {
                    pace->deleteLater();
                    return;
                }
                target->write(bytes.mid(*sent, step));
                *sent += step;
            });
            pace->start(reply.trickle_ms);
            return;
        }
        if (reply.delay_ms <= 0) {
            socket->write(bytes);
            return;
        }
        QTimer::singleShot(reply.delay_ms, socket, [target, bytes] {
            if (target)
                target->write(bytes);
        });
    }

    void on_websocket(QWebSocket *socket)
    {
        WebSocketHandler handler;
        {
            const QMutexLocker lock(&mutex);
            handler = websocket;
        }
        if (handler) {
            handler(socket);
        } else {
            socket->close();
            socket->deleteLater();
        }
    }
};

// Matches every request, whatever its path and method.
class AnyRequestRule final : public QHttpServerRouterRule
{
public:
    using View = std::function<void()>; // no path placeholders to convert
    explicit AnyRequestRule(RouterHandler handler)
        : QHttpServerRouterRule(QStringLiteral("/"), std::move(handler))
    {
    }

protected:
    bool matches(const QHttpServerRequest &, QRegularExpressionMatch *) const override { return true; }
};

// The HTTPS listener. QHttpServer's own TLS listener (Qt 6.4) counts a connection in its
// handshake as a pending one and keeps counting one that closes before the handshake
// ends: after 30 such port checks or health probes (its pending limit) it stops accepting
// for good, and the system's backlog fills behind it. Here a
// connection is handed to the HTTP server only once it is encrypted; one that fails,
// closes or stalls in its handshake is simply deleted.
class TlsServer final : public QTcpServer
{
public:
    static constexpr int kHandshakeTimeoutMs = 10000;

    TlsServer(QSslConfiguration configuration, QObject *parent)
        : QTcpServer(parent)
        , m_configuration(std::move(configuration))
    {
        setMaxPendingConnections(1000);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_configuration);
        const QPointer<QSslSocket> guard(socket);
        const auto discard = [guard] {
            if (guard && !guard->isEncrypted()) {
                guard->abort();
                guard->deleteLater();
            }
        };
        connect(socket, &QSslSocket::encrypted, this, [this, guard] {
            if (!guard)
                return;
            addPendingConnection(guard);
            emit newConnection();
        });
        connect(socket, &QAbstractSocket::disconnected, this, discard);
        connect(socket, &QAbstractSocket::errorOccurred, this, discard);
        QTimer::singleShot(kHandshakeTimeoutMs, socket, discard);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_configuration;
};

// Owns the server: made, run and destroyed on this thread.
class HttpPeer::PeerThread final : public QThread
{
public:
    explicit PeerThread(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
        setObjectName(QStringLiteral("http peer"));
    }
    ~PeerThread() override
    {
        quit();
        wait();
    }
    PeerThread(const PeerThread &) = delete;
    PeerThread &operator=(const PeerThread &) = delete;

    QSemaphore ready;

protected:
    void run() override
    {
        {
            QHttpServer server;
            State *state = m_state.get();
            // One rule takes every request and answers it by script on the raw socket (so it
            // can also delay, stay silent or drop the connection). A WebSocket upgrade is
            // recorded, left unanswered and so handed to the server's WebSocket side.
            server.router()->addRule<AnyRequestRule::View>(std::make_unique<AnyRequestRule>(
                [state](const QRegularExpressionMatch &, const QHttpServerRequest &request, QTcpSocket *socket) {
                    state->on_request(request, socket);
                }));
            QObject::connect(&server, &QAbstractHttpServer::newWebSocketConnection, &server, [state, &server] {
                while (server.hasPendingWebSocketConnections())
                    state->on_websocket(server.nextPendingWebSocketConnection().release());
            });
            if (state->options.tls) {
                QFile cert_file(state->options.cert_path);
                QFile key_file(state->options.key_path);
                const bool opened = cert_file.open(QIODevice::ReadOnly) && key_file.open(QIODevice::ReadOnly);
                const QSslCertificate cert(opened ? cert_file.readAll() : QByteArray(), QSsl::Pem);
                const QByteArray key_pem = opened ? key_file.readAll() : QByteArray();
                QSslKey key(key_pem, QSsl::Ec, QSsl::Pem);
                if (key.isNull())
                    key = QSslKey(key_pem, QSsl::Rsa, QSsl::Pem);
                quint16 port = 0;
                if (!cert.isNull() && !key.isNull()) {
                    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
                    conf.setLocalCertificate(cert);
                    conf.setPrivateKey(key);
                    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
                    auto *tls = new TlsServer(conf, &server);
                    if (tls->listen(QHostAddress::LocalHost, state->options.port)) {
                        server.bind(tls);
                        port = tls->serverPort();
                    }
                } else {
                    qWarning("http peer: cannot read the certificate or key");
                }
                run_server(port);
                return;
            }
            run_server(server.listen(QHostAddress::LocalHost, state->options.port));
        }
        // Sockets handed to a WebSocket handler outlive the server; the rest went with it.
    }

private:
    void run_server(quint16 port)
    {
        State *state = m_state.get();
        {
            const QMutexLocker lock(&state->mutex);
            state->port = port;
        }
        ready.release();
        if (port != 0)
            exec();
    }

    std::shared_ptr<State> m_state;
};

// ---- HttpPeer ---------------------------------------------------------------------------

HttpPeer::HttpPeer(const Options &options)
    : m_state(std::make_shared<State>())
{
    m_state->options = options;
    if (!m_state->options.base_path.startsWith(QLatin1Char('/')))
        m_state->options.base_path.prepend(QLatin1Char('/'));
    m_thread = std::make_unique<PeerThread>(m_state);
    m_thread->start();
    m_thread->ready.acquire();
}

HttpPeer::~HttpPeer() = default;

bool HttpPeer::is_listening() const
{
    return port() != 0;
}

quint16 HttpPeer::port() const
{
    const QMutexLocker lock(&m_state->mutex);
    return m_state->port;
}

QString HttpPeer::origin() const
{
    return (m_state->options.tls ? QStringLiteral("https://") : QStringLiteral("http://"))
        + QStringLiteral("127.0.0.1:") + QString::number(port());
}

QString HttpPeer::base_url() const
{
    return origin() + m_state->options.base_path;
}

void HttpPeer::set_reply(const QString &route, const PeerReply &reply)
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->handlers.remove(route);
    m_state->standing.insert(route, reply);
}

void HttpPeer::push_reply(const QString &route, const PeerReply &reply)
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->pushed[route].enqueue(reply);
}

void HttpPeer::set_handler(const QString &route, Handler handler)
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->standing.remove(route);
    m_state->handlers.insert(route, std::move(handler));
}

void HttpPeer::set_fallback(Handler handler)
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->fallback = std::move(handler);
}

void HttpPeer::set_websocket_handler(WebSocketHandler handler)
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->websocket = std::move(handler);
}

void HttpPeer::clear_routes()
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->pushed.clear();
    m_state->handlers.clear();
    m_state->standing.clear();
}

QList<PeerRequest> HttpPeer::requests(const QString &route) const
{
    const QMutexLocker lock(&m_state->mutex);
    if (route.isEmpty())
        return m_state->requests;
    QList<PeerRequest> out;
    for (const PeerRequest &request : std::as_const(m_state->requests)) {
        if (request.route == route)
            out.append(request);
    }
    return out;
}

std::optional<PeerRequest> HttpPeer::last_request(const QString &route) const
{
    const QList<PeerRequest> all = requests(route);
    if (all.isEmpty())
        return std::nullopt;
    return all.last();
}

int HttpPeer::request_count(const QString &route) const
{
    return int(requests(route).size());
}

void HttpPeer::clear_requests()
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->requests.clear();
}

bool HttpPeer::wait_for_requests(int count, const QString &route, int timeout_ms) const
{
    const QDeadlineTimer deadline(timeout_ms);
    const QMutexLocker lock(&m_state->mutex);
    const auto received = [&] {
        int n = 0;
        for (const PeerRequest &request : std::as_const(m_state->requests))
            n += route.isEmpty() || request.route == route;
        return n;
    };
    while (received() < count) {
        if (!m_state->received.wait(&m_state->mutex, deadline))
            return received() >= count;
    }
    return true;
}

} // namespace testsupport
