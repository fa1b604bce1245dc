#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "core/config.h"
#include "feed/feed_protocol.h"

class WSClientThread;
struct SubscriptionBook;

// The live market feed as the screens see it (`WS`). Screens hand it command envelopes
// {"type": N, "data": {...}} through send_message (N a feed::Command) and listen to its
// signals, which are emitted on the GUI thread:
//   BoardSubscribe / BoardUnsubscribe   the board's visible rows of a market / all of them
//   TickFollow / TickUnfollow           one instrument's ticks
//   History / MoreHistory               latest / older K-line history (answered on
//                                       newDataSignal / moreDataSignal)
// and connectedSignal each time a connection is up.
//
// The connection runs on its own thread (WSClientThread) and reconnects without limit;
// every connect restores the board and tick subscriptions. History requests are tied to
// their answers by request id: a request made while the connection is down is sent once
// it is up, every request that still matters gets exactly one answer (bars, an empty
// list, or "retry" when the server asks for it, leaves the request unanswered past the
// time limit or, for older history, answers with something unreadable), and a newer
// latest-history request for another series (instrument, market or period) makes the
// answers to all older history requests irrelevant, so they are dropped instead of drawn
// under the wrong instrument. A latest-history request that ran past the time limit, or
// that a newer request for the same series replaced, is still listened for: bars the
// server sends for it later are passed on as a further answer (never a second "retry"),
// since they are what the screen asked for, only late.
class WSMain final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WSMain)
public:
    // base_url is the feed address without its query; tests point it at a loopback peer.
    explicit WSMain(QString base_url = WS_URL(), QObject *parent = nullptr);
    ~WSMain() override;

    // Starts the feed for the user (a running feed is stopped and waited for first).
    void init_ws(const QString &username);
    // One FeedCommand text; never waits for the network. Dropped while the feed is not
    // running. Text that is not JSON, or whose type is none of the six, goes to the
    // server unchanged.
    void send_message(const QString &text);
    // Ends the feed: returns at once; the feed thread closes its connection and ends.
    void stop();

    bool is_running() const;
    // Waits for the feed thread to end after stop(); true when it has (or none exists).
    bool wait(int timeout_ms = 2000);

    // The wait between reconnect attempts (5 s), and how long a history request may stay
    // unanswered (20 s); both shortened by tests and benchmarks.
    void set_reconnect_interval(int ms);
    void set_request_timeout(int ms);
    // History requests waiting for their answer.
    int pending_requests() const { return int(m_pending.size()); }

signals:
    void quotesSignal(const QuoteRows &rows);
    void realDataSignal(const TickQuote &tick);
    void newDataSignal(const KlineAnswer &answer);
    // Older bars; an answer with retry set is a page that failed (not the start of history).
    void moreDataSignal(const KlineAnswer &answer);
    void connectedSignal();

private:
    struct Pending
    {
        feed::HistoryKind kind = feed::HistoryKind::Kline;
        qint64 deadline_ms = 0; // on m_clock
        qint64 seq = 0;
        QString frame;
        QString series; // market, symbol and period of the request
    };
    // A latest-history request already answered "retry" (or replaced by a newer one for
    // the same series) whose bars would still be welcome.
    struct Late
    {
        QString id;
        QString series;
    };
    // Late requests listened for at most; the oldest is forgotten first.
    static constexpr int kLateRequests = 16;

    void display_message(const QString &text);
    void send_raw(const QString &text);
    void send_action(const QByteArray &frame);
    void on_board_subscribe(const QJsonObject &data);
    void on_board_unsubscribe();
    void on_tick_follow(const QJsonObject &data);
    void on_tick_unfollow();
    void on_history(const QJsonObject &data, feed::HistoryKind kind);
    void answer(feed::HistoryKind kind, const KlineBars &bars, bool retry);
    void expire_requests();
    void arm_deadline();
    void listen_late(const QString &id, const QString &series);

    const QString m_base_url;
    QString m_username;
    QUrl m_url;
    std::shared_ptr<SubscriptionBook> m_book;
    std::unique_ptr<WSClientThread> m_client_thread;
    qint64 m_req_seq = 0;
    QHash<QString, Pending> m_pending;
    QList<Late> m_late; // oldest first
    QElapsedTimer m_clock;
    QTimer m_deadline_timer;
    int m_reconnect_interval_ms = 5000;
    int m_request_timeout_ms = 20000;
};

// The one feed service, created at start-up.
WSMain &WS();
