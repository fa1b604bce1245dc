// The request service's frame: arguments reaching the operation or failing it, the
// diagnostic line, the images folder, and stop.

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "backend_fixture.h"
#include "core/config.h"

using namespace backendtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;

// Named operations are run through the fixture's request() with positional and keyword arguments,
// and the tests look at what comes back, what is printed and what reaches the loopback peers. Each
// test, and each row of a data-driven one, gets its own Backend from init(), so request counts
// start at zero and settings or replies do not carry over. An invalid QVariant stands for a call
// that could not be made, so results such as false or empty text are checked by type as well as
// value. The stop test adds a second thread, and waits until its request has reached the peer
// before stopping it.
class TestRequestService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Backend> b;

private slots:
    // Qt Test runs this before every test function and every data row.
    void init()
    {
        b = std::make_unique<Backend>();
        // "tok-9" is the token the login row of diagnostic_line looks for in the output.
        b->admin.answer_as_service(QStringLiteral("tok-9"));
    }
    // Runs after a failed check too, so a broken test does not leave its peers to the next one.
    void cleanup() { b.reset(); }

    // A call the operations cannot take gives nothing, and nothing is sent.
    void unusable_calls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QVariantMap>("kwargs");
        QTest::newRow("unknown name") << "drop_tables" << QVariantList() << QVariantMap();
        QTest::newRow("too many") << "list_tech" << QVariantList{"a", "b"} << QVariantMap();
        QTest::newRow("unknown keyword") << "list_tech" << QVariantList() << QVariantMap{{"page", 2}};
        // "a" already fills the parameter called method, so the keyword would set it a second
        // time.
        QTest::newRow("given twice") << "list_tech" << QVariantList{"a"} << QVariantMap{{"method", "b"}};
        // One of the two passwords is given; a partial call must not go out.
        QTest::newRow("missing password") << "update_pwd" << QVariantList{"old"} << QVariantMap();
        QTest::newRow("missing search text") << "get_search_data" << QVariantList() << QVariantMap();
    }
    void unusable_calls()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, args);
        QFETCH(QVariantMap, kwargs);
        QCOMPARE(b->request(name, args, kwargs), QVariant());
        // Both peers are counted, so a request sent to the wrong one would show as well.
        QCOMPARE(b->admin.request_count() + b->data.request_count(), 0);
    }

    // Keyword arguments fill their parameter like positional ones.
    void keyword_arguments()
    {
        // The keyword code reaches the service as symbol, next to a page size the caller did not
        // give.
        const QVariant frame = b->request(QStringLiteral("list_tech_search"), {},
                                          {{QStringLiteral("market"), QStringLiteral("stock")},
                                           {QStringLiteral("code"), QStringLiteral("600000")}});
        QVERIFY(frame.canConvert<DataFrame>());
        QCOMPARE(b->admin.last_request()->query, QStringLiteral("&pageSize=999&symbol=600000&market=stock"));
    }

    // The diagnostic line names the operation, never a password or the token.
    void diagnostic_line_data()
    {
        // "shown" is the whole first line of output; none of the "hidden" texts may appear
        // anywhere in it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QVariantMap>("kwargs");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("hidden");
        // The password is left out of the list altogether, while the user name stays.
        QTest::newRow("init") << "init" << QVariantList{"alice", "pw-secret"} << QVariantMap() << "init [\"alice\"] {}"
                              << QStringList{"pw-secret"};
        QTest::newRow("init by name") << "init" << QVariantList()
                                      << QVariantMap{{"username", "alice"}, {"password", "pw-secret"}}
                                      << "init [] {\"username\":\"alice\"}" << QStringList{"pw-secret"};
        // Both arguments are secrets, so the line ends after the name, without even the empty
        // brackets other rows show.
        QTest::newRow("update_pwd") << "update_pwd" << QVariantList{"old-secret", "new-secret"} << QVariantMap()
                                    << "update_pwd" << QStringList{"old-secret", "new-secret"};
        QTest::newRow("update_pwd by name")
            << "update_pwd" << QVariantList{"old-secret"} << QVariantMap{{"newPassword", "new-secret"}} << "update_pwd"
            << QStringList{"old-secret", "new-secret"};
        QTest::newRow("login") << "login" << QVariantList() << QVariantMap() << "login [] {}" << QStringList{"tok-9"};
        // The address is shown up to its question mark, since the query may carry a signature.
        QTest::newRow("download_image") << "download_image" << QVariantList{"http://127.0.0.1:1/a.png?sig=q-secret"}
                                        << QVariantMap() << "download_image [\"http://127.0.0.1:1/a.png\"] {}"
                                        << QStringList{"q-secret"};
        QTest::newRow("download_image by name")
            << "download_image" << QVariantList() << QVariantMap{{"url", "http://127.0.0.1:1/b.png?sig=q-secret"}}
            << "download_image [] {\"url\":\"http://127.0.0.1:1/b.png\"}" << QStringList{"q-secret"};
    }
    void diagnostic_line()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, args);
        QFETCH(QVariantMap, kwargs);
        QFETCH(QString, shown);
        QFETCH(QStringList, hidden);
        b->user.set_password(QStringLiteral("pw-secret"));
        b->use_short_limits();
        // The capture has to be in place before the request, which prints the line.
        StdoutCapture out;
        b->request(name, args, kwargs);
        const QString text = out.text();
        // The added line break makes this a match of the full line: "update_pwd" followed by its
        // arguments would fail.
        QVERIFY2(text.startsWith(shown + QLatin1Char('\n')), qPrintable(text));
        // All of the output is searched, not just the first line.
        for (const QString &secret : hidden)
            QVERIFY2(!text.contains(secret), qPrintable(text));
    }

    // false and empty text are results of their own, not failures.
    void results_pass_unchanged()
    {
        b->admin.set_reply(QStringLiteral("common/upload"), PeerReply::json(AdminPeer::refusal(500, QStringLiteral("x"))));
        const QString image = b->env.root() + QStringLiteral("/case.png");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(AdminPeer::sample_png());
        file.close();
        const QVariant refused = b->request(QStringLiteral("upload_image"), {image});
        // One request shows that the false below came from the service's refusal and not from a
        // file that could not be read.
        QCOMPARE(b->admin.request_count(QStringLiteral("common/upload")), 1); // the service refused it
        // An invalid QVariant also converts to false, so the type is what tells a refusal from no
        // result.
        QCOMPARE(refused.typeId(), QMetaType::Bool);
        QCOMPARE(refused.toBool(), false);
        // This file was not created. The answer must be a real empty string, which the type check
        // separates from an invalid QVariant.
        const QVariant empty = b->request(QStringLiteral("update_avatar"), {b->env.root() + QStringLiteral("/none.png")});
        QCOMPARE(empty.typeId(), QMetaType::QString);
        QVERIFY(empty.toString().isEmpty());
    }

    // The folder is checked after one request, deleted, and must be there again after the next, so
    // it is made per request and not just at start-up.
    void images_folder_comes_back()
    {
        b->request(QStringLiteral("logout"));
        QVERIFY(QDir(b->images_dir()).exists());
        QVERIFY(QDir(b->images_dir()).removeRecursively());
        b->request(QStringLiteral("logout")); // no token: no network, still a request
        QVERIFY(QDir(b->images_dir()).exists());
    }

    // stop returns at once, cuts a request in flight on another thread short, and leaves
    // the service working.
    void stop()
    {
        // A stop with nothing in flight must not spoil the requests that follow.
        b->qx.stop();
        // A limit far beyond the waits below: the request ends because of stop, not the limit.
        BackendSettings settings = b->settings();
        settings.admin_timeout = 120s;
        b->qx.set_settings(settings);
        b->admin.set_reply(QStringLiteral("getInfo"), PeerReply::never_answer());
        // A value no request here gives, so a worker that stored nothing would fail the comparison
        // below.
        QVariant result = QStringLiteral("unset");
        // The worker writes result without a lock; the test reads it after wait() has shown the
        // thread to be finished.
        QThread *login_worker = QThread::create([&] { result = b->request(QStringLiteral("user_info")); });
        login_worker->start();
        // Without this wait the stop could come before the request was sent, and there would be
        // nothing to cut short.
        QVERIFY(b->admin.wait_for_requests(1, QStringLiteral("getInfo"), 30000));

        QElapsedTimer clock;
        clock.start();
        b->qx.stop();
        QVERIFY(clock.elapsed() < 60000); // returns without waiting for the request in flight
        QVERIFY(login_worker->wait(60000)); // nor does the request wait for its limit
        delete login_worker;
        // The stopped request still gives its caller the ordinary text for a failed connection.
        QCOMPARE(result, QVariant(QStringLiteral("网络连接失败")));

        // A further request answers normally, so the stop did not outlast the call it ended.
        QCOMPARE(b->request(QStringLiteral("version_info")), QVariant(VERSION));
    }
};

QTEST_GUILESS_MAIN(TestRequestService)
#include "tst_request_service.moc"
