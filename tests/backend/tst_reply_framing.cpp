// How the transport reads a reply off the wire: a scripted plain-HTTP server on the test's
// own thread (the call's local event loop serves it) answers with exact bytes, so every
// way a reply can be framed, coded, redirected or cut short is seen by the real client.

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "backend/web_server.h"
#include "store/user_info.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;

// The tests here run a real WebServer against a loopback server that plays back fixed bytes, and
// check what fetch_data makes of them. framing() loads a row's bytes into a ScriptedServer by
// path, points data_url at it and makes one call without retries; the result is either the parsed
// JSON or one log line naming the failure. Server and caller share the test's thread, so the
// server can answer just while fetch_data turns its event loop. The replies must therefore be set
// before the call, and the recorded paths are read after it.
template <qsizetype N>
QByteArray raw(const char (&bytes)[N])
{
    // N counts the literal's closing zero, hence N - 1. Taking the length from the array keeps
    // zero bytes inside the literal, which the gzip row has; a QByteArray built from a plain
    // pointer would stop at the first one.
    return QByteArray(bytes, N - 1);
}

// Answers each request with the bytes scripted for its path (404 for others), then closes
// the connection or leaves it open.
class ScriptedServer
{
public:
    // The bytes go out exactly as given, status line and headers included, so an Answer may be
    // malformed on purpose.
    struct Answer
    {
        QByteArray bytes;
        bool close = false;
    };

    ScriptedServer()
    {
        // No port is given, so the system picks a free one; base_url() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                // The socket is also the context object, so the handler goes away with it.
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { on_bytes(socket); });
            }
        });
    }

    // The closing slash makes the relative address "x" arrive as "/x".
    QString base_url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    // The key is the request target with its query, as in "/y?a=1".
    void set(const QByteArray &path, const Answer &answer) { m_answers.insert(path, answer); }
    // In order of arrival, with repeats and paths that have no script.
    QList<QByteArray> paths() const { return m_paths; }

private:
    void on_bytes(QTcpSocket *socket)
    {
        // A request head may arrive in pieces, so bytes gather per socket until the blank line
        // that ends the head.
        QByteArray &seen = m_pending[socket];
        seen += socket->readAll();
        if (!seen.contains("\r\n\r\n"))
            return;
        // "GET /x HTTP/1.1" split at spaces has "/x" at index 1.
        const QByteArray path = seen.split(' ').value(1);
        m_paths.append(path);
        const Answer answer = m_answers.value(path, {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false});
        socket->write(answer.bytes);
        // disconnectFromHost() sends what is still waiting to be written before it closes, so a
        // cut-short reply loses nothing beyond what its row leaves out.
        if (answer.close)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    // Kept per connection so that the parts of two requests do not mix.
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QByteArray> m_paths;
};

} // namespace

class TestReplyFraming : public QObject
{
    Q_OBJECT

private slots:
    // Each row: the reply to "/x" (and "/y" for a redirect), whether the server closes the
    // connection after it, and the JSON the call gives, or the failure it logs. A reply
    // left open must end by its own framing: waiting for the close would hit the limit.
    void framing_data()
    {
        // An empty "expected" marks a row that must fail, and "failure" is then text the log line
        // must contain. "close" applies to the first reply; the second is always left open.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("failure");

        const QByteArray none;
        QTest::newRow("content-length, left open")
            << raw("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n[1,2,3]") << false << none << QByteArray("[1,2,3]")
            << QString();
        // Chunks of 3 and 4 bytes, "[1," and "2,3]", join to the 7 bytes of "[1,2,3]". The
        // extension after the size and the trailer after the zero chunk must not reach the body.
        QTest::newRow("chunked with extension and trailer, left open")
            << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\n[1,\r\n4\r\n2,3]\r\n0\r\nT: a\r\n\r\n")
            << false << none << QByteArray("[1,2,3]") << QString();
        // With neither a length nor chunks, the close is the one sign that the body is complete.
        QTest::newRow("ended by the close") << raw("HTTP/1.1 200 OK\r\n\r\n[1,2,3]") << true << none
                                            << QByteArray("[1,2,3]") << QString();
        QTest::newRow("interim reply first")
            << raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n[1,2,3]") << false << none
            << QByteArray("[1,2,3]") << QString();
        // Content-Length counts the 27 coded bytes, not the 7 they unpack to.
        QTest::newRow("gzip")
            << raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 27\r\n\r\n"
                   "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x8b\x36\xd4\x31\xd2\x31\x8e\x05\x00\xe9\xb3\x6d\xfd\x07"
                   "\x00\x00\x00")
            << false << none << QByteArray("[1,2,3]") << QString();
        QTest::newRow("deflate") << raw("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: 15\r\n\r\n"
                                        "\x78\x9c\x8b\x36\xd4\x31\xd2\x31\x8e\x05\x00\x06\x95\x01\xa7")
                                 << false << none << QByteArray("[1,2,3]") << QString();
        // The relative Location is resolved against the server's address, and the first reply's
        // own body, "moved", must not show up in the result.
        QTest::newRow("redirect within the origin")
            << raw("HTTP/1.1 302 Found\r\nLocation: /y?a=1\r\nContent-Length: 5\r\n\r\nmoved") << false
            << raw("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n[1,2,3]") << QByteArray("[1,2,3]") << QString();
        // "/x" points at itself, so the client's own redirect limit has to end the call.
        QTest::newRow("redirect loop") << raw("HTTP/1.1 307 Moved\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n")
                                       << false << none << QByteArray() << "TooManyRedirectsError";
        // 4 of the 20 promised bytes arrive; the part received must not be given as a result.
        QTest::newRow("body cut short") << raw("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n[1,2") << true << none
                                        << QByteArray() << "RemoteHostClosedError";
        QTest::newRow("chunks cut short") << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n[1,")
                                          << true << none << QByteArray() << "RemoteHostClosedError";
        QTest::newRow("head cut short") << raw("HTTP/1.1 200 OK\r\nContent-Le") << true << none << QByteArray()
                                        << "RemoteHostClosedError";
        // "zz" is no hexadecimal size. The connection stays open, so the error has to come from
        // the bytes themselves.
        QTest::newRow("bad chunk size") << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n[1]\r\n")
                                        << false << none << QByteArray() << "ProtocolFailure";
        QTest::newRow("not HTTP") << raw("SSH-2.0-server\r\n\r\n") << false << none << QByteArray() << "ProtocolFailure";
        // The length is right and the body is valid JSON, so the decoding is what fails.
        QTest::newRow("gzip that is not") << raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 7\r\n\r\n[1,2,3]")
                                          << false << none << QByteArray() << "ProtocolFailure";
    }
    void framing()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, close);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, expected);
        QFETCH(QString, failure);
        ScriptedServer server;
        server.set("/x", {reply, close});
        if (!second.isEmpty())
            server.set("/y?a=1", {second, false});
        BackendSettings settings;
        settings.data_url = server.base_url();
        UserInfo user;
        testsupport::LogCapture log;
        WebServer web(settings, user);

        // No retries, so the single log line checked below belongs to a single try.
        const std::optional<QJsonValue> got = web.fetch_data(QStringLiteral("x"), 2000ms, 0);
        if (expected.isEmpty()) {
            QVERIFY(!got);
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().contains(failure), qPrintable(log.lines().first()));
        } else {
            QVERIFY2(got, qPrintable(log.lines().join(QLatin1Char('\n'))));
            QCOMPARE(*got, QJsonValue(QJsonDocument::fromJson(expected).array()));
        }
        // The redirect must be followed once, in this order, with its query kept.
        if (!second.isEmpty())
            QCOMPARE(server.paths(), (QList<QByteArray>{"/x", "/y?a=1"}));
    }

    // A connection closed before any reply byte gets the request twice more, then fails.
    void dropped_before_any_byte_is_sent_again()
    {
        ScriptedServer server;
        // No bytes and a close: the connection ends once the request head has been read.
        server.set("/x", {QByteArray(), true});
        BackendSettings settings;
        settings.data_url = server.base_url();
        UserInfo user;
        testsupport::LogCapture log;
        WebServer web(settings, user);

        QVERIFY(!web.fetch_data(QStringLiteral("x"), 2000ms, 0));
        // fetch_data was told not to retry, so the two further requests come from the HTTP client
        // beneath it, and they still add up to one logged failure.
        QCOMPARE(server.paths().size(), 3);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().contains(QLatin1String("RemoteHostClosedError")));
    }
};

QTEST_GUILESS_MAIN(TestReplyFraming)
#include "tst_reply_framing.moc"
