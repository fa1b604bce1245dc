#include "support/slow_link_relay.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace testsupport {

namespace {

// One direction of one connection: chunks read from `from` go to `to` when they are due.
// An empty chunk stands for the end of the stream (the sender closed).
class Pipe final : public QObject
{
public:
    Pipe(QTcpSocket *from, QTcpSocket *to, bool to_ready, const QElapsedTimer &clock, int delay_ms,
         qint64 not_before_ms, qint64 bytes_per_second, QObject *parent)
        : QObject(parent)
        , m_from(from)
        , m_to(to)
        , m_clock(clock)
        , m_delay_ms(delay_ms)
        , m_not_before_ms(not_before_ms)
        , m_bytes_per_second(bytes_per_second)
        , m_to_ready(to_ready)
    {
        if (m_bytes_per_second > 0) {
            // What the link holds at its speed: reading further ahead would let the sender
            // run ahead of the link.
            m_read_ahead = std::max<qint64>(64 * 1024, m_bytes_per_second / 4);
            from->setReadBufferSize(m_read_ahead);
        }
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Pipe::deliver);
        connect(from, &QIODevice::readyRead, this, [this] { take(); });
        connect(from, &QAbstractSocket::disconnected, this, [this] {
            take(true);
            push({});
        });
    }

    // Delivers what is due once `to` is connected (an upstream connection comes up late).
    void resume()
    {
        m_to_ready = true;
        deliver();
    }
    bool finished() const { return m_finished; }
    std::function<void()> on_finished;

private:
    // Reads what has come in; paced, only as far as the link holds, unless `all`.
    void take(bool all = false)
    {
        if (m_ended || !m_from->isOpen())
            return;
        if (m_bytes_per_second <= 0) {
            const QByteArray data = m_from->readAll();
            if (!data.isEmpty())
                push(data);
            return;
        }
        // Paced: small pieces, and no more in flight than the link holds.
        constexpr qint64 kPiece = 16 * 1024;
        while (all || m_queued < m_read_ahead) {
            const QByteArray data = m_from->read(kPiece);
            if (data.isEmpty())
                return;
            push(data);
        }
    }

    void push(const QByteArray &data)
    {
        if (m_ended)
            return;
        if (data.isEmpty())
            m_ended = true;
        const qint64 now = m_clock.elapsed();
        qint64 due = std::max(now, m_not_before_ms) + m_delay_ms;
        if (m_bytes_per_second > 0) {
            // The piece goes onto the link when the one before it is off, and takes its size
            // over the speed to go through; it then needs the delay to arrive.
            const double leaves = std::max(m_link_free_ms, double(std::max(now, m_not_before_ms)));
            m_link_free_ms = leaves + double(data.size()) * 1000.0 / double(m_bytes_per_second);
            due = qint64(m_link_free_ms + 0.5) + m_delay_ms;
            m_queued += data.size();
        }
        m_queue.emplace_back(due, data);
        schedule();
    }

    void schedule()
    {
        if (m_queue.empty() || m_timer.isActive())
            return;
        const qint64 wait = m_queue.front().first - m_clock.elapsed();
        m_timer.start(int(std::max<qint64>(0, wait)));
    }

    void deliver()
    {
        if (!m_to_ready)
            return; // resumed when it connects
        const qint64 now = m_clock.elapsed();
        while (!m_queue.empty() && m_queue.front().first <= now) {
            const QByteArray data = std::move(m_queue.front().second);
            m_queue.pop_front();
            if (data.isEmpty()) {
                m_to->disconnectFromHost();
                m_finished = true;
                if (on_finished)
                    on_finished();
                return;
            }
            if (m_to->state() == QAbstractSocket::ConnectedState)
                m_to->write(data); // else the other side has gone: dropped, as a reset link would
            m_queued -= m_bytes_per_second > 0 ? data.size() : 0;
        }
        schedule();
        if (m_bytes_per_second > 0)
            take(); // room on the link again
    }

    QTcpSocket *m_from;
    QTcpSocket *m_to;
    const QElapsedTimer &m_clock;
    int m_delay_ms;
    qint64 m_not_before_ms;
    qint64 m_bytes_per_second;
    qint64 m_read_ahead = 0;
    qint64 m_queued = 0;
    double m_link_free_ms = 0;
    std::deque<std::pair<qint64, QByteArray>> m_queue;
    QTimer m_timer;
    bool m_to_ready;
    bool m_ended = false;
    bool m_finished = false;
};

// A relayed connection: the accepted client socket, the upstream socket and a pipe each way.
class Link final : public QObject
{
public:
    Link(QTcpSocket *client, quint16 target_port, const QElapsedTimer &clock, int round_trip_ms,
         qint64 bytes_per_second, QObject *parent)
        : QObject(parent)
        , m_client(client)
    {
        client->setParent(this);
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_upstream.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const int half = round_trip_ms / 2;
        const qint64 opened = clock.elapsed();
        // The client may send at once, but over a real link its first bytes leave only after
        // the handshake's round trip; the server hears of the connection half a trip in.
        m_up = new Pipe(client, &m_upstream, false, clock, round_trip_ms - half, opened + round_trip_ms,
                        bytes_per_second, this);
        m_down = new Pipe(&m_upstream, client, true, clock, half, opened, bytes_per_second, this);
        m_up->on_finished = [this] { maybe_done(); };
        m_down->on_finished = [this] { maybe_done(); };
        connect(&m_upstream, &QAbstractSocket::connected, this, [this] {
            m_connected = true;
            m_up->resume();
            m_down->resume();
        });
        connect(&m_upstream, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (!m_connected) { // the service is not there: the client sees the connection reset
                m_client->abort();
                deleteLater();
            }
        });
        QTimer::singleShot(half, this, [this, target_port] { m_upstream.connectToHost(QHostAddress::LocalHost, target_port); });
    }

private:
    void maybe_done()
    {
        if (m_up->finished() && m_down->finished())
            deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket m_upstream;
    Pipe *m_up = nullptr;
    Pipe *m_down = nullptr;
    bool m_connected = false;
};

} // namespace

class SlowLinkRelay::RelayThread final : public QThread
{
public:
    RelayThread(quint16 target_port, int round_trip_ms, quint16 listen_port, qint64 bytes_per_second)
        : m_target_port(target_port)
        , m_round_trip_ms(round_trip_ms)
        , m_listen_port(listen_port)
        , m_bytes_per_second(bytes_per_second)
    {
        setObjectName(QStringLiteral("slow link relay"));
    }
    ~RelayThread() override
    {
        quit();
        wait();
    }
    RelayThread(const RelayThread &) = delete;
    RelayThread &operator=(const RelayThread &) = delete;

    QSemaphore ready;
    QAtomicInt port{0};
    QAtomicInt connections{0};

protected:
    void run() override
    {
        QElapsedTimer clock;
        clock.start();
        {
            QTcpServer server;
            QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
                while (QTcpSocket *client = server.nextPendingConnection()) {
                    connections.fetchAndAddRelaxed(1);
                    new Link(client, m_target_port, clock, m_round_trip_ms, m_bytes_per_second, &server);
                }
            });
            if (server.listen(QHostAddress::LocalHost, m_listen_port))
                port.storeRelease(server.serverPort());
            ready.release();
            if (server.isListening())
                exec();
        }
    }

private:
    quint16 m_target_port;
    int m_round_trip_ms;
    quint16 m_listen_port;
    qint64 m_bytes_per_second;
};

SlowLinkRelay::SlowLinkRelay(quint16 target_port, int round_trip_ms, quint16 listen_port, qint64 bytes_per_second)
    : m_round_trip_ms(std::max(0, round_trip_ms))
    , m_bytes_per_second(std::max<qint64>(0, bytes_per_second))
    , m_thread(std::make_unique<RelayThread>(target_port, m_round_trip_ms, listen_port, m_bytes_per_second))
{
    m_thread->start();
    m_thread->ready.acquire();
}

SlowLinkRelay::~SlowLinkRelay() = default;

quint16 SlowLinkRelay::port() const
{
    return quint16(m_thread->port.loadAcquire());
}

int SlowLinkRelay::connection_count() const
{
    return m_thread->connections.loadRelaxed();
}

} // namespace testsupport
