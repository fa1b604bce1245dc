#pragma once

#include <memory>

#include <QtGlobal>

namespace testsupport {

// A loopback TCP relay that plays a slow link in front of a local service: it listens on
// 127.0.0.1 (port chosen by the system, or the one given) and passes every connection on to
// 127.0.0.1:target_port. Each chunk read on one side is written to the other half a round
// trip later, in order, in both directions; a new connection's first bytes wait one extra
// round trip, as the TCP handshake would cost over a real link. Closing one side closes the
// other once what it sent has gone through.
//
// A bandwidth limit (bytes per second, 0 for none) paces each direction as a link of that
// speed would: a chunk leaves only when the one before it has gone through, and takes its
// size over the speed to do so; the relay then reads no further ahead than a quarter second
// of the link, so a fast sender is held back as it would be by the link's own buffers.
//
// The relay runs on a thread of its own, so a busy caller does not add to the delay.
//
//   FeedPeer peer;
//   SlowLinkRelay relay(peer.port(), 40); // 40 ms round trip
//   WSMain ws(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(relay.port())));
//   SlowLinkRelay slow(peer.port(), 40, 0, 5'000'000); // and 40 Mbit/s
class SlowLinkRelay final
{
public:
    SlowLinkRelay(quint16 target_port, int round_trip_ms, quint16 listen_port = 0, qint64 bytes_per_second = 0);
    ~SlowLinkRelay();
    SlowLinkRelay(const SlowLinkRelay &) = delete;
    SlowLinkRelay &operator=(const SlowLinkRelay &) = delete;

    bool is_listening() const { return port() != 0; }
    quint16 port() const; // 0 when it could not listen
    int round_trip_ms() const { return m_round_trip_ms; }
    int connection_count() const; // connections accepted so far

private:
    class RelayThread;
    int m_round_trip_ms;
    qint64 m_bytes_per_second;
    std::unique_ptr<RelayThread> m_thread;
};

} // namespace testsupport
