// Backend figures against the loopback peers: one administration GET through the request
// service (thread start, a new TLS connection, the request, join), median of 200; the same
// exchange done bare on a fresh QSslSocket (TLS handshake with the same trust, the request,
// the whole reply), median of 200, and the ratio of the two, measured in turns in the same
// run; the four code lists of 5,000 rows each downloaded and stored in a temporary store;
// and how long the ways out take with a call in flight that the service never answers
// (medians of 10): a request cut short by stop, the heartbeat thread ended by stop, and a
// video download ended by cancel. (The tests check that each ends because of the stop, not
// how fast.)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <QThread>

#include "backend/heartbeat_worker.h"
#include "backend/request_launcher.h"
#include "backend/web_server.h"
#include "figure.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/data_peer.h"
#include "support/test_env.h"

namespace {

using bench::Clock;
using testsupport::AdminPeer;
using testsupport::DataPeer;
using testsupport::PeerReply;
using testsupport::TestEnv;

using bench::median;
using bench::ms_since;
using bench::Quiet;

struct Services
{
    TestEnv env;
    AdminPeer admin;
    DataPeer data;
    UserInfo user;
    DBMain store{env.data_dir()};

    BackendSettings settings() const
    {
        BackendSettings s;
        s.web_url = admin.base_url();
        s.data_url = data.base_url();
        s.ca_path = TestEnv::ca_cert();
        return s;
    }
};

// The version-list GET on a fresh TLS connection, by hand: true once the whole reply (head
// and as many body bytes as it announces) has come back.
bool bare_exchange(const QSslConfiguration &tls, quint16 port)
{
    QSslSocket socket;
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForEncrypted(5000))
        return false;
    socket.write(QByteArrayLiteral("GET /api/system/update/list?isUser=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Authorization: peer-token\r\nConnection: close\r\n\r\n"));
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        if (!socket.waitForReadyRead(5000) && socket.bytesAvailable() == 0)
            return false;
        reply += socket.readAll();
        const qsizetype head_end = reply.indexOf("\r\n\r\n");
        if (head_end < 0)
            continue;
        const qsizetype at = reply.toLower().indexOf("content-length:");
        if (at < 0 || at > head_end)
            return false;
        const qsizetype line_end = reply.indexOf("\r\n", at);
        const qsizetype length = reply.mid(at + 15, line_end - at - 15).trimmed().toLongLong();
        if (reply.size() >= head_end + 4 + length)
            return reply.startsWith("HTTP/1.1 200");
    }
    return false;
}

struct Roundtrips
{
    double request_ms = -1;
    double bare_ms = -1;
};

Roundtrips request_roundtrip_ms(Services &s)
{
    s.admin.answer_as_service();
    s.user.set_token(QStringLiteral("peer-token"));
    RequestLauncher qx(s.settings(), {s.user, s.store}, s.env.data_dir());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setCaCertificates(QSslCertificate::fromPath(TestEnv::ca_cert(), QSsl::Pem));
    const quint16 port = quint16(QUrl(s.admin.base_url()).port());
    const Quiet quiet;
    for (int i = 0; i < 10; ++i) { // warm-up: CA set-up, plugins
        qx.request(QStringLiteral("version_info"));
        bare_exchange(tls, port);
    }
    // In turns, so a busy moment of the machine weighs on both alike.
    std::vector<double> times;
    std::vector<double> bare;
    for (int i = 0; i < 200; ++i) {
        auto start = Clock::now();
        const QVariant version = qx.request(QStringLiteral("version_info"));
        times.push_back(ms_since(start));
        if (version.toString().isEmpty())
            return {};
        start = Clock::now();
        if (!bare_exchange(tls, port))
            return {};
        bare.push_back(ms_since(start));
    }
    return {median(times), median(bare)};
}

double fetch_all_codes_ms(Services &s)
{
    for (const QString &market : {QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign"),
                                  QStringLiteral("index")})
        s.data.set_codes(market, DataPeer::sample_codes(market, 5000));
    RequestLauncher qx(s.settings(), {s.user, s.store}, s.env.data_dir());
    const Quiet quiet;
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        const QVariant result = qx.request(QStringLiteral("fetch_all_codes"));
        times.push_back(ms_since(start));
        if (result.toString() != QStringLiteral("操作成功"))
            return -1;
    }
    return median(times);
}

// A service limit far beyond any of the figures: what ends each call is the stop.
BackendSettings silent_settings(const Services &s)
{
    BackendSettings settings = s.settings();
    settings.admin_timeout = std::chrono::minutes(2);
    return settings;
}

// From the request service's stop() until a request in flight on another thread has ended.
double request_stop_ms(Services &s)
{
    s.admin.set_reply(QStringLiteral("getInfo"), PeerReply::never_answer());
    RequestLauncher qx(silent_settings(s), {s.user, s.store}, s.env.data_dir());
    const Quiet quiet;
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        const int asked = s.admin.request_count(QStringLiteral("getInfo"));
        QThread *caller = QThread::create([&qx] { qx.request(QStringLiteral("user_info")); });
        caller->start();
        if (!s.admin.wait_for_requests(asked + 1, QStringLiteral("getInfo"), 30000))
            return -1;
        const auto start = Clock::now();
        qx.stop();
        caller->wait();
        times.push_back(ms_since(start));
        delete caller;
    }
    return median(times);
}

// From the heartbeat's stop() until its thread has ended, with a beat in flight.
double heartbeat_stop_ms(Services &s)
{
    s.admin.set_reply(QStringLiteral("heartbeat"), PeerReply::never_answer());
    s.user.set_token(QStringLiteral("tok"));
    const Quiet quiet;
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        const int beats = s.admin.request_count(QStringLiteral("heartbeat"));
        HeartbeatWorker worker(silent_settings(s), s.user, std::chrono::seconds(60));
        worker.start();
        if (!s.admin.wait_for_requests(beats + 1, QStringLiteral("heartbeat"), 30000))
            return -1;
        const auto start = Clock::now();
        worker.stop();
        worker.wait();
        times.push_back(ms_since(start));
    }
    return median(times);
}

// From cancel() until a video download that receives nothing has returned.
double fetch_cancel_ms(Services &s)
{
    s.admin.set_reply(QStringLiteral("stalled.mp4"), PeerReply::never_answer());
    const QString target = s.env.root() + QStringLiteral("/video.mp4");
    const Quiet quiet;
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        WebServer server(silent_settings(s), s.user);
        const int asked = s.admin.request_count(QStringLiteral("stalled.mp4"));
        QThread *caller = QThread::create([&] {
            server.fetch_file(s.admin.base_url() + QStringLiteral("stalled.mp4"), target, std::chrono::minutes(2));
        });
        caller->start();
        if (!s.admin.wait_for_requests(asked + 1, QStringLiteral("stalled.mp4"), 30000))
            return -1;
        const auto start = Clock::now();
        server.cancel();
        caller->wait();
        times.push_back(ms_since(start));
        delete caller;
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Services services;
    const Roundtrips roundtrip = request_roundtrip_ms(services);
    const double codes = fetch_all_codes_ms(services);
    bench::figure("request_roundtrip_ms", roundtrip.request_ms, "ms");
    bench::figure("bare_tls_roundtrip_ms", roundtrip.bare_ms, "ms");
    bench::figure("request_roundtrip_vs_bare_tls", roundtrip.bare_ms > 0 ? roundtrip.request_ms / roundtrip.bare_ms : 0.0,
                  "ratio");
    bench::figure("fetch_all_codes_4x5000_ms", codes, "ms");
    bench::figure("request_stop_in_flight_ms", request_stop_ms(services), "ms");
    bench::figure("heartbeat_stop_in_flight_ms", heartbeat_stop_ms(services), "ms");
    bench::figure("video_fetch_cancel_ms", fetch_cancel_ms(services), "ms");
    return 0;
}
