#include "support/http_peer.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/socket.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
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
#include <QSocketNotifier>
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

// A loopback listener that accepts by itself. Qt's own accept loop (6.4) retries at once
// when accept fails for want of descriptors: the listening socket stays readable, so it
// spins a core until a connection closes. Here accepting stops for a moment instead.
class Listener : public QTcpServer
{
public:
    explicit Listener(QObject *parent)
        : QTcpServer(parent)
    {
        m_resume.setSingleShot(true);
        m_resume.setInterval(kAcceptPauseMs);
        connect(&m_resume, &QTimer::timeout, this, [this] {
            m_notifier->setEnabled(true);
            accept_waiting();
        });
    }

    bool open(quint16 port)
    {
        // Room for a burst of connections while the loop is busy (the system caps it).
        setListenBacklogSize(1024);
        if (!listen(QHostAddress::LocalHost, port))
            return false;
        // Qt's own accept loop never runs: it stops at once when as many connections as
        // this are pending (and the server's taking one would wake it again).
        setMaxPendingConnections(0);
        pauseAccepting();
        m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Listener::accept_waiting);
        return true;
    }

private:
    static constexpr int kAcceptPauseMs = 200;
    static constexpr int kAcceptBatch = 64; // then the event loop runs again

    void accept_waiting()
    {
        for (int n = 0; n < kAcceptBatch; ++n) {
            const int descriptor = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
            if (descriptor < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    m_notifier->setEnabled(false);
                    m_resume.start();
                }
                return;
            }
            incomingConnection(descriptor);
            emit newConnection();
        }
    }

    QSocketNotifier *m_notifier = nullptr;
    QTimer m_resume;
};

// Watches one connection's requests ahead of the HTTP server, under ConnectionLimits. It
// sees every byte first (its readyRead slot is connected before the server's), framing the
// requests as the server will: a head, then a body by Content-Length or in chunks. A
// connection that idles too long is dropped; a request over a limit is answered here and
// the HTTP server never sees the connection again, so it holds none of that request.
class ConnectionGate final : public QObject
{
public:
    ConnectionGate(QTcpSocket *socket, const ConnectionLimits &limits, QObject *http_server, QString base_path,
                   qint64 connected_ms_ago)
        : QObject(socket)
        , m_socket(socket)
        , m_limits(limits)
        , m_http(http_server)
        , m_base_path(std::move(base_path))
    {
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, &ConnectionGate::on_idle);
        connect(socket, &QIODevice::readyRead, this, &ConnectionGate::on_ready_read);
        // An answer going out is progress; once it is out, the next head is due within
        // the time-out.
        connect(socket, &QIODevice::bytesWritten, this, &ConnectionGate::keep_alive);
        m_idle.start(int(std::max<qint64>(0, m_limits.idle_timeout_ms - connected_ms_ago)));
    }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Upgraded, Refused };

    void keep_alive()
    {
        if (m_stage != Stage::Upgraded)
            m_idle.start(m_limits.idle_timeout_ms);
    }

    void on_idle()
    {
        if (m_stage != Stage::Upgraded)
            m_socket->abort();
    }

    void on_ready_read()
    {
        if (m_stage == Stage::Upgraded)
            return;
        if (m_stage == Stage::Refused) {
            discard_input();
            return;
        }
        // Only the bytes that arrived since the last signal: the server has read the rest
        // (or holds it in its read transaction, past which peek starts).
        const QByteArray data = m_socket->peek(m_socket->bytesAvailable());
        qsizetype pos = 0;
        while (pos < data.size() && m_stage != Stage::Upgraded && m_stage != Stage::Refused)
            pos = take(data, pos);
        // A body that keeps coming is not idle; a head that trickles in is.
        if (m_stage != Stage::Head && m_stage != Stage::Refused)
            keep_alive();
    }

    qsizetype take(const QByteArray &data, qsizetype pos)
    {
        const qsizetype size = data.size();
        switch (m_stage) {
        case Stage::Head:
            return take_head(data, pos);
        case Stage::Body:
        case Stage::ChunkData: {
            const qint64 n = std::min<qint64>(m_remaining, size - pos);
            m_remaining -= n;
            if (m_remaining == 0) {
                if (m_stage == Stage::Body)
                    request_done();
                else
                    m_stage = Stage::ChunkEnd;
            }
            return pos + qsizetype(n);
        }
        case Stage::ChunkSize:
        case Stage::ChunkEnd:
        case Stage::Trailer: {
            const qsizetype eol = data.indexOf('\n', pos);
            const qsizetype end = eol < 0 ? size : eol + 1;
            m_line.append(data.constData() + pos, end - pos);
            if (m_line.size() > kMaxLineBytes) {
                refuse(400);
                return size;
            }
            if (eol >= 0) {
                const QByteArray line = m_line.trimmed();
                m_line.clear();
                take_line(line);
            }
            return end;
        }
        case Stage::Upgraded:
        case Stage::Refused:
            break;
        }
        return size;
    }

    // The line after a chunk's size, the chunk's end or a trailer field.
    void take_line(const QByteArray &line)
    {
        if (m_stage == Stage::ChunkEnd) {
            if (!line.isEmpty())
                return refuse(400);
            m_stage = Stage::ChunkSize;
        } else if (m_stage == Stage::Trailer) {
            if (line.isEmpty())
                request_done();
        } else {
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
            bool ok = false;
            const qint64 chunk = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
            if (!ok || chunk < 0)
                return refuse(400);
            if (chunk > m_body_limit - m_body_bytes)
                return refuse(413);
            m_body_bytes += chunk;
            m_remaining = chunk;
            m_stage = chunk == 0 ? Stage::Trailer : Stage::ChunkData;
        }
    }

    qsizetype take_head(const QByteArray &data, qsizetype pos)
    {
        const qsizetype size = data.size();
        if (m_head.isEmpty()) {
            // Blank lines before a request line are let through, as HTTP/1.1 allows.
            while (pos < size && (data[pos] == '\r' || data[pos] == '\n'))
                ++pos;
            if (pos == size)
                return pos;
        }
        const qsizetype before = m_head.size();
        const qsizetype room = std::max<qsizetype>(0, m_limits.max_head_bytes + 4 - before);
        m_head.append(data.constData() + pos, std::min(size - pos, room));
        // The head ends at its first empty line (CRLF or a bare LF).
        for (qsizetype i = std::max<qsizetype>(0, before - 2); i < m_head.size(); ++i) {
            if (m_head[i] != '\n')
                continue;
            qsizetype end = -1;
            if (i + 1 < m_head.size() && m_head[i + 1] == '\n')
                end = i + 2;
            else if (i + 2 < m_head.size() && m_head[i + 1] == '\r' && m_head[i + 2] == '\n')
                end = i + 3;
            if (end < 0)
                continue;
            if (end > m_limits.max_head_bytes + 4) {
                refuse(431);
                return size;
            }
            const QByteArray head = m_head.left(i);
            m_head.clear();
            take_request(head);
            return pos + (end - before);
        }
        if (m_head.size() > m_limits.max_head_bytes) {
            refuse(431);
            return size;
        }
        return pos + (m_head.size() - before);
    }

    void take_request(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request_line = lines.first().trimmed().split(' ');
        if (request_line.size() != 3)
            return refuse(400);
        const QByteArray method = request_line[0];
        qint64 length = -1;
        bool chunked = false;
        bool other_coding = false;
        bool upgrade = false;
        bool connection_upgrade = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return refuse(400);
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                bool ok = false;
                const qint64 n = value.size() <= 18 ? value.toLongLong(&ok) : -1;
                if (!ok || n < 0 || (length >= 0 && n != length))
                    return refuse(400);
                length = n;
            } else if (name == "transfer-encoding") {
                chunked = value.endsWith("chunked");
                other_coding = !chunked;
            } else if (name == "upgrade") {
                upgrade = value == "websocket";
            } else if (name == "connection") {
                connection_upgrade = value.contains("upgrade");
            }
        }
        if (other_coding || (chunked && length >= 0))
            return refuse(400);
        // The server hands a WebSocket upgrade to its WebSocket side, which owns the
        // connection from then on; a feed connection is never idle.
        if (upgrade && connection_upgrade) {
            m_stage = Stage::Upgraded;
            m_idle.stop();
            return;
        }
        QString path = QUrl::fromEncoded(request_line[1]).path();
        if (path.startsWith(m_base_path))
            path = path.mid(m_base_path.size());
        m_body_limit = m_limits.body_limit ? m_limits.body_limit(method, path) : std::numeric_limits<qint64>::max();
        m_body_bytes = 0;
        if (chunked) {
            m_stage = Stage::ChunkSize;
        } else if (length > m_body_limit) {
            refuse(413);
        } else if (length > 0) {
            m_remaining = length;
            m_stage = Stage::Body;
        } else {
            request_done();
        }
    }

    // The server answers now; one that neither answers nor closes within the time-out
    // loses the connection.
    void request_done()
    {
        m_stage = Stage::Head;
        keep_alive();
    }

    // Answers the request here and lets the client go: the HTTP server is cut off from the
    // connection, what arrives is thrown away, and the connection closes once the client
    // has read the answer and gone, or after the idle time-out.
    void refuse(int status)
    {
        m_stage = Stage::Refused;
        m_head.clear();
        m_line.clear();
        QObject::disconnect(m_socket, nullptr, m_http, nullptr);
        discard_input();
        const QByteArray reason = status == 413   ? QByteArrayLiteral("Payload Too Large")
                                  : status == 431 ? QByteArrayLiteral("Request Header Fields Too Large")
                                                  : QByteArrayLiteral("Bad Request");
        const QByteArray body = reason.toLower() + '\n';
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                        + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body);
        connect(m_socket, &QAbstractSocket::disconnected, m_socket, &QObject::deleteLater);
        m_idle.start(m_limits.idle_timeout_ms);
    }

    void discard_input()
    {
        // Whatever the server kept in its read transaction goes too.
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->skip(m_socket->bytesAvailable());
    }

    static constexpr qsizetype kMaxLineBytes = 4096;

    QTcpSocket *m_socket;
    const ConnectionLimits m_limits;
    QObject *m_http;
    const QString m_base_path;
    QTimer m_idle;
    Stage m_stage = Stage::Head;
    QByteArray m_head;
    QByteArray m_line;
    qint64 m_remaining = 0;
    qint64 m_body_limit = 0;
    qint64 m_body_bytes = 0;
};

// The plain HTTP listener: QHttpServer's own, with the accept pause and, under limits, a
// gate in front of each connection.
class PlainServer final : public Listener
{
public:
    PlainServer(std::optional<ConnectionLimits> limits, QString base_path, QObject *http_server)
        : Listener(http_server)
        , m_limits(std::move(limits))
        , m_base_path(std::move(base_path))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (m_limits)
            new ConnectionGate(socket, *m_limits, parent(), m_base_path, 0);
        addPendingConnection(socket);
    }

private:
    const std::optional<ConnectionLimits> m_limits;
    const QString m_base_path;
};

// The HTTPS listener. QHttpServer's own TLS listener (Qt 6.4) counts a connection in its
// handshake as a pending one and keeps counting one that closes before the handshake
// ends: after 30 such port checks or health probes (its pending limit) it stops accepting
// for good, and the system's backlog fills behind it. Here a
// connection is handed to the HTTP server only once it is encrypted; one that fails,
// closes or stalls in its handshake is simply deleted.
class TlsServer final : public Listener
{
public:
    static constexpr int kHandshakeTimeoutMs = 10000;

    TlsServer(QSslConfiguration configuration, std::optional<ConnectionLimits> limits, QString base_path,
              QObject *http_server)
        : Listener(http_server)
        , m_configuration(std::move(configuration))
        , m_limits(std::move(limits))
        , m_base_path(std::move(base_path))
    {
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
        QElapsedTimer since_connect;
        since_connect.start();
        connect(socket, &QSslSocket::encrypted, this, [this, guard, since_connect] {
            if (!guard)
                return;
            if (m_limits)
                new ConnectionGate(guard, *m_limits, parent(), m_base_path, since_connect.elapsed());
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
    const std::optional<ConnectionLimits> m_limits;
    const QString m_base_path;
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
                    auto *tls = new TlsServer(conf, state->options.limits, state->options.base_path, &server);
                    if (tls->open(state->options.port)) {
                        server.bind(tls);
                        port = tls->serverPort();
                    }
                } else {
                    qWarning("http peer: cannot read the certificate or key");
                }
                run_server(port);
                return;
            }
            auto *plain = new PlainServer(state->options.limits, state->options.base_path, &server);
            quint16 port = 0;
            if (plain->open(state->options.port)) {
                server.bind(plain);
                port = plain->serverPort();
            }
            run_server(port);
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
