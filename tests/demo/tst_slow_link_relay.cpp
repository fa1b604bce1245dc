// The slow-link relay of tests/support: bytes pass intact and in order both ways, no earlier
// than the link allows, and a close or an absent service reaches the other side. And the
// demo service behind it (--latency-ms): a login over TLS, a code list and the feed.

#include <memory>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include "backend/request_launcher.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/slow_link_relay.h"
#include "support/test_env.h"

using testsupport::SlowLinkRelay;

namespace {

// Milliseconds. The lower bounds below take 5 ms off the total, so two round trips are checked as
// 155 ms, one as 75 and three as 235.
constexpr int kRoundTripMs = 80;

// Answers every chunk with the same bytes; keeps the last accepted socket.
class EchoServer final : public QTcpServer
{
public:
    EchoServer()
    {
        // Port 0 lets the system pick a free port; a test reads it back with serverPort() and
        // hands it to its relay.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained until it gives null. The server is the parent of these sockets and frees
            // them with itself.
            while (QTcpSocket *socket = nextPendingConnection()) {
                last = socket;
                // The socket is also the context object, so the echo handler goes away with it.
                connect(socket, &QIODevice::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            }
        });
    }
    // Turns null by itself when the socket is deleted, so tests check it before use. Each new
    // connection overwrites it.
    QPointer<QTcpSocket> last;
};

// Returns what has arrived once size bytes are there, the time is up or the socket is no longer
// open. The result may be shorter or longer than size, so callers compare the whole of it.
QByteArray read_until(QTcpSocket &socket, qsizetype size, int timeout_ms = 5000)
{
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (data.size() < size && clock.elapsed() < timeout_ms && socket.isOpen()) {
        // Waiting with bytes already buffered could block for the full 50 ms until more came in.
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(50);
        // The test servers live in this thread and answer only from its event loop;
        // waitForReadyRead serves just the client socket, so without this call no echo would be
        // sent.
        QCoreApplication::processEvents();
        data += socket.readAll();
    }
    return data;
}

} // namespace

class TestSlowLinkRelay : public QObject
{
    Q_OBJECT

private slots:
    void bytes_pass_in_order_after_the_round_trips()
    {
        EchoServer echo;
        SlowLinkRelay relay(echo.serverPort(), kRoundTripMs);
        QVERIFY(relay.is_listening());
        QCOMPARE(relay.round_trip_ms(), kRoundTripMs);

        QTcpSocket client;
        QElapsedTimer clock;
        // Started before connecting, so that the connection's own delay counts in the first
        // measurement.
        clock.start();
        client.connectToHost(QHostAddress::LocalHost, relay.port());
        QVERIFY(client.waitForConnected(2000));
        QByteArray sent;
        // The chunks run from "0;" to "49;", 140 bytes in all. Each is flushed separately, and the
        // numbering makes a lost or swapped chunk show up in the comparison.
        for (int i = 0; i < 50; ++i) {
            const QByteArray chunk = QByteArray::number(i) + ';';
            client.write(chunk);
            client.flush();
            sent += chunk;
        }
        QCOMPARE(read_until(client, sent.size()), sent);
        // The connection's handshake round trip, then the exchange's own.
        QVERIFY2(clock.elapsed() >= 2 * kRoundTripMs - 5, qPrintable(QString::number(clock.elapsed())));

        // A later exchange on the same connection costs one round trip, no more handshake.
        clock.restart();
        const QByteArray big(256 * 1024, 'x');
        client.write(big);
        QCOMPARE(read_until(client, big.size()), big);
        QVERIFY2(clock.elapsed() >= kRoundTripMs - 5, qPrintable(QString::number(clock.elapsed())));
        // Both exchanges must have used the one connection; a second one would add a handshake and
        // spoil the timing above.
        QCOMPARE(relay.connection_count(), 1);
    }

    // A bandwidth limit: a burst the service sends at once comes through whole, no sooner
    // than its size over the speed (the server side is held back, not buffered up front).
    void a_bandwidth_limit_paces_a_burst()
    {
        constexpr qint64 kBytesPerSecond = 4 * 1024 * 1024;
        // The burst is 4 MiB and 3 bytes at 4 MiB per second, a little over one second; the check
        // below accepts 950 ms or more. The closing "end" shows that the tail is not cut off.
        const QByteArray burst = QByteArray(4 * 1024 * 1024, 'b') + "end";
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // The handler uses burst and server by reference; both are locals that last until the test
        // returns.
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                socket->write(burst);
        });
        SlowLinkRelay relay(server.serverPort(), 0, 0, kBytesPerSecond);
        QTcpSocket client;
        QElapsedTimer clock;
        clock.start();
        client.connectToHost(QHostAddress::LocalHost, relay.port());
        QVERIFY(client.waitForConnected(2000));
        QCOMPARE(read_until(client, burst.size(), 60000), burst);
        QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    }

    void a_close_reaches_the_other_side_data_first()
    {
        EchoServer echo;
        SlowLinkRelay relay(echo.serverPort(), kRoundTripMs);

        // The service closes after sending: the client reads everything, then is closed.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, relay.port());
        QVERIFY(client.waitForConnected(2000));
        client.write("hello");
        QCOMPARE(read_until(client, 5), QByteArrayLiteral("hello"));
        // The echo of "hello" has come back, so the server must have accepted the connection and
        // set last.
        QVERIFY(echo.last);
        // The spy has to exist before the service closes, or the signal could pass unrecorded.
        QSignalSpy closed(&client, &QAbstractSocket::disconnected);
        echo.last->write("bye");
        // disconnectFromHost() first writes out what is still pending, so "bye" leaves before the
        // close.
        echo.last->disconnectFromHost();
        QCOMPARE(read_until(client, 3), QByteArrayLiteral("bye"));
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);

        // The client closes: the service's side is closed too.
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, relay.port());
        QVERIFY(second.waitForConnected(2000));
        second.write("x");
        QCOMPARE(read_until(second, 1), QByteArrayLiteral("x"));
        // The echoed "x" proves that the second connection was accepted, so last now points to its
        // socket and not to the first one's.
        QPointer<QTcpSocket> served = echo.last;
        QVERIFY(served);
        QSignalSpy served_closed(served.data(), &QAbstractSocket::disconnected);
        second.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(served_closed.count(), 1, 5000);
    }

    void an_absent_service_resets_the_connection()
    {
        // Listening briefly yields a port number that was free a moment ago; the probe closes at
        // the end of its scope, so the relay is pointed at a port where it no longer listens.
        quint16 free_port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            free_port = probe.serverPort();
        }
        SlowLinkRelay relay(free_port, kRoundTripMs);
        QTcpSocket client;
        QSignalSpy closed(&client, &QAbstractSocket::disconnected);
        client.connectToHost(QHostAddress::LocalHost, relay.port());
        // Connecting succeeds although no service is there, because the relay itself accepts the
        // client. The failure shows only afterwards, as a disconnect.
        QVERIFY(client.waitForConnected(2000));
        client.write("anyone?");
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    }

    void demo_service_behind_a_slow_link()
    {
        // A negative latency must make the service exit by itself with code 2 instead of starting
        // up.
        QProcess bad;
        bad.start(QStringLiteral(VORN_DEMO_SERVICE), {QStringLiteral("--latency-ms"), QStringLiteral("-5")});
        QVERIFY(bad.waitForFinished(10000));
        QCOMPARE(bad.exitCode(), 2);

        testsupport::TestEnv env;
        QProcess service;
        service.start(QStringLiteral(VORN_DEMO_SERVICE),
                      {QStringLiteral("--admin-port"), QStringLiteral("0"), QStringLiteral("--data-port"),
                       QStringLiteral("0"), QStringLiteral("--latency-ms"), QString::number(kRoundTripMs)});
        QVERIFY2(service.waitForStarted(10000), qPrintable(service.errorString()));
        QByteArray out;
        // The expression runs again at each poll: it appends the new output and then counts line
        // ends, so output arriving in pieces is still gathered until three lines are complete.
        QTRY_VERIFY2_WITH_TIMEOUT((out += service.readAllStandardOutput()).count('\n') >= 3,
                                  service.readAllStandardError().constData(), 20000);
        QString admin;
        QString data;
        QString feed;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            // A line is a name and a URL parted by one blank. The empty piece after the last line
            // end has a single word and is skipped; a name other than admin or data sets feed.
            if (words.size() == 2)
                (words[0] == "admin" ? admin : words[0] == "data" ? data : feed) = QString::fromUtf8(words[1]);
        }
        // The service was started with port 0, so ":0/" here would mean it printed the requested
        // port and not the one it got.
        QVERIFY(admin.startsWith(QLatin1String("https://127.0.0.1:")) && !admin.contains(QLatin1String(":0/")));
        QCOMPARE(QUrl(feed).port(), QUrl(data).port());

        BackendSettings settings;
        settings.web_url = admin;
        settings.data_url = data;
        settings.ca_path = testsupport::TestEnv::ca_cert();
        settings.admin_timeout = std::chrono::milliseconds(10000);
        settings.data_timeout = std::chrono::milliseconds(10000);
        UserInfo user;
        DBMain store(env.data_dir());
        RequestLauncher qx(settings, {user, store}, env.data_dir());
        // Done before the clock starts, so that only the login itself is timed.
        qx.request(QStringLiteral("init"), {QStringLiteral("13800000000"), QStringLiteral("demo123456")});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(qx.request(QStringLiteral("login")), QVariant(QStringLiteral("操作成功")));
        // The TCP handshake, the TLS handshake and the exchange: three round trips at least.
        QVERIFY2(clock.elapsed() >= 3 * kRoundTripMs - 5, qPrintable(QString::number(clock.elapsed())));

        QNetworkAccessManager manager;
        // Declared after the manager, so the reply is deleted first.
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(data + QStringLiteral("market_codes?market=future")))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(!reply->readAll().isEmpty());

        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(feed));
        QVERIFY(connected.wait(10000));
        socket.close();

        // A polite stop first, then a kill if the process has not ended within 5 s. When a check
        // above fails, the test returns early and QProcess's destructor ends the process.
        service.terminate();
        if (!service.waitForFinished(5000))
            service.kill();
        service.waitForFinished(5000);
    }
};

// A QCoreApplication is enough here: sockets, timers and child processes need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestSlowLinkRelay)
#include "tst_slow_link_relay.moc"
