#pragma once

#include <map>

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QJsonObject;
class QWebSocket;

namespace demo {

class MarketModel;
struct Instrument;

// The demo's market feed on the data server's "/ws": it reads the client's action frames
// and answers them from the market model.
//   symbols_list.subscribe / .unsubscribe   a market's board rows: a quote-list "update"
//                                           at once and then every second
//   tick.subscribe / .unsubscribe           ticks of one instrument, four a second
//   kline.sync                              a "result" with the latest 200 bars (from_time
//                                           0) or the 200 before from_time (ms)
// Anything it cannot use gets an "error" frame (and a kline.sync with a request id also an
// empty "result", so the client stops waiting); nothing a client sends can stop the service.
//
// The service, its timers and its sockets live on the data server's thread, where the
// WebSocket upgrades arrive (a socket cannot leave the thread of the server that accepted
// it); DataService makes it there on the first connection and deletes it there.
class FeedService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedService)
public:
    explicit FeedService(MarketModel &model, QObject *parent = nullptr);
    ~FeedService() override;

    // Takes a socket of this thread that has just completed its WebSocket handshake
    // (ownership included).
    void accept(QWebSocket *socket);

private:
    struct Board
    {
        QString market;
        QList<Instrument *> rows;
    };
    struct Client
    {
        QWebSocket *socket = nullptr;
        QList<Board> boards;
        QList<Instrument *> ticks;
    };

    Client &client(QWebSocket *socket);
    void on_text(QWebSocket *socket, const QString &text);
    void on_closed(QWebSocket *socket);
    // Updates are dropped for a client that stopped reading; answers never are.
    void send(Client &client, const QByteArray &frame, bool droppable = false);
    void send_board(Client &client, const Board &board, qint64 now_ms);

    void subscribe_board(Client &client, const QJsonObject &params);
    void unsubscribe_board(Client &client, const QJsonObject &params);
    void subscribe_tick(Client &client, const QJsonObject &params);
    void unsubscribe_tick(Client &client, const QJsonObject &params);
    void kline_sync(Client &client, const QJsonObject &params, const QString &req_id);

    void on_quote_timer();
    void on_tick_timer();

    MarketModel &m_model;
    std::map<QWebSocket *, Client> m_clients;
    QTimer m_quote_timer;
    QTimer m_tick_timer;
};

} // namespace demo
