#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QWebSocket;

// The one WebSocket connection to the market-data feed. Lives on the feed thread
// (WSClientThread) and does all network work there: connect, restore, receive, send and
// the fixed-interval restart after every failed attempt or lost connection, without
// limit. Every text frame received goes out on message_received; the owner connects it
// queued, so frames are read on the GUI thread in the order they arrived.
//
// The public methods may be called from any thread: each posts its work onto the feed
// thread, so work posted one after another runs in that order and the caller never
// waits.
class WebSocketClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebSocketClient)
public:
    // Frames to send after every successful connect, before any frame is handed on.
    // Runs on the feed thread.
    using RestoreHook = std::function<QList<QByteArray>()>;

    WebSocketClient(const QUrl &url, RestoreHook on_connected, int reconnect_interval_ms = 5000,
                    QObject *parent = nullptr);
    ~WebSocketClient() override;

    void start_client();
    // One text frame on the open connection; lost when there is none.
    void send_message(const QString &text);
    // A history request: sent now when connected, and again after every later connect
    // until it is dropped, so no request is lost to a connection that is down.
    void send_request(const QString &req_id, const QString &frame);
    void drop_request(const QString &req_id);
    void set_reconnect_interval(int ms);
    void set_connect_timeout(int ms);
    // Requests the end: closes the connection with a close handshake (bounded) and then
    // emits stopped. Returns at once.
    void stop();
    bool is_running() const { return m_running.load(); }

signals:
    void message_received(const QString &text);
    // A connection is up and its restore frames and waiting requests are sent.
    void connected();
    void stopped();

private:
    enum class Phase { Idle, Connecting, Connected, Waiting, Stopping, Stopped };

    void start_impl();
    void send_message_impl(const QString &text);
    void send_request_impl(const QString &req_id, const QString &frame);
    void stop_impl();

    void open_socket();
    void on_connected();
    void on_text(const QString &text);
    void on_binary();
    void on_error();
    void on_down();
    void on_retry_timeout();
    void on_connect_timeout();
    void release_socket();
    void finish();
    QString scrub(QString text) const;

    const QUrl m_url;
    const RestoreHook m_on_connected;
    std::atomic<bool> m_running{true};
    QWebSocket *m_socket = nullptr;
    Phase m_phase = Phase::Idle;
    bool m_restarting = false;  // a first attempt has failed or a connection was lost
    QString m_error;            // why the current attempt or connection failed
    QString m_drop_reason;      // set when we drop a connection ourselves
    bool m_close_received = false;
    int m_reconnect_interval_ms = 5000;
    int m_connect_timeout_ms = 10000;
    QTimer m_retry_timer;
    QTimer m_connect_timer;
    QTimer m_close_timer;
    QList<std::pair<QString, QString>> m_requests; // id, frame; in the order made
};
