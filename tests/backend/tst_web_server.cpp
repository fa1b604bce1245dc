// The HTTP transport against loopback peers: what each fetch sends, how every kind of
// failure becomes a plain value, the time limit, TLS trust, redirects, the data server's
// tries, and what reaches the log.

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "backend/web_server.h"
#include "backend_fixture.h"

using namespace backendtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;
using testsupport::PeerRequest;
using testsupport::TestEnv;

// Each test scripts replies on the fixture's two loopback peers, calls a WebServer fetch and
// checks three things: the value returned, the requests the peer counted and the lines in the
// captured log. Administration fetches give JSON, with an empty object for failure; data fetches
// give an optional, and image fetches a bool. Peers, settings and token come from a Backend that
// init() makes anew for each row, and tests that need other limits copy its settings before
// building their own WebServer. Rows that race a time limit keep the two times far apart, so that
// a slow machine does not change the outcome.
class TestWebServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Backend> b;
    // Built from the settings and user as they stand at the call, so a test makes its changes
    // first.
    WebServer server() { return WebServer(b->settings(), b->user); }

private slots:
    void init()
    {
        b = std::make_unique<Backend>();
        // With a token present, a fetch that should not send it has something to leak.
        b->user.set_token(QStringLiteral("tok-123"));
    }
    void cleanup() { b.reset(); }

    // Every fetch sends its own header set, and the token only where it belongs.
    void header_sets_data()
    {
        // "with_token" is whether the user holds a token; "authorization" is whether the request
        // may carry it.
        QTest::addColumn<QString>("fetch");
        QTest::addColumn<bool>("with_token");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("content_type");
        QTest::addColumn<bool>("authorization");

        // The user has a token here, yet a login must go out without it.
        QTest::newRow("login") << "login" << true << QByteArray("POST") << QByteArray("application/json") << false;
        QTest::newRow("post") << "post" << true << QByteArray("POST") << QByteArray("application/json") << true;
        QTest::newRow("put") << "put" << true << QByteArray("PUT") << QByteArray("application/json") << true;
        QTest::newRow("get") << "get" << true << QByteArray("GET") << QByteArray("application/json") << true;
        QTest::newRow("image") << "image" << true << QByteArray("GET") << QByteArray() << true;
        // Without a token the header has to be absent, not empty.
        QTest::newRow("get without a token") << "get" << false << QByteArray("GET") << QByteArray("application/json") << false;
        // The data server is given neither the token nor a content type.
        QTest::newRow("data") << "data" << true << QByteArray("GET") << QByteArray() << false;
    }
    void header_sets()
    {
        QFETCH(QString, fetch);
        QFETCH(bool, with_token);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, content_type);
        QFETCH(bool, authorization);
        if (!with_token)
            b->user.set_token(QString());
        // Both peers know "x", so a fetch that went to the wrong one would be answered there and
        // then missed by last_request() below.
        b->admin.set_reply(QStringLiteral("x"), PeerReply::json(AdminPeer::ok()));
        b->data.set_reply(QStringLiteral("x"), PeerReply::json(QJsonArray()));
        WebServer s = server();
        if (fetch == QLatin1String("login"))
            s.fetch_login(QStringLiteral("x"), "{}");
        else if (fetch == QLatin1String("post"))
            s.fetch_post(QStringLiteral("x"), "{}");
        else if (fetch == QLatin1String("put"))
            s.fetch_put(QStringLiteral("x"));
        else if (fetch == QLatin1String("get"))
            s.fetch_get(QStringLiteral("x"));
        else if (fetch == QLatin1String("image"))
            s.fetch_image(QStringLiteral("x"), b->env.root() + QStringLiteral("/x.bin"));
        else
            QVERIFY(s.fetch_data(QStringLiteral("x")).has_value());

        // The two peers have different types; the casts to their shared base give the conditional
        // one type.
        const auto &peer = fetch == QLatin1String("data") ? static_cast<testsupport::HttpPeer &>(b->data)
                                                          : static_cast<testsupport::HttpPeer &>(b->admin);
        const std::optional<PeerRequest> got = peer.last_request(QStringLiteral("x"));
        QVERIFY(got);
        QCOMPARE(got->method, method);
        QCOMPARE(got->header("Content-Type"), content_type);
        QCOMPARE(got->has_header("Authorization"), authorization);
        if (authorization)
            QCOMPARE(got->header("Authorization"), QByteArray("tok-123")); // bare, no scheme word
        // The header marks a login, with the value "false"; on other fetches its mere presence is
        // an error.
        QCOMPARE(got->has_header("isToken"), fetch == QLatin1String("login"));
        if (fetch == QLatin1String("login"))
            QCOMPARE(got->header("isToken"), QByteArray("false"));
        // A PUT carries its parameters in the address.
        if (method == "PUT")
            QVERIFY(got->body.isEmpty());
    }

    // The administration fetches give the parsed reply whatever the status, and an empty
    // object for every failure, each logged once without query or token.
    void admin_failures_data()
    {
        QTest::addColumn<PeerReply>("reply");
        // An empty object stands for failure, and the checks below use it to decide whether a log
        // line is due.
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<int>("limit_ms"); // short only where the limit is what ends the call
        const int far = 30000;             // far from the answer or drop it would race

        // A refusal sent with status 500 still has a JSON body, and that body is what the caller
        // gets.
        QTest::newRow("500 with JSON") << PeerReply::json(AdminPeer::refusal(500, QStringLiteral("错误")), 500)
                                       << QJsonValue(AdminPeer::refusal(500, QStringLiteral("错误"))) << far;
        // The reply need not be an object: a list comes through as a list.
        QTest::newRow("a list") << PeerReply::json(QJsonArray{1, 2}) << QJsonValue(QJsonArray{1, 2}) << far;
        QTest::newRow("HTML page") << PeerReply::bytes("<html>oops</html>", 502, "text/html") << QJsonValue(QJsonObject())
                                   << far;
        // Status 200 is not enough, since an empty body is not JSON.
        QTest::newRow("empty body") << PeerReply::bytes(QByteArray(), 200) << QJsonValue(QJsonObject()) << far;
        QTest::newRow("dropped") << PeerReply::drop() << QJsonValue(QJsonObject()) << far;
        QTest::newRow("never answers") << PeerReply::never_answer() << QJsonValue(QJsonObject()) << 300;
        // The answer would come after 10 s and the limit is 300 ms, so the limit wins by a wide
        // margin.
        QTest::newRow("answers too late") << PeerReply::json(AdminPeer::ok()).with_delay(10000) << QJsonValue(QJsonObject())
                                          << 300;
    }
    void admin_failures()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QJsonValue, expected);
        QFETCH(int, limit_ms);
        // The reply is scripted for the path alone; the request adds a query with both passwords.
        b->admin.set_reply(QStringLiteral("system/user/profile/updatePwd"), reply);
        BackendSettings settings = b->settings();
        settings.admin_timeout = std::chrono::milliseconds(limit_ms);
        WebServer s(settings, b->user);

        QElapsedTimer clock;
        clock.start();
        const QJsonValue got = s.fetch_put(QStringLiteral("system/user/profile/updatePwd?oldPassword=old-secret&newPassword=new-secret"));
        QCOMPARE(got, expected);
        // 15 s lies between the short limit of 300 ms and the far one of 30 s, so a dropped
        // connection noticed only at its limit would fail here.
        QVERIFY2(clock.elapsed() < 15000, "the event or the time limit ends the call");

        const QStringList errors = b->log.lines();
        if (expected == QJsonValue(QJsonObject())) {
            // One line per failed call, and it names the path so that the failure can be placed.
            QCOMPARE(errors.size(), 1);
            QVERIFY(errors.first().contains(QLatin1String("/api/system/user/profile/updatePwd")));
        }
        // Applies to successful rows too, should they log anything. The question mark is looked
        // for as well, because no part of the query may be logged.
        for (const QString &line : errors) {
            QVERIFY2(!line.contains(QLatin1String("secret")) && !line.contains(QLatin1Char('?')), qPrintable(line));
            QVERIFY(!line.contains(QLatin1String("tok-123")));
        }
    }

    void untrusted_certificate_is_refused()
    {
        b->admin.set_reply(QStringLiteral("getInfo"), PeerReply::json(AdminPeer::ok()));
        BackendSettings settings = b->settings();
        settings.ca_path.clear(); // the system's CAs only: the test CA is unknown
        WebServer s(settings, b->user);
        QCOMPARE(s.fetch_get(QStringLiteral("getInfo")), QJsonValue(QJsonObject()));
        // The handshake fails before the request is written, so neither the path nor the token is
        // sent.
        QCOMPARE(b->admin.request_count(), 0);
        QCOMPARE(b->log.lines().size(), 1);
    }

    // Redirects are followed within the origin only, so the token never leaves it.
    void redirects()
    {
        AdminPeer other; // same host and scheme, another port: another origin
        other.set_reply(QStringLiteral("steal"), PeerReply::json(AdminPeer::ok()));
        // The target is on the other port, which makes it another origin although host and scheme
        // match.
        b->admin.set_reply(QStringLiteral("away"), PeerReply::redirect(other.base_url() + QStringLiteral("steal")));
        b->admin.set_reply(QStringLiteral("moved"), PeerReply::redirect(b->admin.base_url() + QStringLiteral("here")));
        b->admin.set_reply(QStringLiteral("here"), PeerReply::json(AdminPeer::ok({{QStringLiteral("at"), 1}})));
        WebServer s = server();

        // A refused redirect counts as a failure; the redirect reply itself is not handed to the
        // caller.
        QCOMPARE(s.fetch_get(QStringLiteral("away")), QJsonValue(QJsonObject()));
        // Not even a request without the token may reach the other peer.
        QCOMPARE(other.request_count(), 0);

        // The Location is a full address this time, and it is followed because its origin is the
        // same.
        QCOMPARE(s.fetch_get(QStringLiteral("moved")), QJsonValue(AdminPeer::ok({{QStringLiteral("at"), 1}})));
        // Looks at the second request, the one made after the redirect: the token must still be on
        // it.
        QCOMPARE(b->admin.last_request(QStringLiteral("here"))->header("Authorization"), QByteArray("tok-123"));
    }

    // One multipart part, as the service receives it.
    void multipart_uploads_data()
    {
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("content_type");
        // The type is image/png although the file sent is named .jpg.
        QTest::newRow("case image") << false << "file" << QByteArray("image/png");
        // The avatar goes under its own part name and without a content type.
        QTest::newRow("avatar") << true << "avatarfile" << QByteArray();
    }
    void multipart_uploads()
    {
        QFETCH(bool, avatar);
        QFETCH(QString, part);
        QFETCH(QByteArray, content_type);
        // A space and non-ASCII characters, so the file name must survive the part's header.
        const QString path = b->env.root() + QStringLiteral("/截图 1.jpg");
        // The tail looks like a multipart delimiter. The content has to arrive whole, without
        // being split there.
        const QByteArray bytes = AdminPeer::sample_png() + QByteArray("\r\n--not-a-boundary\r\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        b->admin.set_reply(QStringLiteral("up"), PeerReply::json(AdminPeer::ok()));
        WebServer s = server();

        const QJsonValue reply = avatar ? s.fetch_avatar(QStringLiteral("up"), path) : s.fetch_upload(QStringLiteral("up"), path);
        QCOMPARE(reply, QJsonValue(AdminPeer::ok()));
        // The optional can be read directly, since the reply compared above shows that the request
        // arrived.
        const PeerRequest got = *b->admin.last_request(QStringLiteral("up"));
        QVERIFY(got.header("Content-Type").startsWith("multipart/form-data"));
        QCOMPARE(got.header("Authorization"), QByteArray("tok-123"));
        QCOMPARE(got.parts.size(), 1);
        QCOMPARE(got.parts.first().name, part);
        QCOMPARE(got.parts.first().filename, QStringLiteral("截图 1.jpg"));
        QCOMPARE(got.parts.first().content_type, content_type);
        QCOMPARE(got.parts.first().data, bytes);

        // A file that is not there fails before anything is sent.
        QCOMPARE(s.fetch_upload(QStringLiteral("up"), path + QStringLiteral(".missing")), QJsonValue(QJsonObject()));
        // Still the one request from the first upload.
        QCOMPARE(b->admin.request_count(QStringLiteral("up")), 1);
    }

    // The target file starts with known content, so the test can tell a download that left it
    // alone from one that replaced it.
    void image_download()
    {
        const QString path = b->env.root() + QStringLiteral("/a.png");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        WebServer s = server();

        // The 404 has a body of its own, which must not end up in the file.
        b->admin.set_reply(QStringLiteral("img"), PeerReply::bytes("missing", 404));
        QVERIFY(!s.fetch_image(QStringLiteral("img"), path));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        old.close();

        // An empty body with status 200 is a success: the old 3 bytes give way to a file of size
        // 0.
        b->admin.set_reply(QStringLiteral("img"), PeerReply::bytes(QByteArray(), 200, "image/png"));
        QVERIFY(s.fetch_image(QStringLiteral("img"), path));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // Up to three tries a pause apart; one log line for a call that failed every time.
    // (A dropped connection is retried by Qt's HTTP client itself before the try fails,
    // so the counted rows fail by status, body or time limit.)
    void data_tries_data()
    {
        // "retries" counts the tries after the first, so 2 allows three; "tries" is how many
        // requests the peer must see.
        QTest::addColumn<int>("retries");
        QTest::addColumn<QList<PeerReply>>("replies");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("limit_ms"); // short only where the limit is what ends a try
        const int far = 30000;

        const PeerReply good = PeerReply::json(J("[{'a': 1}]"));
        // JSON, but with status 500. A data fetch counts this as a failed try, whereas the
        // administration fetches return such a body.
        const PeerReply error500 = PeerReply::json(AdminPeer::refusal(500, QStringLiteral("x")), 500);
        const PeerReply html = PeerReply::bytes("<html/>", 200, "text/html");
        QTest::newRow("first try") << 2 << QList<PeerReply>{good} << true << 1 << far;
        // One try fails by its body and one by its status, and the good reply then ends the call
        // with nothing logged.
        QTest::newRow("third try") << 2 << QList<PeerReply>{html, error500, good} << true << 3 << far;
        // The fourth reply is good but must stay unused, because 2 retries end the call after
        // three tries.
        QTest::newRow("every try fails") << 2 << QList<PeerReply>{error500, html, error500, good} << false << 3 << far;
        QTest::newRow("no retries") << 0 << QList<PeerReply>{error500, good} << false << 1 << far;
        // A negative count behaves like 0: the first try is still made.
        QTest::newRow("negative retries") << -3 << QList<PeerReply>{html, good} << false << 1 << far;
        // The limit applies to each try: the first runs into its 300 ms, and the second starts
        // with a fresh limit and succeeds.
        QTest::newRow("time limit") << 1 << QList<PeerReply>{PeerReply::never_answer(), good} << true << 2 << 300;
    }
    void data_tries()
    {
        QFETCH(int, retries);
        QFETCH(QList<PeerReply>, replies);
        QFETCH(bool, answered);
        QFETCH(int, tries);
        QFETCH(int, limit_ms);
        // Queued replies are used up in order, one per request.
        for (const PeerReply &reply : replies)
            b->data.push_reply(QStringLiteral("codes"), reply);
        WebServer s = server();

        const std::optional<QJsonValue> got = s.fetch_data(QStringLiteral("codes"), std::chrono::milliseconds(limit_ms), retries);
        QCOMPARE(got.has_value(), answered);
        if (answered)
            QCOMPARE(*got, J("[{'a': 1}]"));
        QCOMPARE(b->data.request_count(QStringLiteral("codes")), tries);
        // Failed tries leave no line if a later one succeeds; a call that fails for good leaves
        // one, however many tries it took.
        QCOMPARE(b->log.lines().size(), answered ? 0 : 1);
    }

    // Code lists, images and uploads are bounded by silence and pace, not by their length:
    // a transfer that keeps moving at a pace goes on for as long as it takes; one slower
    // than the pace limit, a silent one or one larger than the bound fails each try; every
    // other call keeps its whole-call limit, and so does any call given one. The times are
    // a tenth of the defaults and the rates ten times theirs, so the proportions hold: a
    // 2 MB list at a scaled 15 KiB/s takes longer than a scaled two minutes.
    void slow_transfers_data()
    {
        QTest::addColumn<QString>("fetch");
        // For lists, images and uploads this is the longest silence allowed; for the other fetches
        // it is the limit of the whole call.
        QTest::addColumn<int>("limit_ms");
        // A limit for the whole call whatever its kind; 0 sets none.
        QTest::addColumn<int>("call_limit_ms");
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("min_ms");
        QTest::addColumn<QString>("failure");

        // About 2 MB at 150 KiB/s: over 13 s in all, never a tenth of a second without bytes.
        QByteArray list = "[";
        // Each entry is about 72 bytes in UTF-8, so the list has some 27,800 of them and the codes
        // keep six digits throughout.
        for (int i = 0; list.size() < 2'000'000; ++i)
            list += (i ? ",{\"代码\":\"" : "{\"代码\":\"") + QByteArray::number(100000 + i) + "\",\"品种\":\"" + QByteArray(40, 'x') + "\"}";
        list += ']';
        // 15,360 bytes every 100 ms: 2,000,000 bytes take about 131 steps, or 13 s, at fifteen
        // times the slowest pace allowed.
        const PeerReply big_list = PeerReply::bytes(list, 200, "application/json").with_trickle(15'360, 100);
        // Just over 4,000 bytes at 400 per 100 ms last about a second. That is below 10,240 bytes
        // a second, but the reply is complete before the 3,000 ms window has passed.
        const PeerReply slow_json = PeerReply::json(AdminPeer::ok({{QStringLiteral("pad"), QString(4000, QLatin1Char('x'))}}))
                                        .with_trickle(400, 100);
        // 40,000 bytes in ten steps: about a second in all, with gaps of 100 ms.
        const PeerReply slow_image = PeerReply::bytes(QByteArray(40'000, 'p'), 200, "image/png").with_trickle(4'000, 100);
        // A few kilobytes that inflate past the bound.
        const PeerReply inflating = PeerReply::bytes(qCompress(QByteArray(5'000'000, ' ')).mid(4), 200, "application/json")
                                        .with_header("Content-Encoding", "deflate");
        // The numbers repeat low_speed_bytes and low_speed_window as slow_transfers() sets them;
        // change them together.
        const QString slow = QStringLiteral("fewer than 10240 bytes a second over 3000 ms");

        // The transfer takes over twice the 5 s limit and must still succeed, since no gap comes
        // near that long.
        QTest::newRow("code list at 15 KiB/s") << "list" << 5'000 << 0 << big_list << true << 1 << 12'000 << "";
        // 100 bytes every 100 ms make 1,000 a second. Bytes keep coming, so the silence limit does
        // not act; the pace check fails each try after 3 s, and three tries take 9 s.
        QTest::newRow("code list at 100 bytes a second") << "list" << 5'000 << 0 << big_list.with_trickle(100, 100)
                                                         << false << 3 << 9'000 << slow;
        // Three tries of 1 s each. Silence ends them before the 3 s pace window is full.
        QTest::newRow("silent code-list peer") << "list" << 1'000 << 0 << PeerReply::never_answer() << false << 3
                                               << 3'000 << "no data for 1000 ms";
        // The body sent is small, but it unpacks to 5,000,000 bytes against a bound of 4,000,000,
        // so the bound has to count decoded bytes. mid(4) drops the length that qCompress() puts
        // in front, which is not part of the deflate coding.
        QTest::newRow("code list larger than the bound") << "list" << 5'000 << 0 << inflating << false << 3 << 0
                                                         << "reply larger than 4000000 bytes";
        // Longer in all than its 500 ms limit, which here measures silence.
        QTest::newRow("image at a slow pace") << "image" << 500 << 0 << slow_image << true << 1 << 500 << "";
        // 10 bytes every 100 ms are never silent for 5 s but fall short of the pace. An image gets
        // a single try.
        QTest::newRow("image below the pace") << "image" << 5'000 << 0 << slow_image.with_trickle(10, 100) << false
                                              << 1 << 3'000 << slow;
        // One byte every 400 ms: the whole-call limit of 1 s acts before the pace window of 3 s or
        // the silence limit of 5 s can.
        QTest::newRow("image within a whole-call limit")
            << "image" << 5'000 << 1'000 << PeerReply::bytes(AdminPeer::sample_png(), 200, "image/png").with_trickle(1, 400)
            << false << 1 << 1'000 << "time limit of 1000 ms";
        QTest::newRow("upload answered at a slow pace") << "upload" << 500 << 0 << slow_json << true << 1 << 500 << "";
        QTest::newRow("upload answered below the pace") << "upload" << 5'000 << 0 << slow_json.with_trickle(10, 100)
                                                        << false << 1 << 3'000 << slow;
        // The same reply the upload row accepts with the same 500 ms; for a plain get the limit
        // covers the whole call.
        QTest::newRow("admin JSON keeps its whole-call limit") << "get" << 500 << 0 << slow_json << false << 1 << 500
                                                               << "time limit of 500 ms";
        // The list that succeeds through fetch_list fails through fetch_data, which must end after
        // 1 s even though bytes are arriving.
        QTest::newRow("search keeps its whole-call limit") << "data" << 1'000 << 0 << big_list << false << 1 << 1'000
                                                           << "time limit of 1000 ms";
    }
    void slow_transfers()
    {
        QFETCH(QString, fetch);
        QFETCH(int, limit_ms);
        QFETCH(int, call_limit_ms);
        QFETCH(PeerReply, reply);
        QFETCH(bool, answered);
        QFETCH(int, tries);
        QFETCH(int, min_ms);
        QFETCH(QString, failure);
        BackendSettings settings = b->settings();
        // Both timeouts get the row's limit, so a row need not say which peer its fetch talks to.
        settings.admin_timeout = std::chrono::milliseconds(limit_ms);
        settings.data_timeout = std::chrono::milliseconds(limit_ms);
        settings.low_speed_bytes = 10'240;
        settings.low_speed_window = 3'000ms;
        settings.max_body_bytes = 4'000'000;
        settings.call_limit = std::chrono::milliseconds(call_limit_ms);
        // The expected number of tries also sets the retries: 3 tries need 2. Images, uploads and
        // gets make one try, so for them this is 0.
        settings.data_retries = tries - 1;
        WebServer s(settings, b->user);
        // The reply goes to both peers; the fetch reaches one of them.
        b->admin.set_reply(QStringLiteral("x"), reply);
        b->data.set_reply(QStringLiteral("x"), reply);
        // Made for every row, though the upload rows alone send it.
        const QString upload = b->env.root() + QStringLiteral("/up.png");
        QFile file(upload);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(AdminPeer::sample_png());
        file.close();

        QElapsedTimer clock;
        clock.start();
        bool got = false;
        if (fetch == QLatin1String("list")) {
            const std::optional<QJsonValue> value = s.fetch_list(QStringLiteral("x"));
            got = value.has_value();
            if (got)
                QCOMPARE(value->toArray().size(), QJsonDocument::fromJson(reply.body).array().size());
        } else if (fetch == QLatin1String("data")) {
            got = s.fetch_data(QStringLiteral("x")).has_value();
        } else if (fetch == QLatin1String("image")) {
            got = s.fetch_image(QStringLiteral("x"), b->env.root() + QStringLiteral("/x.png"));
            if (got)
                QCOMPARE(QFileInfo(b->env.root() + QStringLiteral("/x.png")).size(), reply.body.size());
        } else if (fetch == QLatin1String("upload")) {
            // Compared with the full body, so an upload reply cut off halfway would not pass as a
            // success.
            got = s.fetch_upload(QStringLiteral("x"), upload) == QJsonValue(QJsonDocument::fromJson(reply.body).object());
        } else {
            // fetch_get has no separate sign of failure, so the empty object is read as one.
            got = s.fetch_get(QStringLiteral("x")) != QJsonValue(QJsonObject());
        }
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(got, answered);
        // A tenth is allowed off the minimum: a row that expects 9,000 ms passes from 8,100 ms. A
        // lower bound shows that the limit was waited for and the transfer not given up early.
        QVERIFY2(elapsed >= min_ms * 9 / 10, qPrintable(QString::number(elapsed))); // coarse timers
        // The peer not used adds 0, so the sum is the number of tries.
        QCOMPARE(b->admin.request_count(QStringLiteral("x")) + b->data.request_count(QStringLiteral("x")), tries);
        if (!answered) {
            QCOMPARE(b->log.lines().size(), 1);
            // The text must name the bound that ended the call; failing for some other reason does
            // not count.
            QVERIFY2(b->log.lines().first().contains(failure), qPrintable(b->log.lines().first()));
        }
    }

    // The number of requests is left unchecked, because the HTTP client resends dropped ones on
    // its own; the call must still log once.
    void data_dropped_every_time()
    {
        b->data.set_reply(QStringLiteral("codes"), PeerReply::drop());
        QVERIFY(!server().fetch_data(QStringLiteral("codes")).has_value());
        QCOMPARE(b->log.lines().size(), 1);
    }

    void empty_url_is_the_base_address()
    {
        b->admin.set_reply(QString(), PeerReply::json(AdminPeer::ok()));
        QCOMPARE(server().fetch_get(QString()), QJsonValue(AdminPeer::ok()));
        // The base address keeps its closing slash when nothing is added to it.
        QCOMPARE(b->admin.last_request()->path, QStringLiteral("/api/"));
    }

    // cancel() ends a call in flight at once and fails every later one.
    void cancel_aborts_the_call_in_flight()
    {
        b->admin.set_reply(QStringLiteral("slow"), PeerReply::never_answer());
        BackendSettings settings = b->settings();
        settings.admin_timeout = 120s; // far beyond the waits below: the cancel ends the call
        WebServer s(settings, b->user);
        QElapsedTimer clock;
        clock.start();
        // The timer fires on the test's thread while the fetch runs on another, so cancel() is
        // called across threads.
        QTimer::singleShot(100, [&s] { s.cancel(); });
        QThread *caller = QThread::create([&s] { s.fetch_get(QStringLiteral("slow")); });
        caller->start();
        // qWaitFor() keeps this thread's event loop turning. Blocking in caller->wait() instead
        // would hold up the timer, and the cancel would not come.
        QVERIFY(QTest::qWaitFor([&] { return caller->isFinished(); }, 60000));
        delete caller;
        QVERIFY(clock.elapsed() < 60000);
        // The same WebServer stays cancelled: a later call fails at once instead of waiting for
        // the 120 s limit.
        QCOMPARE(s.fetch_get(QStringLiteral("slow")), QJsonValue(QJsonObject()));
        // The one request is from the cancelled call; the later one sent nothing.
        QCOMPARE(b->admin.request_count(QStringLiteral("slow")), 1);
    }
};

QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_web_server.moc"
