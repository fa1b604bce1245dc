// The heartbeat thread against the admin-service peer: the beat it sends, which replies end
// the login (reported once), and that stop ends the thread.

#include <QSignalSpy>
#include <QTest>

#include "backend/heartbeat_worker.h"
#include "backend_fixture.h"

using namespace backendtest;
using testsupport::PeerReply;

class TestHeartbeatWorker : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Backend> b;

    std::unique_ptr<HeartbeatWorker> worker(std::chrono::milliseconds interval)
    {
        return std::make_unique<HeartbeatWorker>(b->settings(), b->user, interval);
    }

private slots:
    void init()
    {
        b = std::make_unique<Backend>();
        b->user.set_token(QStringLiteral("tok"));
    }
    void cleanup() { b.reset(); }

    // The first beat goes out at once, not after the interval.
    void beat()
    {
        b->admin.set_reply(QStringLiteral("heartbeat"), json_reply("{'code': 200, 'msg': '操作成功'}"));
        auto w = worker(60s);
        w->start();
        QVERIFY(b->admin.wait_for_requests(1, QStringLiteral("heartbeat"), 3000));
        const auto sent = b->admin.last_request(QStringLiteral("heartbeat"));
        QCOMPARE(sent->method, QByteArray("POST"));
        QCOMPARE(sent->body, QByteArray("{}"));
        QCOMPARE(sent->header("Authorization"), QByteArray("tok"));
        QCOMPARE(sent->header("Content-Type"), QByteArray("application/json"));
    }

    void replies_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QString>("status"); // empty: the worker keeps beating

        QTest::newRow("duplicate login") << json_reply("{'code': 200, 'data': {'duplicate': true}}")
                                         << "用户重复登陆，如果上次异常退出请等待2分钟";
        QTest::newRow("duplicate as text") << json_reply("{'code': 200, 'data': {'duplicate': 'true'}}") << "";
        QTest::newRow("duplicate as 1") << json_reply("{'code': 200, 'data': {'duplicate': 1}}") << "";
        QTest::newRow("data null") << json_reply("{'code': 200, 'data': null}") << "";
        QTest::newRow("data a text") << json_reply("{'code': 200, 'data': 'x'}") << "";
        QTest::newRow("refused with msg") << json_reply("{'code': 401, 'msg': '登录状态已过期'}") << "登录状态已过期";
        QTest::newRow("refused, no msg") << json_reply("{'code': 401}") << "";
        QTest::newRow("not JSON") << PeerReply::bytes("<html/>", 502, "text/html") << "";
        QTest::newRow("dropped") << PeerReply::drop() << "";
    }
    // A status ends the login, so the worker reports one and ends; anything else passes
    // and the beats go on.
    void replies()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QString, status);
        b->admin.set_reply(QStringLiteral("heartbeat"), reply);
        auto w = worker(30ms);
        QSignalSpy spy(w.get(), &HeartbeatWorker::status);
        w->start();
        if (status.isEmpty()) {
            QVERIFY(b->admin.wait_for_requests(3, QStringLiteral("heartbeat"), 5000));
            QVERIFY(w->isRunning());
            QCOMPARE(spy.size(), 0);
            return;
        }
        QVERIFY(w->wait(30000));
        QTest::qWait(100); // room for a second status, which must not come
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), status);
        QCOMPARE(b->admin.request_count(QStringLiteral("heartbeat")), 1);
        QVERIFY(!w->running());
    }

    // stop ends the thread without waiting for the time limit, also with a beat in flight
    // that the service never answers.
    void stop_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::newRow("while waiting") << json_reply("{'code': 200}");
        QTest::newRow("beat in flight") << PeerReply::never_answer();
    }
    void stop()
    {
        QFETCH(PeerReply, reply);
        b->admin.set_reply(QStringLiteral("heartbeat"), reply);
        // A limit far beyond the wait below: the thread ends because of stop, not the limit,
        // however busy the machine. (How fast it ends is a figure of the benchmarks.)
        BackendSettings settings = b->settings();
        settings.admin_timeout = 120s;
        auto w = std::make_unique<HeartbeatWorker>(settings, b->user, 60s);
        QSignalSpy spy(w.get(), &HeartbeatWorker::status);
        w->start();
        QVERIFY(b->admin.wait_for_requests(1, QStringLiteral("heartbeat"), 30000));
        QTest::qWait(50);
        w->stop();
        QVERIFY(w->wait(60000));
        QCOMPARE(spy.size(), 0);
    }

    void stopped_before_start_sends_nothing()
    {
        b->admin.set_reply(QStringLiteral("heartbeat"), json_reply("{'code': 200}"));
        auto w = worker(30ms);
        w->stop();
        w->start();
        QVERIFY(w->wait(1000));
        QCOMPARE(b->admin.request_count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHeartbeatWorker)
#include "tst_heartbeat_worker.moc"
