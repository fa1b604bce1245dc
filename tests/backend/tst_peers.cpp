// What the demo service relies on beyond the backend tests: the data peer hands WebSocket
// upgrades on its port to a handler while answering plain requests there too.

#include <QSignalSpy>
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
        WebServer server(settings, nullptr);
        const std::optional<QJsonValue> codes = server.fetch_data(QStringLiteral("market_codes?market=stock"));
        QVERIFY(codes && codes->toArray().size() == 3);
        client.close();
    }
};

QTEST_GUILESS_MAIN(TestPeers)
#include "tst_peers.moc"
