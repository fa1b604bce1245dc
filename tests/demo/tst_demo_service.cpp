// The demo service as scripts/run starts it, on ports of the system's choosing, with the
// client's own request service, store and feed against it: the demo login and session,
// the four code lists into a store, history, older history, ticks and board quotes, and
// bad requests answered without harm. Its market model and frames are also checked
// in-process: the frames must read with the client's protocol, the walk must repeat for
// a seed; and the update offer lasts until its package is fetched.

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QWebSocket>

#include "backend/request_launcher.h"
#include "demo-service/admin_service.h"
#include "demo-service/case_library.h"
#include "demo-service/data_service.h"
#include "demo-service/feed_frames.h"
#include "demo-service/market_model.h"
#include "feed/feed_protocol.h"
#include "feed/ws_main.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/test_env.h"

using namespace std::chrono_literals;

namespace {

// Checks the demo service in two ways: as a child process reached over its real ports, and as
// objects built inside the test. initTestCase starts the process and reads its addresses from
// standard output into m_admin, m_data and m_feed, so the tests that talk to it depend on that
// having run first. settings() turns those addresses into the configuration of a RequestLauncher,
// while command() builds the JSON messages given to WSMain. The tests that need their own service
// options build an AdminService themselves and replace the URLs in a copy of settings(). Bars from
// either way go through bar_fault, which uses bar_ms to compare their times.
QString command(feed::Command type, const QJsonObject &data)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("type"), int(type)}, {QStringLiteral("data"), data}})
            .toJson(QJsonDocument::Compact));
}

// The bar's text carries no time zone, so it is read as local time. The comparison with the
// current time in feed_history_ticks_and_quotes relies on that.
qint64 bar_ms(const KlineBar &bar)
{
    return QDateTime::fromString(bar.datetime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toMSecsSinceEpoch();
}

// Bars a chart can draw: times rising by the period, prices with at most `digits`
// decimals, high and low around open and close, a volume.
QString bar_fault(const KlineBars &bars, qint64 step_ms, int digits)
{
    static const QRegularExpression price(QStringLiteral("^\\d+(\\.\\d+)?$"));
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const KlineBar &b = bars[i];
        for (const QString &v : {b.open, b.high, b.low, b.close}) {
            // For "388.25" the dot is at 3 and the size is 6, so 6 - 3 - 1 = 2 decimals. A price
            // without a dot gives -1 and passes, as does one with fewer decimals than allowed.
            const qsizetype dot = v.indexOf(QLatin1Char('.'));
            if (!price.match(v).hasMatch() || (dot >= 0 && v.size() - dot - 1 > digits))
                return QStringLiteral("bar %1: price %2").arg(i).arg(v);
        }
        const double o = b.open.toDouble(), h = b.high.toDouble(), l = b.low.toDouble(), c = b.close.toDouble();
        // Testing the low alone against zero is enough, because the other three prices may not lie
        // below it. A flat bar with four equal prices passes.
        if (!(l > 0 && l <= std::min(o, c) && h >= std::max(o, c)))
            return QStringLiteral("bar %1: o %2 h %3 l %4 c %5").arg(i).arg(o).arg(h).arg(l).arg(c);
        // Volume is a whole count: zero is allowed, a decimal point is not.
        if (b.volume.toDouble() < 0 || b.volume.contains(QLatin1Char('.')))
            return QStringLiteral("bar %1: volume %2").arg(i).arg(b.volume);
        // The step must match exactly, so a gap, a repeated bar and a wrong order all fail. For M5
        // the difference has to be 300000 ms. The first bar has no predecessor and is skipped.
        if (i > 0 && bar_ms(b) - bar_ms(bars[i - 1]) != step_ms)
            return QStringLiteral("bar %1 at %2 after %3").arg(i).arg(b.datetime, bars[i - 1].datetime);
    }
    // An empty text means no fault. An empty list also ends here, which is why callers compare the
    // number of bars before they trust this result.
    return {};
}

} // namespace

// QTest runs the private slots in the order they are declared, and a slot with a matching _data
// function once for each row. The child process is shared by the tests, so what one of them posts
// to it is still there for the next.
class TestDemoService : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole class. The bad-request tests check its state afterwards, since an
    // answer alone would not show that the process survived.
    QProcess m_service;
    QString m_admin; // https://127.0.0.1:<port>/api/
    QString m_data;  // http://127.0.0.1:<port>/
    QString m_feed;  // ws://127.0.0.1:<port>/ws
    // Created in initTestCase. Its data directory is used by each store and launcher built in the
    // tests.
    std::unique_ptr<testsupport::TestEnv> m_env;

    // Valid once initTestCase has filled the addresses. It returns a fresh value, so a test can
    // point web_url or data_url at its own service without affecting the others.
    BackendSettings settings() const
    {
        BackendSettings s;
        s.web_url = m_admin;
        s.data_url = m_data;
        s.ca_path = testsupport::TestEnv::ca_cert();
        s.admin_timeout = 10000ms;
        s.data_timeout = 10000ms;
        s.retry_pause = 100ms;
        return s;
    }

    // HTTP status of one plain request; the admin service's CA is trusted.
    int status_of(const QByteArray &verb, const QString &url, const QByteArray &body = {})
    {
        // Declared before the reply so that it is destroyed after it. The manager is the reply's
        // parent and would otherwise delete an object the unique_ptr still owns.
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(url)};
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added to the default authorities for this request alone. Without it the TLS handshake
        // with the admin service would fail and there would be no HTTP status to compare.
        tls.addCaCertificates(testsupport::TestEnv::ca_cert());
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb, body));
        // The spy is attached before the event loop runs again, so the finished signal cannot be
        // missed. The -1 returned on a time-out equals no HTTP status, so the caller's comparison
        // fails.
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        if (!done.wait(10000))
            return -1;
        // A 400 or 404 also ends in finished, so error statuses are read the same way as a
        // success. A connection that failed has no such attribute and gives 0.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<testsupport::TestEnv>();
        // Port 0 lets the system pick free ports, so test programs can run side by side. The real
        // ports are known only from the output read below.
        m_service.start(QStringLiteral(VORN_DEMO_SERVICE),
                        {QStringLiteral("--admin-port"), QStringLiteral("0"), QStringLiteral("--data-port"),
                         QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("7")});
        QVERIFY2(m_service.waitForStarted(10000), qPrintable(m_service.errorString()));
        // The service prints the addresses it serves once it listens.
        QByteArray out;
        // The condition is evaluated again on each poll and appends what has arrived since.
        // Counting newlines over the collected text means an address line split between two reads
        // is still complete before it is parsed.
        QTRY_VERIFY2_WITH_TIMEOUT((out += m_service.readAllStandardOutput()).count('\n') >= 3,
                                  m_service.readAllStandardError().constData(), 20000);
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            // Skips anything that is not a name and an address, including the empty piece after
            // the last newline. Of the remaining lines, one that starts with neither "admin" nor
            // "data" is taken as the feed's.
            if (words.size() != 2)
                continue;
            (words[0] == "admin" ? m_admin : words[0] == "data" ? m_data : m_feed) = QString::fromUtf8(words[1]);
        }
        // Guards the parsing above: an address that went to the wrong member, or was never
        // printed, stops the run here instead of failing in each later test.
        QVERIFY(m_admin.startsWith(QLatin1String("https://127.0.0.1:")) && m_admin.endsWith(QLatin1String("/api/")));
        QVERIFY(m_data.startsWith(QLatin1String("http://127.0.0.1:")));
        QVERIFY(m_feed.endsWith(QLatin1String("/ws")));
    }

    void cleanupTestCase()
    {
        // Asks the process to end and kills it if it has not done so within 5 seconds. The last
        // wait returns at once when it has already ended, and otherwise lets the kill take effect
        // before the QProcess is destroyed.
        m_service.terminate();
        if (!m_service.waitForFinished(5000))
            m_service.kill();
        m_service.waitForFinished(5000);
    }

    // What the login window and the screens do after it, through the real request service.
    void login_session()
    {
        // The launcher writes the token and the profile into this object and the test reads them
        // back from it. It is declared before the launcher, so it outlives it.
        UserInfo user;
        DBMain store(m_env->data_dir());
        RequestLauncher qx(settings(), {user, store}, m_env->data_dir());

        // init hands over the credentials and login uses them. A refused login comes back as the
        // message text in the result, not as an exception, and must leave the token empty.
        qx.request(QStringLiteral("init"), {QStringLiteral("13800000000"), QStringLiteral("wrong")});
        QCOMPARE(qx.request(QStringLiteral("login")), QVariant(QStringLiteral("用户不存在/密码错误")));
        QVERIFY(user.token().isEmpty());

        // The same launcher is given new credentials after the failure, so this also shows that a
        // refused login does not block the next one.
        qx.request(QStringLiteral("init"), {QStringLiteral("13800000000"), QStringLiteral("demo123456")});
        QCOMPARE(qx.request(QStringLiteral("login")), QVariant(QStringLiteral("操作成功")));
        QVERIFY(!user.token().isEmpty());
        QCOMPARE(qx.request(QStringLiteral("user_info")), QVariant(QStringLiteral("操作成功")));
        QCOMPARE(user.user_role(), QStringLiteral("普通角色"));
        QVERIFY(!user.nickname().isEmpty() && !user.dept_name().isEmpty() && !user.phone().isEmpty());
        QCOMPARE(qx.request(QStringLiteral("heartbeat")), QVariant(QStringLiteral("操作成功")));
        // This process was started without a package to offer. update_offer_until_fetched covers
        // the case where the answer is 2.6.
        QCOMPARE(qx.request(QStringLiteral("version_info")), QVariant(QStringLiteral("2.5")));

        // The screens' lists: teacher cases of a method, the user's own cases, a course group.
        const DataFrame teacher = qx.request(QStringLiteral("list_tech"), {QStringLiteral("箱体测量法")}).value<DataFrame>();
        // Comes before the loop because an empty list would pass the loop without a single
        // comparison.
        QVERIFY(teacher.row_count() >= 2);
        for (qsizetype row = 0; row < teacher.row_count(); ++row)
            QCOMPARE(teacher.at(row, QStringLiteral("method")).toString(), QStringLiteral("箱体测量法"));
        const DataFrame own = qx.request(QStringLiteral("list_study_me"), {QString(), QString(), QString()}).value<DataFrame>();
        // An exact count, so it has to be taken before update_study below adds another case.
        QCOMPARE(own.row_count(), 2);
        QCOMPARE(qx.request(QStringLiteral("list_video"), {QStringLiteral("1")}).value<DataFrame>().row_count(), 3);

        // A case's picture downloads as a PNG; an upload and a posted case join the lists.
        const QString image = qx.request(QStringLiteral("download_image"), {own.at(0, QStringLiteral("imageUrl"))}).toString();
        // download_image returns the path of a local file, which is opened here to look at the
        // content itself. The hex escape in the signature ends at the P, since P is not a hex
        // digit.
        QFile file(image);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(8).startsWith("\x89PNG"));
        // Sends the file just downloaded back to the service. The path in the answer belongs to
        // the service, not to the local disk, and becomes the imageUrl of the record below.
        const QVariant uploaded = qx.request(QStringLiteral("upload_image"), {image});
        QVERIFY(uploaded.toString().startsWith(QLatin1String("/profile/upload/")));
        QJsonObject record;
        record.insert(QStringLiteral("id"), QJsonValue::Null);
        record.insert(QStringLiteral("symbol"), QStringLiteral("au888"));
        record.insert(QStringLiteral("method"), QStringLiteral("影线测量法"));
        record.insert(QStringLiteral("imageUrl"), uploaded.toString());
        record.insert(QStringLiteral("phone"), user.phone());
        // The positional list is empty and the whole record travels as the named argument
        // "symbol". The listing that follows then has to find it by its method and symbol.
        QCOMPARE(qx.request(QStringLiteral("update_study"), {}, {{QStringLiteral("symbol"), record}}), QVariant(true));
        QCOMPARE(qx.request(QStringLiteral("list_study_me"), {QStringLiteral("影线测量法"), QStringLiteral("au888"), QString()})
                     .value<DataFrame>()
                     .row_count(),
                 1);

        // Logging out ends the token: the next beat is refused with the service's text.
        QCOMPARE(qx.request(QStringLiteral("logout")), QVariant(QStringLiteral("操作成功")));
        QCOMPARE(qx.request(QStringLiteral("heartbeat")), QVariant(QStringLiteral("认证失败，无法访问系统资源")));
    }

    void code_lists_into_store()
    {
        UserInfo user;
        DBMain store(m_env->data_dir());
        RequestLauncher qx(settings(), {user, store}, m_env->data_dir());
        // Fills the store from the data service. The queries that follow read the local tables, so
        // they depend on this call.
        QCOMPARE(qx.request(QStringLiteral("fetch_all_codes")), QVariant(QStringLiteral("操作成功")));
        for (const QString &market : demo::MarketModel::markets()) {
            // The table name is the market plus a suffix, such as future_codes. The optional is
            // tested before the row count is read, so a missing table fails with the market's name
            // as the message.
            const std::optional<DataFrame> table = store.sql_to_df(market + QStringLiteral("_codes"));
            QVERIFY2(table && table->row_count() > 1500, qPrintable(market));
        }
        // The same two decimals that bar_fault is given for au888 in
        // feed_history_ticks_and_quotes.
        QCOMPARE(store.query_digits(QStringLiteral("future"), QStringLiteral("au888")), std::optional<qint64>(2));
        QCOMPARE(store.query_exchange(QStringLiteral("stock"), QStringLiteral("600000")), std::optional<QString>(QStringLiteral("SSE")));
        // A new user's watchlist starts with GOLD_, and it is listed.
        QCOMPARE(store.query_exchange(QStringLiteral("foreign"), QStringLiteral("GOLD_")),
                 std::optional<QString>(QStringLiteral("Derivatives")));
        // The futures board's filters find the main contracts and the continuous ones.
        const std::optional<DataFrame> main = store.query_future_quotes(QStringLiteral("future"), QStringLiteral("SHFE"),
                                                                         QStringLiteral("rb"), 1, 0, 0);
        // Exchange and product are both given, so exactly one main contract may match. A second
        // row would mean the filter lets other contracts through.
        QVERIFY(main && main->row_count() == 1);
        // With nullopt for exchange and product the query spans them all, so the count covers the
        // continuous contracts of the whole futures list and changes whenever that list does.
        const std::optional<DataFrame> continuous = store.query_future_quotes(QStringLiteral("future"), std::nullopt,
                                                                               std::nullopt, 0, 0, 1);
        QVERIFY(continuous && continuous->row_count() == 79);

        const DataFrame found = qx.request(QStringLiteral("get_search_data"), {QStringLiteral("XAU")}).value<DataFrame>();
        QVERIFY(found.row_count() >= 1);
        // The order of the columns matters here, since the next line reads the code by position.
        QCOMPARE(found.columns(), QStringList({"代码", "品种", "市场", "交易所"}));
        QCOMPARE(found.at(0, 0).toString(), QStringLiteral("XAUUSD"));
    }

    void feed_history_ticks_and_quotes()
    {
        WSMain ws(m_feed);
        // The spies are attached before init_ws, so an answer cannot arrive unseen.
        QSignalSpy news(&ws, &WSMain::newDataSignal);
        QSignalSpy mores(&ws, &WSMain::moreDataSignal);
        QSignalSpy ticks(&ws, &WSMain::realDataSignal);
        QSignalSpy quotes(&ws, &WSMain::quotesSignal);
        ws.init_ws(QStringLiteral("13800000000"));
        const QJsonObject chart{{QStringLiteral("symbol"), QStringLiteral("au888")},
                                {QStringLiteral("market"), QStringLiteral("future")},
                                {QStringLiteral("period"), QStringLiteral("M5")}};

        ws.send_message(command(feed::Command::History, chart));
        QTRY_COMPARE_WITH_TIMEOUT(news.size(), 1, 30000);
        const KlineAnswer latest = news.first().first().value<KlineAnswer>();
        // An answer marked for retry carries no usable history, so this is checked before the bars
        // are.
        QVERIFY(!latest.retry);
        QCOMPARE(latest.bars.size(), 200);
        QVERIFY2(bar_fault(latest.bars, 5 * 60000, 2).isEmpty(), qPrintable(bar_fault(latest.bars, 5 * 60000, 2)));
        QVERIFY(bar_ms(latest.bars.last()) <= QDateTime::currentMSecsSinceEpoch());

        // Older history ends right before the first bar drawn.
        QJsonObject more = chart;
        const qint64 first_ms = bar_ms(latest.bars.first());
        // utc_from lies 200 bars of 300 s before the first drawn bar, which is 60000 s. The end is
        // exclusive: if the bar at utc_to were sent as well, 201 bars would come back instead of
        // 200.
        more.insert(QStringLiteral("utc_from"), first_ms / 1000 - 200 * 300);
        more.insert(QStringLiteral("utc_to"), first_ms / 1000.0);
        ws.send_message(command(feed::Command::MoreHistory, more));
        QTRY_COMPARE_WITH_TIMEOUT(mores.size(), 1, 30000);
        KlineBars older = mores.first().first().value<KlineAnswer>().bars;
        QCOMPARE(older.size(), 200);
        // Adds the first drawn bar to the older ones so that bar_fault also checks the join. The
        // last older bar must start exactly five minutes before it, without overlap or gap.
        older.append(latest.bars.first());
        QVERIFY2(bar_fault(older, 5 * 60000, 2).isEmpty(), qPrintable(bar_fault(older, 5 * 60000, 2)));

        ws.send_message(command(feed::Command::TickFollow, chart));
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 4, 30000);
        const TickQuote tick = ticks.last().first().value<TickQuote>();
        QCOMPARE(tick.symbol.toString(), QStringLiteral("au888"));
        QVERIFY(tick.bid.toDouble() <= tick.last.toDouble() && tick.last.toDouble() <= tick.ask.toDouble());
        // The tick's timestamp is in seconds. Five seconds of slack cover the delay between
        // sending the tick and comparing it here.
        QVERIFY(std::abs(tick.timestamp.toLongLong() - QDateTime::currentSecsSinceEpoch()) <= 5);
        // The bar in progress follows the live price the ticks carry.
        news.clear();
        // The spy was emptied just before, so a count of 1 means the answer to this request and
        // not the first one.
        ws.send_message(command(feed::Command::History, chart));
        QTRY_COMPARE_WITH_TIMEOUT(news.size(), 1, 30000);
        const double close = news.first().first().value<KlineAnswer>().bars.last().close.toDouble();
        // The price moves on between the tick and this answer, so the two are compared within 0.5
        // percent. At a price of 500 the close may differ by less than 2.5.
        QVERIFY2(std::abs(close / tick.last.toDouble() - 1.0) < 0.005, qPrintable(QString::number(close)));

        // The index board keys its rows by name; the first batch comes at once.
        ws.send_message(command(feed::Command::BoardSubscribe,
                                {{QStringLiteral("market"), QStringLiteral("index")},
                                 {QStringLiteral("symbol"), QStringLiteral("沪深300,上证指数,无此指数")}}));
        QTRY_VERIFY_WITH_TIMEOUT(!quotes.isEmpty(), 30000);
        const QuoteRows rows = quotes.first().first().value<QuoteRows>();
        // Three names were asked for and one does not exist. It is left out without spoiling the
        // batch, and the rows keep the order of the request.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toObject().value(QStringLiteral("品种")).toString(), QStringLiteral("沪深300"));
        QVERIFY(rows.at(1).toObject().value(QStringLiteral("涨幅")).toString().endsWith(QLatin1Char('%')));
        QTRY_VERIFY_WITH_TIMEOUT(quotes.size() >= 2, 30000); // and then about every second
        // stop asks the feed to end and wait confirms that it has, which must happen before ws
        // goes out of scope.
        ws.stop();
        QVERIFY(ws.wait(30000));
    }

    // Malformed requests get an error status or frame; the service keeps serving.
    void bad_requests_data()
    {
        QTest::addColumn<QString>("frame");
        // The list fixes both the number of answers and their order, so an error that arrived
        // after its result would fail.
        QTest::addColumn<QList<int>>("kinds"); // feed::ServerFrame::Kind of the answers, in order

        using Kind = feed::ServerFrame::Kind;
        const int error = int(Kind::Error);
        const int result = int(Kind::Result);
        QTest::newRow("not JSON") << "ping" << QList<int>{error};
        QTest::newRow("an array") << "[1, 2]" << QList<int>{error};
        QTest::newRow("unknown action") << R"({"action": "nope", "params": {}})" << QList<int>{error};
        QTest::newRow("params not an object") << R"({"action": "tick.subscribe", "params": 3})" << QList<int>{error};
        QTest::newRow("unknown market") << R"({"action": "symbols_list.subscribe", "params": {"market": "moon", "symbols": []}})"
                                        << QList<int>{error};
        // Without a req_id there is no request a result could be matched to, so the error frame
        // stands alone.
        QTest::newRow("history without id") << R"({"action": "kline.sync", "params": {"market": "future", "symbol": "au888", "timeframe": "D1", "from_time": 0}})"
                                            << QList<int>{error};
        // When the request has an id, the error is followed by a result carrying no bars, so that
        // whoever waits on that id gets an answer.
        QTest::newRow("unknown symbol") << R"({"action": "kline.sync", "params": {"market": "future", "symbol": "zz", "timeframe": "D1", "from_time": 0}, "req_id": "a"})"
                                        << QList<int>{error, result};
        QTest::newRow("unknown period") << R"({"action": "kline.sync", "params": {"market": "future", "symbol": "au888", "timeframe": "X7", "from_time": 0}, "req_id": "b"})"
                                        << QList<int>{error, result};
        QTest::newRow("negative time") << R"({"action": "kline.sync", "params": {"market": "future", "symbol": "au888", "timeframe": "D1", "from_time": -5}, "req_id": "c"})"
                                       << QList<int>{error, result};
        // A well-formed request for a time earlier than the history is no error: it gets an empty
        // result and nothing else.
        QTest::newRow("before history") << R"({"action": "kline.sync", "params": {"market": "stock", "symbol": "600000", "timeframe": "D1", "from_time": 1000}, "req_id": "d"})"
                                        << QList<int>{result};
    }
    void bad_requests()
    {
        QFETCH(QString, frame);
        QFETCH(QList<int>, kinds);
        QWebSocket socket;
        QSignalSpy texts(&socket, &QWebSocket::textMessageReceived);
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(m_feed));
        // open returns before the connection stands, so the frame must not be sent until connected
        // has been seen.
        QVERIFY(connected.wait(5000));
        socket.sendTextMessage(frame);
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), kinds.size(), 30000);
        // The count can be reached while a surplus frame is still on its way. The short wait
        // followed by a second comparison catches one answer too many.
        QTest::qWait(100);
        QCOMPARE(texts.size(), kinds.size());
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            const feed::ServerFrame read = feed::parse_frame(texts.at(i).first().toString());
            QCOMPARE(int(read.kind), kinds.at(i));
            // Holds for results as well as errors, because none of the rows asks for bars that
            // exist.
            QVERIFY(read.bars.isEmpty());
        }
        QCOMPARE(m_service.state(), QProcess::Running);
    }

    void bad_http_requests()
    {
        QCOMPARE(status_of("GET", m_data + QStringLiteral("market_codes?market=moon")), 400);
        QCOMPARE(status_of("GET", m_data + QStringLiteral("search")), 400);
        QCOMPARE(status_of("GET", m_data + QStringLiteral("nothing/here")), 404);
        // The JSON is cut off in the middle, so the body cannot be parsed and is refused before
        // any credentials are looked at.
        QCOMPARE(status_of("POST", m_admin + QStringLiteral("login"), "{\"username\": 1"), 400);
        // status_of sends no token, so a route that needs a login answers 401.
        QCOMPARE(status_of("GET", m_admin + QStringLiteral("getInfo")), 401);
        QCOMPARE(status_of("GET", m_admin + QStringLiteral("profile/upload/none.png")), 404);
        QCOMPARE(m_service.state(), QProcess::Running);
    }

    // The frames the service writes read back with the client's protocol.
    void frames_read_by_the_client()
    {
        // A fixed time makes the expected values exact. The 123 ms at the end show that the tick's
        // timestamp is cut to whole seconds, giving 1718000000.
        const qint64 now = 1'718'000'000'123;
        demo::MarketModel model(7, now);
        demo::Instrument *rb = model.find(QStringLiteral("future"), QStringLiteral("rb888"));
        demo::Instrument *pair = model.find(QStringLiteral("foreign"), QStringLiteral("EURUSD"));
        QVERIFY(rb && pair);

        // Reading the bytes as Latin-1 works only while the frames are pure ASCII, with Chinese
        // text written as JSON escapes. Raw UTF-8 would be garbled and the key checks below would
        // fail.
        const feed::ServerFrame quotes = feed::parse_frame(
            QString::fromLatin1(demo::quotes_frame(QStringLiteral("future"), {rb, pair}, now)));
        QCOMPARE(quotes.kind, feed::ServerFrame::Kind::Quotes);
        QCOMPARE(quotes.quotes.size(), 2);
        // Rows follow the order of the instruments passed in, so index 1 is the currency pair.
        const QJsonObject row = quotes.quotes.at(1).toObject();
        for (const char *key : {"代码", "品种", "涨跌", "涨幅", "当前价", "买价", "卖价", "最高价", "最低价", "昨收", "报价时间"})
            QVERIFY2(row.contains(QString::fromUtf8(key)), key);
        QCOMPARE(row.value(QStringLiteral("品种")).toString(), QStringLiteral("欧元美元"));

        const feed::ServerFrame tick = feed::parse_frame(QString::fromLatin1(demo::tick_frame(*rb, now)));
        QCOMPARE(tick.kind, feed::ServerFrame::Kind::Tick);
        QCOMPARE(tick.tick.timestamp, QStringLiteral("1718000000"));
        QCOMPARE(tick.tick.last.toDouble(), rb->last());

        // The period is looked up here as "h1", while the frame below is labelled "H1".
        const QList<demo::Bar> bars = model.latest(*pair, *demo::find_period(QStringLiteral("h1")), now, 50);
        const feed::ServerFrame result =
            feed::parse_frame(QString::fromLatin1(demo::bars_frame(QStringLiteral("kline-1-1"), pair, QStringLiteral("H1"), bars)));
        QCOMPARE(result.kind, feed::ServerFrame::Kind::Result);
        QCOMPARE(result.req_id, QStringLiteral("kline-1-1"));
        QVERIFY(result.problem.isEmpty() && !result.retry);
        // The client's parser counts the bars it could not use. Zero here, together with the 50
        // bars below, shows that each bar written was also accepted.
        QCOMPARE(result.dropped_bars, 0);
        QCOMPARE(result.bars.size(), 50);
        QVERIFY2(bar_fault(result.bars, 3600000, 5).isEmpty(), qPrintable(bar_fault(result.bars, 3600000, 5)));

        const feed::ServerFrame error = feed::parse_frame(QString::fromLatin1(demo::error_frame(400, QStringLiteral("x"))));
        QCOMPARE(error.kind, feed::ServerFrame::Kind::Error);
    }

    // With a package on offer (as scripts/run starts it): the version list names a newer
    // version until the package has been fetched over plain HTTP, then the client's own.
    void update_offer_until_fetched()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Both services hold this same object. That is how a download from the data service
        // changes the version the admin service names, so giving each its own copy would break the
        // test.
        auto offer = std::make_shared<demo::UpdateOffer>();
        offer->package = QByteArray("PK\x03\x04 a package");
        offer->signature = QByteArray(64, 's');
        demo::MarketModel model(7, now);
        demo::AdminOptions options;
        options.port = 0;
        options.cert_path = testsupport::TestEnv::server_cert();
        options.key_path = testsupport::TestEnv::server_key();
        options.update = offer;
        demo::AdminService admin(options, demo::make_case_library(model, now, options.user));
        demo::DataService data(model, 0, offer);
        // The base URLs below contain the ports the system chose, which exist only once both
        // services listen.
        QVERIFY(admin.is_listening() && data.is_listening());

        BackendSettings s = settings();
        s.web_url = admin.base_url();
        s.data_url = data.base_url();
        UserInfo user;
        DBMain store(m_env->data_dir());
        RequestLauncher qx(s, {user, store}, m_env->data_dir());
        qx.request(QStringLiteral("init"), {QStringLiteral("13800000000"), QStringLiteral("demo123456")});
        QCOMPARE(qx.request(QStringLiteral("login")), QVariant(QStringLiteral("操作成功")));
        QCOMPARE(qx.request(QStringLiteral("version_info")), QVariant(QStringLiteral("2.6")));

        // Returns an empty array on a time-out or a network error. Neither expected content is
        // empty, so a failed download cannot pass as a match.
        const auto fetch = [](const QString &url) {
            QNetworkAccessManager manager;
            std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest{QUrl(url)}));
            QSignalSpy done(reply.get(), &QNetworkReply::finished);
            return done.wait(10000) && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        };
        // Fetching the signature must not use up the offer: the version is still 2.6 afterwards.
        // The package download below is what ends it.
        QCOMPARE(fetch(data.base_url() + QStringLiteral("updaterdist.zip.sig")), offer->signature);
        QCOMPARE(qx.request(QStringLiteral("version_info")), QVariant(QStringLiteral("2.6")));
        QCOMPARE(fetch(data.base_url() + QStringLiteral("updaterdist.zip")), offer->package);
        QCOMPARE(qx.request(QStringLiteral("version_info")), QVariant(QStringLiteral("2.5")));
    }

    // --heartbeat-status: the login's own beat passes, the later ones report the status.
    void heartbeat_status_data()
    {
        // status is what the service is started with, reported is the text the client's request
        // returns. The "duplicate" row shows that the two can differ.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reported");
        QTest::newRow("message") << "账号已停用" << "账号已停用";
        QTest::newRow("duplicate") << "duplicate" << "用户重复登陆";
        QTest::newRow("none") << "" << "操作成功";
    }

    void heartbeat_status()
    {
        QFETCH(QString, status);
        QFETCH(QString, reported);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        demo::MarketModel model(7, now);
        demo::AdminOptions options;
        options.port = 0;
        options.cert_path = testsupport::TestEnv::server_cert();
        options.key_path = testsupport::TestEnv::server_key();
        options.heartbeat_status = status;
        demo::AdminService admin(options, demo::make_case_library(model, now, options.user));
        QVERIFY(admin.is_listening());
        BackendSettings s = settings();
        // Only the admin address is replaced. data_url still points at the shared process, which
        // this test does not call.
        s.web_url = admin.base_url();
        UserInfo user;
        DBMain store(m_env->data_dir());
        RequestLauncher qx(s, {user, store}, m_env->data_dir());
        qx.request(QStringLiteral("init"), {QStringLiteral("13800000000"), QStringLiteral("demo123456")});
        QCOMPARE(qx.request(QStringLiteral("login")), QVariant(QStringLiteral("操作成功")));
        // The two beats look alike but their order is the point: the first after the login still
        // succeeds, and the configured status shows from the second on.
        QCOMPARE(qx.request(QStringLiteral("heartbeat")), QVariant(QStringLiteral("操作成功")));
        QCOMPARE(qx.request(QStringLiteral("heartbeat")), QVariant(reported));
    }

    // One seed, one market: the same instruments and the same bars; older history joins
    // on without a gap, also for calendar periods.
    void seeded_walk_repeats()
    {
        const qint64 now = 1'718'000'000'000;
        demo::MarketModel a(7, now);
        demo::MarketModel b(7, now);
        demo::MarketModel other(8, now);
        const demo::PeriodSpec &month = *demo::find_period(QStringLiteral("N1"));
        // Looks the instrument up in the model it is given, since each model has its own
        // instruments. The 120 monthly bars span ten years.
        const auto closes = [&](demo::MarketModel &m) {
            QList<double> out;
            for (const demo::Bar &bar : m.latest(*m.find(QStringLiteral("stock"), QStringLiteral("600000")), month, now, 120))
                out.append(bar.c);
            return out;
        };
        QCOMPARE(closes(a), closes(b));
        // The counterpart of the comparison above: if a different seed gave the same prices, equal
        // results would say nothing about the seed.
        QVERIFY(closes(a) != closes(other));
        QCOMPARE(a.code_list_json(QStringLiteral("index")), b.code_list_json(QStringLiteral("index")));

        demo::Instrument &inst = *a.find(QStringLiteral("stock"), QStringLiteral("600000"));
        const QList<demo::Bar> latest = a.latest(inst, month, now, 120);
        // The time passed is the start of the first bar already held, and that bar is not returned
        // again. Asking for 200 must give all 200.
        const QList<demo::Bar> older = a.before(inst, month, latest.first().t_ms, now, 200);
        QCOMPARE(older.size(), 200);
        // Months differ in length, so no fixed step in milliseconds would do. The start that
        // follows the last older bar is calculated and must be the first of the latest ones.
        QCOMPARE(demo::next_bar_start(month, older.last().t_ms), latest.first().t_ms);
        QVERIFY(a.before(inst, month, 0, now, 200).isEmpty()); // before the history begins
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDemoService)
#include "tst_demo_service.moc"
