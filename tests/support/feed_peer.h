#pragma once

#include <functional>
#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocketProtocol>

class QWebSocket;
class QWebSocketServer;

namespace testsupport {

// A scriptable market-feed server on 127.0.0.1 (plain ws://, port chosen by the system)
// for tests, benchmarks and the demo service. It records every text frame a client sends
// and lets the caller answer with "update", "result" and "error" frames or any raw text,
// close or cut the connections, refuse handshakes, go away and come back on the same
// port. It lives on the thread that creates it; the client under test runs elsewhere (the
// feed has its own thread), so the creating thread only has to spin its event loop.
//
//   FeedPeer peer;
//   WSMain ws(peer.url());
//   ws.init_ws("13800000000");
//   peer.set_responder([&](const QJsonObject &action) {
//       if (action["action"] == "kline.sync")
//           peer.send_result(action["req_id"].toString(), FeedPeer::bars_payload({...}));
//   });
class FeedPeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedPeer)
public:
    // Called for every received text frame that parses as a JSON object.
    using Responder = std::function<void(const QJsonObject &frame)>;

    explicit FeedPeer(QObject *parent = nullptr); // listens at once
    ~FeedPeer() override;

    bool is_listening() const;
    quint16 port() const;
    // "ws://127.0.0.1:<port>" + path
    QUrl url(const QString &path = QStringLiteral("/ws")) const;

    // Every text frame received, in order, from all connections.
    QStringList frames() const { return m_frames; }
    // The received frames that are JSON objects with this "action".
    QList<QJsonObject> actions(const QString &action = {}) const;
    void clear_frames() { m_frames.clear(); }
    // Spins the event loop until at least `count` frames have been received.
    bool wait_for_frames(int count, int timeout_ms = 5000);
    bool wait_for_connection(int timeout_ms = 5000); // until a connection is open

    int connection_count() const { return int(m_sockets.size()); } // open now
    int accepted_count() const { return m_accepted; }              // handshakes accepted so far
    // The path and query that the last client asked for, as sent.
    QUrl last_request_url() const { return m_last_request_url; }
    // The close code of the last connection that ended (1006 when it was cut).
    QWebSocketProtocol::CloseCode last_close_code() const { return m_last_close_code; }

    void set_responder(Responder responder) { m_responder = std::move(responder); }

    // Sending, to every open connection.
    void send_text(const QString &text);
    void send_binary(const QByteArray &data);
    void send_update(const QString &topic, const QJsonValue &data);
    void send_result(const QString &req_id, const QJsonValue &data);
    void send_error(const QJsonValue &error);

    // Frame texts, for tests that send them raw or compare.
    static QString update_frame(const QString &topic, const QJsonValue &data);
    static QString result_frame(const QString &req_id, const QJsonValue &data);
    static QString error_frame(const QJsonValue &error);
    // {"status": "ok", "bars": [...]} with bars given as objects of t_local_ms, o, h, l, c, v.
    static QJsonObject bars_payload(const QList<QJsonObject> &bars);
    static QJsonObject bar(qint64 t_local_ms, double o, double h, double l, double c, double v);

    // Closes every open connection with a close handshake.
    void close_connections(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
                           const QString &reason = {});
    // Cuts every open connection without a close frame (a lost network).
    void abort_connections();
    // Answers new handshakes with a refusal (403) while on.
    void set_refusing(bool refusing) { m_refusing = refusing; }
    // Closes every new connection right after its handshake while on.
    void set_closing_new(bool closing) { m_closing_new = closing; }
    // Stops accepting TCP connections: a client's connect hangs until it gives up.
    void pause_accepting();
    void resume_accepting();

    // Like a killed server: connections cut, port closed.
    void go_away();
    // Listens again on the same port.
    bool come_back();

signals:
    void frameReceived(const QString &text);
    void clientConnected();
    void clientDisconnected();

private:
    void listen_on(quint16 port);
    void on_new_connection();
    void on_text(const QString &text);

    QWebSocketServer *m_server = nullptr;
    QList<QWebSocket *> m_sockets;
    QStringList m_frames;
    Responder m_responder;
    QUrl m_last_request_url;
    QWebSocketProtocol::CloseCode m_last_close_code = QWebSocketProtocol::CloseCodeNormal;
    quint16 m_port = 0;
    int m_accepted = 0;
    bool m_refusing = false;
    bool m_closing_new = false;
};

} // namespace testsupport
