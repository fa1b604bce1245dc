/*
 * Runs a loopback WebSocket server on its creator's event loop and plays one side of a JSON
 * conversation. A new connection joins the list of open sockets, and its text frames are stored,
 * signalled and then passed to the responder, whose replies go out through the send methods to the
 * whole list. A socket leaves the list in its disconnected handler, so the methods that close or
 * cut connections rely on that handler for cleanup. The port outlives the server object, which
 * lets the peer vanish and return at the same address.
 */
#include "support/feed_peer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace testsupport {

FeedPeer::FeedPeer(QObject *parent)
    : QObject(parent)
{
    listen_on(0);
}

FeedPeer::~FeedPeer()
{
    for (QWebSocket *socket : std::as_const(m_sockets)) {
        // Detached first, because abort() can emit disconnected, whose handler would change
        // m_sockets during this loop and schedule a second deletion.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void FeedPeer::listen_on(quint16 port)
{
    m_server = new QWebSocketServer(QStringLiteral("feed-peer"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, &FeedPeer::on_new_connection);
    // Every handshake passes through here; a refusal answers it with 403.
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *auth) { auth->setAllowed(!m_refusing); });
    // Port 0 lets the system choose, so the real number is read back. On failure m_port keeps its
    // old value.
    if (m_server->listen(QHostAddress::LocalHost, port))
        m_port = m_server->serverPort();
}

bool FeedPeer::is_listening() const
{
    return m_server && m_server->isListening();
}

quint16 FeedPeer::port() const
{
    return m_port;
}

QUrl FeedPeer::url(const QString &path) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QList<QJsonObject> FeedPeer::actions(const QString &action) const
{
    QList<QJsonObject> out;
    for (const QString &text : m_frames) {
        // Text that is not a JSON object yields an empty object here, so the "action" test below
        // skips it. An empty `action` argument accepts any frame that has the key.
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.contains(QLatin1String("action"))
            && (action.isEmpty() || frame.value(QLatin1String("action")).toString() == action))
            out.append(frame);
    }
    return out;
}

bool FeedPeer::wait_for_frames(int count, int timeout_ms)
{
    return QTest::qWaitFor([&] { return m_frames.size() >= count; }, timeout_ms);
}

bool FeedPeer::wait_for_connection(int timeout_ms)
{
    // Counts connections open now: one that has already ended does not satisfy the wait.
    return QTest::qWaitFor([&] { return !m_sockets.isEmpty(); }, timeout_ms);
}

void FeedPeer::on_new_connection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_accepted;
        m_last_request_url = socket->requestUrl();
        m_sockets.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, &FeedPeer::on_text);
        // The socket leaves the list before clientDisconnected, so slots see the reduced count. It
        // is still emitting, hence deleteLater() and not delete.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            m_last_close_code = socket->closeCode();
            socket->deleteLater();
            emit clientDisconnected();
        });
        emit clientConnected();
        if (m_closing_new)
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("closing new connections"));
    }
}

void FeedPeer::on_text(const QString &text)
{
    // Stored before the signal and the responder run, so both already find this frame in frames().
    m_frames.append(text);
    emit frameReceived(text);
    if (m_responder) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (doc.isObject())
            m_responder(doc.object());
    }
}

void FeedPeer::send_text(const QString &text)
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->sendTextMessage(text);
}

void FeedPeer::send_binary(const QByteArray &data)
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->sendBinaryMessage(data);
}

void FeedPeer::send_update(const QString &topic, const QJsonValue &data)
{
    send_text(update_frame(topic, data));
}

void FeedPeer::send_result(const QString &req_id, const QJsonValue &data)
{
    send_text(result_frame(req_id, data));
}

void FeedPeer::send_error(const QJsonValue &error)
{
    send_text(error_frame(error));
}

// QJsonObject sorts its keys, so topic "a" with data 1 gives
// {"data":1,"topic":"a","type":"update"}. Undefined data leaves its key out.
QString FeedPeer::update_frame(const QString &topic, const QJsonValue &data)
{
    const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("update")},
                            {QStringLiteral("topic"), topic},
                            {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

QString FeedPeer::result_frame(const QString &req_id, const QJsonValue &data)
{
    const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("result")},
                            {QStringLiteral("req_id"), req_id},
                            {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

QString FeedPeer::error_frame(const QJsonValue &error)
{
    const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("error"), error}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

QJsonObject FeedPeer::bars_payload(const QList<QJsonObject> &bars)
{
    QJsonArray list;
    for (const QJsonObject &b : bars)
        list.append(b);
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("bars"), list}};
}

QJsonObject FeedPeer::bar(qint64 t_local_ms, double o, double h, double l, double c, double v)
{
    return QJsonObject{{QStringLiteral("t_local_ms"), t_local_ms}, {QStringLiteral("o"), o},
                       {QStringLiteral("h"), h}, {QStringLiteral("l"), l},
                       {QStringLiteral("c"), c}, {QStringLiteral("v"), v}};
}

void FeedPeer::close_connections(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    for (QWebSocket *socket : QList<QWebSocket *>(m_sockets))
        socket->close(code, reason);
}

void FeedPeer::abort_connections()
{
    // Loops over a copy, since each abort can run the disconnected handler, which removes the
    // socket from m_sockets.
    for (QWebSocket *socket : QList<QWebSocket *>(m_sockets))
        socket->abort();
}

void FeedPeer::pause_accepting()
{
    if (m_server)
        m_server->pauseAccepting();
}

void FeedPeer::resume_accepting()
{
    if (m_server)
        m_server->resumeAccepting();
}

void FeedPeer::go_away()
{
    // The server is the parent of its sockets, so they must leave m_sockets before it is deleted.
    abort_connections();
    if (m_server) {
        // Frees the port now; the deferred deletion alone would hold it until the event loop runs.
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

bool FeedPeer::come_back()
{
    if (m_server)
        return m_server->isListening();
    const quint16 port = m_port;
    listen_on(port);
    // If no port was ever obtained, m_port was 0 and the system picks a new one, so the result is
    // false.
    return is_listening() && m_port == port;
}

} // namespace testsupport
