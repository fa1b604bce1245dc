// The streamed download of a course video into a file: the bytes as sent, no token, the
// limit on silence (not on length), TLS trust, refused addresses, and what reaches the log.

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include "backend/web_server.h"
#include "backend_fixture.h"

using namespace backendtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;

class TestFileFetch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Backend> b;
    QTemporaryDir dir;
    QString target() const { return dir.filePath(QStringLiteral("video.mp4")); }

    static QByteArray file_bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        b = std::make_unique<Backend>();
        b->user.set_token(QStringLiteral("tok-123"));
    }
    void cleanup() { b.reset(); }

    void body_goes_to_the_file_without_a_token()
    {
        QByteArray body(3 << 20, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char &c : body)
            c = char(generator.bounded(256));
        b->admin.set_reply(QStringLiteral("profile/course/1.mp4"), PeerReply::bytes(body, 200, "video/mp4"));
        // A file already there is replaced, not appended to.
        QFile old(target());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old bytes");
        old.close();

        WebServer server(b->settings(), b->user);
        QVERIFY(server.fetch_file(b->admin.base_url() + QStringLiteral("profile/course/1.mp4?sig=secret"), target(), 30000ms));
        QCOMPARE(file_bytes(target()), body);
        const auto request = b->admin.last_request(QStringLiteral("profile/course/1.mp4"));
        QVERIFY(request);
        QVERIFY(!request->has_header("Authorization"));
        QVERIFY(b->log.lines().isEmpty());
    }

    // Silence longer than the limit ends the call; the same answer within it arrives.
    void silence_limit()
    {
        // Both limits stay far from the answer's delay, so a busy machine cannot swap them.
        b->admin.set_reply(QStringLiteral("slow.mp4"), PeerReply::bytes("abc", 200).with_delay(1500));
        WebServer server(b->settings(), b->user);
        QVERIFY(!server.fetch_file(b->admin.base_url() + QStringLiteral("slow.mp4"), target(), 150ms));
        QVERIFY(!b->errors_with(QStringLiteral("no data for 150 ms")).isEmpty());
        b->log.clear();
        QVERIFY(server.fetch_file(b->admin.base_url() + QStringLiteral("slow.mp4"), target(), 30000ms));
        QCOMPARE(file_bytes(target()), QByteArray("abc"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("address"); // empty: the route on the peer, with a query
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("limit_ms"); // short only where the limit is what ends the call
        const int far = 30000;             // far from any answer, drop or refusal it would race
        QTest::newRow("not found") << "missing.mp4" << QString() << true << "HTTP 404" << far;
        QTest::newRow("server error") << "broken.mp4" << QString() << true << "HTTP 500" << far;
        QTest::newRow("never answers") << "stalled.mp4" << QString() << true << "no data for 300 ms" << 300;
        QTest::newRow("dropped") << "dropped.mp4" << QString() << true << "network error" << far;
        QTest::newRow("untrusted peer") << "fine.mp4" << QString() << false << "network error" << far;
        QTest::newRow("file address") << QString() << "file:///etc/passwd?x=secret" << true << "not a usable address" << far;
        QTest::newRow("relative") << QString() << "profile/course/1.mp4?x=secret" << true << "not a usable address" << far;
        QTest::newRow("script") << QString() << "javascript:alert(1)" << true << "not a usable address" << far;
    }
    void failures()
    {
        QFETCH(QString, route);
        QFETCH(QString, address);
        QFETCH(bool, trusted);
        QFETCH(QString, logged);
        QFETCH(int, limit_ms);
        b->admin.set_reply(QStringLiteral("broken.mp4"), PeerReply::bytes("oops", 500));
        b->admin.set_reply(QStringLiteral("stalled.mp4"), PeerReply::never_answer());
        b->admin.set_reply(QStringLiteral("dropped.mp4"), PeerReply::drop());
        b->admin.set_reply(QStringLiteral("fine.mp4"), PeerReply::bytes("video", 200));
        BackendSettings settings = b->settings();
        if (!trusted)
            settings.ca_path.clear(); // the system's CAs only: the test CA is unknown
        WebServer server(settings, b->user);
        const QString url = address.isEmpty() ? b->admin.base_url() + route + QStringLiteral("?x=secret") : address;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!server.fetch_file(url, target(), std::chrono::milliseconds(limit_ms)));
        QVERIFY(clock.elapsed() < 15000); // ended by the event, not by the long limit
        const QStringList errors = b->log.lines();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(logged), qPrintable(errors.first()));
        QVERIFY2(!errors.first().contains(QLatin1String("secret")), qPrintable(errors.first()));
        if (!address.isEmpty() || !trusted)
            QCOMPARE(b->admin.request_count(), 0);
    }

    void cancel_ends_the_download()
    {
        b->admin.set_reply(QStringLiteral("stalled.mp4"), PeerReply::never_answer());
        WebServer server(b->settings(), b->user);
        QElapsedTimer clock;
        clock.start();
        bool ok = true;
        QThread *caller = QThread::create(
            [&] { ok = server.fetch_file(b->admin.base_url() + QStringLiteral("stalled.mp4"), target(), 60000ms); });
        caller->start();
        QVERIFY(b->admin.wait_for_requests(1, QStringLiteral("stalled.mp4")));
        server.cancel();
        QVERIFY(QTest::qWaitFor([&] { return caller->isFinished(); }, 30000));
        delete caller;
        QVERIFY(!ok);
        QVERIFY(clock.elapsed() < 30000); // ended by the cancel, not by the limit
        QVERIFY(!b->errors_with(QStringLiteral("cancelled")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileFetch)
#include "tst_file_fetch.moc"
