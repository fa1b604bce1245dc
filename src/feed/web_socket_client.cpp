#include "feed/web_socket_client.h"

#include <cstdio>

#include <QWebSocket>

#include "feed/feed_protocol.h"

namespace {

// How long a stop waits for the server's answer to our close frame.
constexpr int kCloseTimeoutMs = 1000;

// The two restart notices go to the console, not to the log.
void console_notice(const char *utf8)
{
    std::fputs(utf8, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void log_error(const QString &text)
{
    qCCritical(lcFeed).noquote() << text;
}

} // namespace

WebSocketClient::WebSocketClient(const QUrl &url, RestoreHook on_connected, int reconnect_interval_ms,
                                 QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_on_connected(std::move(on_connected))
    , m_reconnect_interval_ms(reconnect_interval_ms)
    , m_retry_timer(this)
    , m_connect_timer(this)
    , m_close_timer(this)
{
    m_retry_timer.setSingleShot(true);
    m_connect_timer.setSingleShot(true);
    m_close_timer.setSingleShot(true);
    connect(&m_retry_timer, &QTimer::timeout, this, &WebSocketClient::on_retry_timeout);
    connect(&m_connect_timer, &QTimer::timeout, this, &WebSocketClient::on_connect_timeout);
    connect(&m_close_timer, &QTimer::timeout, this, &WebSocketClient::finish);
}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::start_client()
{
    QMetaObject::invokeMethod(this, [this] { start_impl(); }, Qt::QueuedConnection);
}

void WebSocketClient::send_message(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, text] { send_message_impl(text); }, Qt::QueuedConnection);
}

void WebSocketClient::send_request(const QString &req_id, const QString &frame)
{
    QMetaObject::invokeMethod(this, [this, req_id, frame] { send_request_impl(req_id, frame); },
                              Qt::QueuedConnection);
}

void WebSocketClient::drop_request(const QString &req_id)
{
    QMetaObject::invokeMethod(
        this, [this, req_id] { m_requests.removeIf([&](const auto &r) { return r.first == req_id; }); },
        Qt::QueuedConnection);
}

void WebSocketClient::set_reconnect_interval(int ms)
{
    QMetaObject::invokeMethod(this, [this, ms] { m_reconnect_interval_ms = ms; }, Qt::QueuedConnection);
}

void WebSocketClient::set_connect_timeout(int ms)
{
    QMetaObject::invokeMethod(this, [this, ms] { m_connect_timeout_ms = ms; }, Qt::QueuedConnection);
}

void WebSocketClient::stop()
{
    // The flag alone stops a client whose thread has not picked up its start yet; the
    // posted stop abandons whatever the feed thread is doing (connecting, waiting,
    // receiving) on that thread.
    if (!m_running.exchange(false))
        return;
    QMetaObject::invokeMethod(this, [this] { stop_impl(); }, Qt::QueuedConnection);
}

void WebSocketClient::start_impl()
{
    if (!m_running.load() || m_phase != Phase::Idle) {
        finish();
        return;
    }
    open_socket();
}

void WebSocketClient::send_message_impl(const QString &text)
{
    if (m_phase == Phase::Connected)
        m_socket->sendTextMessage(text);
}

void WebSocketClient::send_request_impl(const QString &req_id, const QString &frame)
{
    m_requests.append({req_id, frame});
    send_message_impl(frame);
}

void WebSocketClient::stop_impl()
{
    m_retry_timer.stop();
    m_connect_timer.stop();
    const Phase phase = m_phase;
    m_phase = Phase::Stopping;
    if (phase == Phase::Connected) {
        // Say goodbye properly; finish() runs on the server's answer or after the limit.
        m_close_timer.start(kCloseTimeoutMs);
        m_socket->close(QWebSocketProtocol::CloseCodeNormal);
        return;
    }
    finish();
}

// Every attempt gets a fresh socket, so nothing of a previous connection (its close
// code, its error) colours the report of the next one.
void WebSocketClient::open_socket()
{
    release_socket();
    m_phase = Phase::Connecting;
    m_error.clear();
    m_drop_reason.clear();
    m_close_received = false;

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, &WebSocketClient::on_connected);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketClient::on_text);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &WebSocketClient::on_binary);
    // Qt 6.4 names this signal error(); later versions errorOccurred().
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &WebSocketClient::on_error);
    connect(socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        // A close frame from the server puts the socket into the closing state.
        if (state == QAbstractSocket::ClosingState && m_phase == Phase::Connected)
            m_close_received = true;
    });
    // A failed connect reports its end before its error: look one event later, when the
    // error is known. The socket pointer tells a late report of an old attempt apart.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        QMetaObject::invokeMethod(
            this, [this, socket] {
                if (socket == m_socket)
                    on_down();
            },
            Qt::QueuedConnection);
    });
    m_connect_timer.start(m_connect_timeout_ms);
    socket->open(m_url);
}

void WebSocketClient::release_socket()
{
    if (!m_socket)
        return;
    // Deleted on this thread, before it ends, so its notifiers go with it.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void WebSocketClient::on_connected()
{
    if (m_phase != Phase::Connecting)
        return;
    m_connect_timer.stop();
    m_phase = Phase::Connected;
    if (m_restarting)
        console_notice("重启ws服务成功");
    // Restore first, then the history requests still waiting for an answer; frames that
    // arrive meanwhile are handed on only after this slot returns.
    if (m_on_connected) {
        for (const QByteArray &frame : m_on_connected())
            m_socket->sendTextMessage(QString::fromLatin1(frame));
    }
    for (const auto &request : std::as_const(m_requests))
        m_socket->sendTextMessage(request.second);
    emit connected();
}

void WebSocketClient::on_text(const QString &text)
{
    if (m_phase == Phase::Connected && m_running.load())
        emit message_received(text);
}

void WebSocketClient::on_binary()
{
    if (m_phase != Phase::Connected)
        return;
    m_drop_reason = QStringLiteral("received a binary frame");
    m_socket->abort();
    on_down();
}

void WebSocketClient::on_error()
{
    if (m_error.isEmpty())
        m_error = scrub(m_socket->errorString());
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    on_down();
}

void WebSocketClient::on_connect_timeout()
{
    if (m_phase != Phase::Connecting)
        return;
    m_error = QStringLiteral("connect timed out");
    m_socket->abort();
    on_down();
}

// The one place where a connection attempt or a connection ends; the signals that
// report it may come more than once, the phase makes the handling happen once.
void WebSocketClient::on_down()
{
    if (m_phase == Phase::Stopping) {
        finish();
        return;
    }
    if (m_phase != Phase::Connecting && m_phase != Phase::Connected)
        return;
    m_connect_timer.stop();
    if (m_phase == Phase::Connected) {
        if (!m_drop_reason.isEmpty()) {
            log_error(QStringLiteral("无法连接ws服务: ") + m_drop_reason);
        } else {
            QString closing;
            if (m_close_received) {
                closing = QString::number(int(m_socket->closeCode()));
                if (!m_socket->closeReason().isEmpty())
                    closing += QLatin1Char(' ') + scrub(m_socket->closeReason());
            } else {
                closing = QStringLiteral("no close frame received");
                if (!m_error.isEmpty())
                    closing += QStringLiteral(" (") + m_error + QLatin1Char(')');
            }
            log_error(QStringLiteral("ws服务端已关闭: ") + closing);
        }
    } else if (m_restarting) {
        log_error(QStringLiteral("重启ws服务失败: ") + m_error);
    } else {
        log_error(QStringLiteral("无法连接ws服务: ") + m_error);
    }
    m_restarting = true;
    m_phase = Phase::Waiting;
    if (!m_running.load()) {
        finish();
        return;
    }
    console_notice("正在重启ws服务");
    m_retry_timer.start(m_reconnect_interval_ms);
}

void WebSocketClient::on_retry_timeout()
{
    if (m_phase == Phase::Waiting && m_running.load())
        open_socket();
}

void WebSocketClient::finish()
{
    if (m_phase == Phase::Stopped)
        return;
    m_phase = Phase::Stopped;
    m_retry_timer.stop();
    m_connect_timer.stop();
    m_close_timer.stop();
    release_socket();
    m_requests.clear();
    emit stopped();
}

// Error texts must not carry the query (the user name) of the feed address.
QString WebSocketClient::scrub(QString text) const
{
    const QString bare = m_url.toString(QUrl::RemoveQuery);
    text.replace(m_url.toString(QUrl::FullyEncoded), bare);
    text.replace(m_url.toString(), bare);
    const QString query = m_url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        text.replace(query, QString());
    return text;
}
