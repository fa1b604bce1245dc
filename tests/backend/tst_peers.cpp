// What the demo service relies on beyond the backend tests: the data peer hands WebSocket
// upgrades on its port to a handler while answering plain requests there too, and the
// admin peer keeps answering after many connections that close before any handshake.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include "backend_fixture.h"

using namespace backendtest;
using testsupport::DataPeer;

class TestPeers : public QObject
{
    Q_OBJECT

private slots:
    void websocket_upgrade_beside_plain_requests()
    {
        DataPeer peer;
        peer.set_codes(QStringLiteral("stock"), DataPeer::sample_codes(QStringLiteral("stock"), 3));
        peer.set_websocket_handler([](QWebSocket *socket) {
            socket->sendTextMessage(QStringLiteral("hello ") + socket->requestUrl().path());
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        });

        QWebSocket client;
        QSignalSpy texts(&client, &QWebSocket::textMessageReceived);
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(peer.port())));
        QVERIFY(texts.wait(3000));
        QCOMPARE(texts.first().first().toString(), QStringLiteral("hello /ws"));

        BackendSettings settings;
        settings.data_url = peer.base_url();
        const UserInfo user;
        WebServer server(settings, user);
        const std::optional<QJsonValue> codes = server.fetch_data(QStringLiteral("market_codes?market=stock"));
        QVERIFY(codes && codes->toArray().size() == 3);
        client.close();
    }

    // Port checks and health probes connect and close without a TLS handshake.
    void admin_peer_survives_bare_connections()
    {
        testsupport::AdminPeer admin;
        admin.answer_as_service();
        for (int i = 0; i < 300; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, admin.port());
            QVERIFY2(probe.waitForConnected(3000), qPrintable(QString::number(i)));
            if (i % 2 == 0)
                probe.write("\x16\x03\x01", 3); // the start of a handshake, never finished
            probe.waitForBytesWritten(100);
            probe.abort();
        }
        UserInfo user;
        BackendSettings settings;
        settings.web_url = admin.base_url();
        settings.ca_path = testsupport::TestEnv::ca_cert();
        settings.admin_timeout = std::chrono::milliseconds(5000);
        WebServer server(settings, user);
        const QJsonValue reply = server.fetch_login(QStringLiteral("login"), R"({"username": "u", "password": "p"})");
        QCOMPARE(reply.toObject().value(QLatin1String("code")).toInt(), 200);
    }
};

QTEST_GUILESS_MAIN(TestPeers)
#include "tst_peers.moc"
