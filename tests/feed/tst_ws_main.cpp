// The feed service against a loopback feed peer: the address it connects to, the action
// frames its commands become, the signals incoming frames reach, how history answers are
// matched to requests, reconnect and restore, malformed frames, and stopping.

#include <memory>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "feed/ws_main.h"
#include "support/feed_peer.h"
#include "support/log_capture.h"

using testsupport::FeedPeer;

namespace {

// Lines the feed writes to the log ("vorn.feed", any level), collected from every thread
// while the test program runs; other records reach the console.
std::unique_ptr<testsupport::LogCapture> g_feed_log;

// Lines gathered since the last clear_logs(), across all threads. Valid only between
// initTestCase() and cleanupTestCase(), since the capture object exists only in that span.
QStringList logs()
{
    return g_feed_log->lines();
}

void clear_logs()
{
    g_feed_log->clear();
}

// Matches the start of a line only, so a caller can give the fixed text and leave out the address
// or detail that follows it. The list is held in a local because both iterators must come from the
// same copy.
bool logged(const QString &prefix)
{
    const QStringList lines = logs();
    return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
}

// JSON written with single quotes, for readable literals.
QString J(const char *text)
{
    // Every single quote is replaced, so a literal passed here cannot contain an apostrophe as
    // text. Double quotes and backslashes pass through untouched, which the escaped non-ASCII row
    // relies on.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

// Request ids carry the time; tests compare them as "<kind>-T-<counter>".
QString without_time(QString frame)
{
    // The pattern includes the surrounding double quotes, so only a whole JSON string of this
    // shape is rewritten: "more-1700000000999-2" becomes "more-T-2". The counter is kept because
    // the tests check the numbering.
    static const QRegularExpression id(QStringLiteral("\"(kline|more)-\\d+-(\\d+)\""));
    return frame.replace(id, QStringLiteral("\"\\1-T-\\2\""));
}

// A peer and a feed service pointed at it, with short waits.
struct Feed
{
    // Declared before ws on purpose: ws takes its address from peer during construction, and
    // members are destroyed in reverse order, so the service goes away while its peer still
    // exists.
    FeedPeer peer;
    WSMain ws{peer.url().toString()};
    int marker = 0;

    // The interval is set before init_ws() is called, so it already holds for the first connection
    // attempt.
    explicit Feed(int reconnect_ms = 200) { ws.set_reconnect_interval(reconnect_ms); }

    // Starts the feed and returns once the client is connected: raw texts are only sent
    // on an open connection, so the first one to arrive proves it.
    bool start(const QString &user = QStringLiteral("13800000000"))
    {
        // Signal spies and settings that must cover the connection itself have to be in place
        // before start() is called.
        ws.init_ws(user);
        if (!QTest::qWaitFor(
                [&] {
                    if (peer.frames().contains(QStringLiteral("ping")))
                        return true;
                    // A ping goes out at every poll until one arrives, so the peer may collect
                    // several. They are not JSON commands and so travel unchanged; flush() below
                    // clears them, and a test begins with an empty frame list.
                    ws.send_message(QStringLiteral("ping"));
                    return false;
                },
                5000))
            return false;
        flush();
        return true;
    }

    // The frames received since the last flush: a marker sent after the commands arrives
    // after all their frames.
    QStringList flush()
    {
        // The number grows with each call, so a marker from an earlier flush can never be taken
        // for this one.
        const QString mark = QStringLiteral("marker-%1").arg(++marker);
        ws.send_message(mark);
        // A lost marker returns a visible entry instead of an empty list. Rows that expect no
        // frames would otherwise pass on a dead connection.
        if (!QTest::qWaitFor([&] { return peer.frames().contains(mark); }, 5000))
            return {QStringLiteral("marker lost")};
        QStringList out;
        // Collecting stops at the marker and skips pings, so the result holds just the frames of
        // the commands, in sending order and with request ids normalised.
        for (const QString &f : peer.frames()) {
            if (f == mark)
                break;
            if (f != QLatin1String("ping"))
                out.append(without_time(f));
        }
        peer.clear_frames();
        return out;
    }

    // Sends a history command and returns the request id the peer received.
    QString request(const QString &command)
    {
        // Needs a frame list without older kline.sync entries, otherwise the wait ends at once and
        // an earlier id is returned. Clearing the list at the end meets this for the next call,
        // but also discards any other frame received so far.
        ws.send_message(command);
        if (!QTest::qWaitFor([&] { return !peer.actions(QStringLiteral("kline.sync")).isEmpty(); }, 5000))
            return {};
        // The id is returned as sent, with its real time part, because an answer must repeat it
        // exactly. A request that never arrives gives an empty string.
        const QString id = peer.actions(QStringLiteral("kline.sync")).last().value(QLatin1String("req_id")).toString();
        peer.clear_frames();
        return id;
    }
};

// The symbol lets a test recognise its own tick. The frame has no bid, and its time ends in 999
// ms, so missing fields and the cut to whole seconds both show in the result.
QString tick_frame(const char *symbol)
{
    return FeedPeer::update_frame(QStringLiteral("tick:SHFE.rb"),
                                  QJsonObject{{QStringLiteral("ask"), 1.5},
                                              {QStringLiteral("symbol"), QString::fromUtf8(symbol)},
                                              {QStringLiteral("ts_local_ms"), qint64(1700000000999)}});
}

} // namespace

// Each test builds its own peer and service, so request counters, subscriptions and connection
// counts start afresh. A slot named with the suffix _data supplies the rows for the test of the
// same name, which Qt Test runs once per row.
class TestWsMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_feed_log = std::make_unique<testsupport::LogCapture>(QtDebugMsg, false, "vorn.feed"); }
    void cleanupTestCase() { g_feed_log.reset(); }
    // Runs before each test and each data row, so checks on the number of log lines count only
    // what that run wrote.
    void init() { clear_logs(); }

    void connects_with_encoded_user_name_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("query");
        QTest::newRow("phone number") << QStringLiteral("13800000000") << QStringLiteral("api_key=13800000000");
        // The expected value is percent-encoded UTF-8: a space becomes %20 rather than a plus
        // sign, and a literal plus, ampersand, equals sign or slash is escaped too, so none of
        // them can split or alter the query.
        QTest::newRow("name with reserved characters")
            << QString::fromUtf8("张三 a+b&c=d/e") << QStringLiteral("api_key=%E5%BC%A0%E4%B8%89%20a%2Bb%26c%3Dd%2Fe");
    }
    void connects_with_encoded_user_name()
    {
        QFETCH(QString, user);
        QFETCH(QString, query);
        Feed feed;
        QVERIFY(feed.start(user));
        QCOMPARE(feed.peer.last_request_url().path(), QStringLiteral("/ws"));
        // Compared fully encoded, since a decoded query would hide whether reserved characters had
        // been escaped.
        QCOMPARE(feed.peer.last_request_url().query(QUrl::FullyEncoded), query);

        // The failure lines name the address without its query.
        feed.peer.go_away();
        // Waiting for the failed restart means the line about the closed connection has been
        // written as well, so both kinds of message are present when the lines are searched.
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("重启ws服务失败: ")), 30000);
        QVERIFY(logged(QStringLiteral("ws服务端已关闭: ")));
        for (const QString &line : logs()) {
            QVERIFY2(!line.contains(QLatin1String("api_key")), qPrintable(line));
            // mid(8) cuts off "api_key=", which is 8 characters, and leaves the encoded user name.
            // The name must not show up in a line even without its key.
            QVERIFY2(!line.contains(query.mid(8)), qPrintable(line));
        }
    }

    void first_connect_failure_is_retried()
    {
        FeedPeer peer;
        // The address is read while the peer still listens. The service keeps using it, so the
        // peer has to return at the same address for the retry to succeed.
        const QString url = peer.url().toString();
        peer.go_away();
        WSMain ws(url);
        ws.set_reconnect_interval(100);
        ws.init_ws(QStringLiteral("u"));
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("无法连接ws服务: ")), 30000);
        QVERIFY(peer.come_back());
        QVERIFY(peer.wait_for_connection(30000));
        // The retries run every 100 ms and several may fail before the peer is back, yet this
        // message is expected only once.
        QCOMPARE(logs().filter(QStringLiteral("无法连接ws服务: ")).size(), 1);
    }

    void commands_become_action_frames_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("frames");

        // Blanks around codes and the empty entry between the two commas disappear, while order
        // and the repeated code stay: ' b, a,,b ' is sent as b, a, b.
        const QString stock_ba = J("{'type': 1, 'data': {'market': 'stock', 'symbol': ' b, a,,b '}}");
        const QString future_rb = J("{'type': 1, 'data': {'market': 'future', 'symbol': 'rb'}}");
        const QString tick_a = J("{'type': 2, 'data': {'market': 'stock', 'symbol': 'A', 'period': 'D1'}}");
        const QString tick_b = J("{'type': 2, 'data': {'market': 'stock', 'symbol': 'B', 'period': 'D1'}}");
        const QString end_ticks = J("{'type': 102}");
        const QString end_board = J("{'type': 101}");
        const QString sub_a = J("{'action': 'tick.subscribe', 'params': {'market': 'stock', 'symbol': 'A'}}");
        const QString unsub_a = J("{'action': 'tick.unsubscribe', 'params': {'market': 'stock', 'symbol': 'A'}}");
        const QString sub_b = J("{'action': 'tick.subscribe', 'params': {'market': 'stock', 'symbol': 'B'}}");

        QTest::newRow("board codes in order with repeats")
            << QStringList{stock_ba}
            << QStringList{J("{'action': 'symbols_list.subscribe', 'params': {'market': 'stock', 'symbols': ['b', 'a', 'b']}}")};
        // Once blanks and empty entries are removed no code is left, and then no frame is sent at
        // all, not one with an empty list.
        QTest::newRow("board codes only commas")
            << QStringList{J("{'type': 1, 'data': {'market': 'stock', 'symbol': ' , ,'}}")} << QStringList{};
        QTest::newRow("board without market")
            << QStringList{J("{'type': 1, 'data': {'symbol': 'a'}}")} << QStringList{};
        // One end command covers both markets, in the order they were subscribed, each with an
        // empty symbols list. The second end command finds nothing subscribed and sends nothing.
        QTest::newRow("board end per market, once")
            << QStringList{stock_ba, future_rb, end_board, end_board}
            << QStringList{J("{'action': 'symbols_list.subscribe', 'params': {'market': 'stock', 'symbols': ['b', 'a', 'b']}}"),
                           J("{'action': 'symbols_list.subscribe', 'params': {'market': 'future', 'symbols': ['rb']}}"),
                           J("{'action': 'symbols_list.unsubscribe', 'params': {'market': 'stock', 'symbols': []}}"),
                           J("{'action': 'symbols_list.unsubscribe', 'params': {'market': 'future', 'symbols': []}}")};
        // Only one symbol is followed at a time, so the old one is unsubscribed before the new one
        // is subscribed.
        QTest::newRow("tick follow switches") << QStringList{tick_a, tick_b} << QStringList{sub_a, unsub_a, sub_b};
        // Following the same symbol again repeats the subscription without an unsubscribe in
        // between.
        QTest::newRow("tick follow same twice") << QStringList{tick_a, tick_a} << QStringList{sub_a, sub_a};
        QTest::newRow("tick end once") << QStringList{tick_a, end_ticks, end_ticks} << QStringList{sub_a, unsub_a};
        // The incomplete command still unsubscribes A. The end command after it therefore has
        // nothing left to end, and only one unsubscribe is seen.
        QTest::newRow("tick follow without symbol ends the follow")
            << QStringList{tick_a, J("{'type': 2, 'data': {'market': 'stock'}}"), end_ticks}
            << QStringList{sub_a, unsub_a};
        // The period is trimmed and put in upper case, so ' d1 ' is sent as D1. A request for the
        // latest history has from_time 0.
        QTest::newRow("latest history")
            << QStringList{J("{'type': 3, 'data': {'symbol': '600000', 'market': 'stock', 'period': ' d1 '}}")}
            << QStringList{J("{'action': 'kline.sync', 'params': {'market': 'stock', 'symbol': '600000', 'timeframe': 'D1', 'from_time': 0}, 'req_id': 'kline-T-1'}")};
        // utc_to wins over utc_from when both are usable, and seconds become milliseconds with the
        // fraction kept: 2.5 gives 2500.
        QTest::newRow("older history from utc_to")
            << QStringList{J("{'type': 4, 'data': {'symbol': 'a', 'market': 'm', 'period': 'M5', 'utc_from': 1, 'utc_to': 2.5}}")}
            << QStringList{J("{'action': 'kline.sync', 'params': {'market': 'm', 'symbol': 'a', 'timeframe': 'M5', 'from_time': 2500}, 'req_id': 'more-T-1'}")};
        // A utc_to of 0 counts as not given, so utc_from is used instead: 7 seconds give 7000.
        QTest::newRow("older history from utc_from")
            << QStringList{J("{'type': 4, 'data': {'symbol': 'a', 'market': 'm', 'period': 'M5', 'utc_from': 7, 'utc_to': 0}}")}
            << QStringList{J("{'action': 'kline.sync', 'params': {'market': 'm', 'symbol': 'a', 'timeframe': 'M5', 'from_time': 7000}, 'req_id': 'more-T-1'}")};
        // A time given as text is not converted: '9' gives 0, not 9000.
        QTest::newRow("older history with text time")
            << QStringList{J("{'type': 4, 'data': {'symbol': 'a', 'market': 'm', 'period': 'M5', 'utc_to': '9'}}")}
            << QStringList{J("{'action': 'kline.sync', 'params': {'market': 'm', 'symbol': 'a', 'timeframe': 'M5', 'from_time': 0}, 'req_id': 'more-T-1'}")};
        // The command without a period sends nothing and uses up no counter, so the next request
        // gets 1. Both kinds of history share the counter, which is why the older page that
        // follows gets 2.
        QTest::newRow("history without period, then counters 1 and 2")
            << QStringList{J("{'type': 3, 'data': {'symbol': 'a', 'market': 'm'}}"),
                           J("{'type': 3, 'data': {'symbol': 'a', 'market': 'm', 'period': 'H1'}}"),
                           J("{'type': 4, 'data': {'symbol': 'a', 'market': 'm', 'period': 'H1', 'utc_to': 1}}")}
            << QStringList{J("{'action': 'kline.sync', 'params': {'market': 'm', 'symbol': 'a', 'timeframe': 'H1', 'from_time': 0}, 'req_id': 'kline-T-1'}"),
                           J("{'action': 'kline.sync', 'params': {'market': 'm', 'symbol': 'a', 'timeframe': 'H1', 'from_time': 1000}, 'req_id': 'more-T-2'}")};
        // Outgoing JSON is pure ASCII. The character beyond the 16-bit range, U+1F600, is written
        // as its surrogate pair d83d and de00.
        QTest::newRow("non-ASCII escaped")
            << QStringList{QString::fromUtf8("{\"type\": 2, \"data\": {\"market\": \"期货\", \"symbol\": \"螺纹\U0001F600\"}}")}
            << QStringList{J("{'action': 'tick.subscribe', 'params': {'market': '\\u671f\\u8d27', 'symbol': '\\u87ba\\u7eb9\\ud83d\\ude00'}}")};
        QTest::newRow("not JSON goes out unchanged") << QStringList{QStringLiteral("hello {")} << QStringList{QStringLiteral("hello {")};
        // The type must be a number to count as a command, so the text '1' is not command 1. Both
        // texts go out exactly as given, spacing included.
        QTest::newRow("unknown type goes out unchanged")
            << QStringList{J("{'type': 7, 'data': {}}"), J("{'type': '1'}")}
            << QStringList{J("{'type': 7, 'data': {}}"), J("{'type': '1'}")};
        // Unlike the unknown types above, these parse as JSON but have the wrong shape, and are
        // dropped rather than passed on.
        QTest::newRow("not an object, or data not an object")
            << QStringList{J("[1]"), J("{'type': 1, 'data': [1]}")} << QStringList{};
    }
    void commands_become_action_frames()
    {
        QFETCH(QStringList, commands);
        QFETCH(QStringList, frames);
        Feed feed;
        QVERIFY(feed.start());
        for (const QString &command : commands)
            feed.ws.send_message(command);
        // The comparison is on exact text, so it also fixes key order and the blanks after colons
        // and commas. The fresh feed for each row is what makes the ids begin at 1.
        QCOMPARE(feed.flush(), frames);
    }

    void quotes_and_ticks_reach_their_signals()
    {
        Feed feed;
        QSignalSpy quotes(&feed.ws, &WSMain::quotesSignal);
        QSignalSpy ticks(&feed.ws, &WSMain::realDataSignal);
        QVERIFY(feed.start());

        // The null value and the second row's missing fields are there to show that rows are
        // handed on as received, with nothing filled in or removed.
        const QJsonArray rows{QJsonObject{{QString::fromUtf8("代码"), QStringLiteral("600000")},
                                          {QString::fromUtf8("涨幅"), 0.5},
                                          {QString::fromUtf8("成交量"), QJsonValue::Null}},
                              QJsonObject{{QString::fromUtf8("代码"), QStringLiteral("600004")}}};
        feed.peer.send_update(QStringLiteral("symbols_list:stock"), rows);
        feed.peer.send_text(tick_frame("rb2410"));
        // The tick is sent after the quotes and frames are read in order, so once it has arrived
        // the number of quote signals is final.
        QTRY_COMPARE(ticks.size(), 1);
        QCOMPARE(quotes.size(), 1);

        QCOMPARE(quotes.at(0).at(0).value<QuoteRows>(), rows);

        const auto tick = ticks.at(0).at(0).value<TickQuote>();
        QCOMPARE(tick.ask, QJsonValue(1.5));
        // An absent field stays undefined, which differs from a JSON null, so a receiver can tell
        // that the feed did not send it.
        QVERIFY(tick.bid.isUndefined());
        QCOMPARE(tick.symbol, QJsonValue(QStringLiteral("rb2410")));
        // 1700000000999 ms is cut to whole seconds, not rounded up to 1700000001.
        QCOMPARE(tick.timestamp, QStringLiteral("1700000000"));
        QCOMPARE(tick.volume, 0);
    }

    // A batch with rows that are not objects delivers its object rows, unchanged and in
    // order, with one log line for the frame.
    void quote_batch_keeps_its_object_rows()
    {
        Feed feed;
        QSignalSpy quotes(&feed.ws, &WSMain::quotesSignal);
        QVERIFY(feed.start());
        const QJsonObject a{{QString::fromUtf8("代码"), QStringLiteral("600000")}, {QString::fromUtf8("涨幅"), 0.5}};
        const QJsonObject b{{QString::fromUtf8("代码"), QStringLiteral("600004")}};
        // Of the five entries, 3, null and the inner list are not objects and fall out; a and b
        // remain.
        feed.peer.send_update(QStringLiteral("symbols_list:stock"), QJsonArray{a, 3, QJsonValue::Null, b, QJsonArray{1}});
        QTRY_COMPARE(quotes.size(), 1);
        QCOMPARE(quotes.at(0).at(0).value<QuoteRows>(), (QJsonArray{a, b}));
        const QStringList lines = logs();
        QCOMPARE(lines.size(), 1);
        // The line quotes only the first rejected value and gives the number of rejected rows, so
        // a bad batch cannot flood the log.
        QVERIFY2(lines.first().startsWith(QString::fromUtf8("接收数据异常：quote row is not an object: 3")), qPrintable(lines.first()));
        QVERIFY(lines.first().contains(QString::fromUtf8("共 3 行")));
    }

    void history_answers_reach_their_signals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("on_new");    // newDataSignal, else moreDataSignal
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QStringList>("datetimes");
        QTest::addColumn<QString>("log");     // a line that begins so, or none

        // The first bar mixes whole, fractional, text and exponent values. The entry 7 is not an
        // object and is skipped without a log line. The last bar gives its time as text and lacks
        // most prices.
        const QString bars = J("{'status': 'ok', 'bars': [{'t_local_ms': 1700000000999, 'o': 12, 'h': 12.5, 'l': '11.90', 'c': 12, 'v': 3e3}, "
                               "7, {'t_local_ms': '1700000060000', 'o': 1}]}");
        // Times are shown at UTC+8 in whole seconds: 1700000000 is 22:13:20 UTC on 14 November, so
        // 06:13:20 on the 15th. The second bar is 60 seconds later.
        const QStringList two{QStringLiteral("2023-11-15 06:13:20"), QStringLiteral("2023-11-15 06:14:20")};
        QTest::newRow("latest bars") << 3 << bars << true << false << two << QString();
        QTest::newRow("older bars") << 4 << bars << false << false << two << QString();
        QTest::newRow("latest retry") << 3 << J("{'status': 'retry'}") << true << true << QStringList{} << QString();
        QTest::newRow("older retry is a failed page") << 4 << J("{'status': 'retry'}") << false << true << QStringList{} << QString();
        // An empty page with status ok has retry false, while a failed page has retry true. Only
        // that flag separates "no older bars" from "ask again", as the bars are empty in both.
        QTest::newRow("older: no bars ends paging") << 4 << J("{'status': 'ok', 'bars': []}") << false << false << QStringList{} << QString();
        QTest::newRow("no data") << 3 << J("null") << true << false << QStringList{} << QString();
        QTest::newRow("bars not a list") << 3 << J("{'bars': 'x'}") << true << false << QStringList{} << QString();
        QTest::newRow("data is text") << 3 << J("'oops'") << true << false << QStringList{}
                                      << QString::fromUtf8("接收数据异常：result data is not an object");
        // The same broken data is judged by kind of request: for an older page it counts as
        // failed, so retry is true, while for the latest history above it gives an empty answer
        // with retry false.
        QTest::newRow("data is a list") << 4 << J("[1]") << false << true << QStringList{}
                                        << QString::fromUtf8("接收数据异常：result data is not an object");
        // The missing time, the text 'soon' and 1e300 are dropped, and one line reports all 3. A
        // time of 0 is valid and becomes 08:00:00 on 1 January 1970 at UTC+8.
        QTest::newRow("unreadable times dropped, logged once")
            << 3 << J("{'bars': [{'o': 1}, {'t_local_ms': 'soon'}, {'t_local_ms': 1e300}, {'t_local_ms': 0, 'o': 2}]}")
            << true << false << QStringList{QStringLiteral("1970-01-01 08:00:00")}
            << QString::fromUtf8("接收数据异常：3 根K线的时间无法识别，已丢弃");
    }
    void history_answers_reach_their_signals()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        QFETCH(bool, on_new);
        QFETCH(bool, retry);
        QFETCH(QStringList, datetimes);
        QFETCH(QString, log);

        Feed feed;
        QSignalSpy news(&feed.ws, &WSMain::newDataSignal);
        QSignalSpy mores(&feed.ws, &WSMain::moreDataSignal);
        QVERIFY(feed.start());
        // One command text serves both kinds: type 3 and type 4 differ only in the number put in.
        // utc_to matters for older history alone.
        const QString id = feed.request(QStringLiteral("{\"type\": %1, \"data\": {\"symbol\": \"a\", \"market\": \"m\", "
                                                       "\"period\": \"D1\", \"utc_to\": 1}}").arg(type));
        QVERIFY(!id.isEmpty());
        feed.peer.send_text(QStringLiteral("{\"type\": \"result\", \"req_id\": \"%1\", \"data\": %2}").arg(id, data));
        // Waiting on the sum of both spies lets an answer on the wrong signal end the wait, so the
        // next check reports it directly.
        QTRY_COMPARE(news.size() + mores.size(), 1);
        QCOMPARE(news.size(), on_new ? 1 : 0);

        const auto answer = (on_new ? news : mores).at(0).at(0).value<KlineAnswer>();
        QCOMPARE(answer.retry, retry);
        const KlineBars got = answer.bars;
        QStringList got_times;
        for (const KlineBar &bar : got)
            got_times.append(bar.datetime);
        QCOMPARE(got_times, datetimes);
        if (datetimes.size() == 2) {
            // Prices and volume are delivered as text. A number takes its plain form, so 3e3
            // becomes 3000, while a value that came as text keeps its digits, so 11.90 keeps its
            // last zero.
            QCOMPARE(got.at(0), (KlineBar{datetimes.at(0), QStringLiteral("12"), QStringLiteral("12.5"),
                                          QStringLiteral("11.90"), QStringLiteral("12"), QStringLiteral("3000")}));
            // A price missing from the bar compares equal to an empty string; it is not turned
            // into 0.
            QCOMPARE(got.at(1).high, QString());
        }
        const QStringList lines = logs();
        if (log.isEmpty())
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        else
            QVERIFY2(lines.size() == 1 && lines.at(0).startsWith(log), qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(feed.ws.pending_requests(), 0);

        // A second answer to the same request is not delivered again.
        feed.peer.send_text(QStringLiteral("{\"type\": \"result\", \"req_id\": \"%1\", \"data\": %2}").arg(id, data));
        // This tick travels behind the repeated answer. When it arrives the repeat has already
        // been processed, so an unchanged signal count proves that it was dropped and is not
        // merely late.
        feed.peer.send_text(tick_frame("sync"));
        QSignalSpy ticks(&feed.ws, &WSMain::realDataSignal);
        QTRY_COMPARE(ticks.size(), 1);
        QCOMPARE(news.size() + mores.size(), 1);
    }

    void superseded_history_answers_are_dropped()
    {
        Feed feed;
        QSignalSpy news(&feed.ws, &WSMain::newDataSignal);
        QSignalSpy mores(&feed.ws, &WSMain::moreDataSignal);
        QVERIFY(feed.start());
        const QString old_latest = feed.request(J("{'type': 3, 'data': {'symbol': 'A', 'market': 'm', 'period': 'D1'}}"));
        const QString old_more = feed.request(J("{'type': 4, 'data': {'symbol': 'A', 'market': 'm', 'period': 'D1', 'utc_to': 9}}"));
        const QString latest = feed.request(J("{'type': 3, 'data': {'symbol': 'B', 'market': 'm', 'period': 'D1'}}"));
        // The request for B replaces both open requests of A, the latest history as well as the
        // older page.
        QCOMPARE(feed.ws.pending_requests(), 1);

        // A has one bar and B two, so the number of bars tells whose answer was delivered.
        const QJsonObject a_bars = FeedPeer::bars_payload({FeedPeer::bar(1000, 1, 1, 1, 1, 1)});
        const QJsonObject b_bars = FeedPeer::bars_payload({FeedPeer::bar(2000, 2, 2, 2, 2, 2), FeedPeer::bar(3000, 2, 2, 2, 2, 2)});
        feed.peer.send_result(old_latest, a_bars);
        feed.peer.send_result(old_more, a_bars);
        feed.peer.send_result(latest, b_bars);
        QTRY_COMPARE(news.size(), 1);
        // The answers for A were sent first. If either had been accepted, the first signal would
        // carry one bar instead of two.
        QCOMPARE(news.at(0).at(0).value<KlineAnswer>().bars.size(), 2);
        QCOMPARE(mores.size(), 0);
        QVERIFY(logs().isEmpty());
    }

    void unanswered_requests_get_one_answer_at_the_time_limit()
    {
        Feed feed;
        // Set before the requests are made. Nothing answers them, so each runs into the 300 ms
        // limit.
        feed.ws.set_request_timeout(300);
        QSignalSpy news(&feed.ws, &WSMain::newDataSignal);
        QSignalSpy mores(&feed.ws, &WSMain::moreDataSignal);
        QVERIFY(feed.start());
        const QString latest = feed.request(J("{'type': 3, 'data': {'symbol': 'A', 'market': 'm', 'period': 'D1'}}"));
        // An older page of the same series does not replace the request for the latest history, so
        // both stay open and both time out.
        const QString more = feed.request(J("{'type': 4, 'data': {'symbol': 'A', 'market': 'm', 'period': 'D1', 'utc_to': 9}}"));

        // The sum reaches 2 with one signal of each kind: an empty answer with retry set stands in
        // for the missing one, so the receiver is not left waiting.
        QTRY_COMPARE_WITH_TIMEOUT(news.size() + mores.size(), 2, 30000);
        QVERIFY(news.at(0).at(0).value<KlineAnswer>().retry);
        QVERIFY(mores.at(0).at(0).value<KlineAnswer>().retry);
        QVERIFY(mores.at(0).at(0).value<KlineAnswer>().bars.isEmpty());
        QCOMPARE(feed.ws.pending_requests(), 0);
        QCOMPARE(logs().filter(QString::fromUtf8("K线请求超时未应答: ")).size(), 2);

        // Late bars of the latest history still reach the screen, once; a late page of
        // older bars does not.
        const QJsonObject bars = FeedPeer::bars_payload({FeedPeer::bar(1000, 1, 1, 1, 1, 1)});
        // The older page goes first and the latest history is sent twice. Of the three late
        // answers only one may be delivered, which takes news from 1 to 2 and leaves mores at 1.
        feed.peer.send_result(more, bars);
        feed.peer.send_result(latest, bars);
        feed.peer.send_result(latest, bars);
        feed.peer.send_text(tick_frame("sync"));
        QSignalSpy ticks(&feed.ws, &WSMain::realDataSignal);
        QTRY_COMPARE(ticks.size(), 1);
        QCOMPARE(news.size(), 2);
        QCOMPARE(news.at(1).at(0).value<KlineAnswer>().bars.size(), 1);
        QVERIFY(!news.at(1).at(0).value<KlineAnswer>().retry);
        QCOMPARE(mores.size(), 1);
    }

    // Asked again for the same series, the feed sends only the newest request but takes the
    // bars of the earlier ones; a request for another series ends that.
    void late_answers_count_for_their_series_only()
    {
        Feed feed;
        feed.ws.set_request_timeout(300);
        QSignalSpy news(&feed.ws, &WSMain::newDataSignal);
        QVERIFY(feed.start());
        const QString a = J("{'type': 3, 'data': {'symbol': 'A', 'market': 'm', 'period': 'D1'}}");
        const QString a1 = feed.request(a);
        QTRY_COMPARE_WITH_TIMEOUT(news.size(), 1, 3000); // a1 ran past the limit
        // Ten minutes, so that a2 and a3 cannot time out during the test and add answers of their
        // own.
        feed.ws.set_request_timeout(600000);
        const QString a2 = feed.request(a);
        const QString a3 = feed.request(a);
        QCOMPARE(feed.ws.pending_requests(), 1); // a2 gives way to a3 without an answer
        // Sends a tick and waits for it. Because frames are read in order, a true result means
        // that everything sent before it has been handled. The spy is created before the tick is
        // sent so the signal cannot be missed.
        const auto sync = [&feed] {
            QSignalSpy ticks(&feed.ws, &WSMain::realDataSignal);
            feed.peer.send_text(tick_frame("sync"));
            return ticks.wait(5000);
        };
        QVERIFY(sync());
        // The single answer so far is the timeout of a1; replacing a2 by a3 added none.
        QCOMPARE(news.size(), 1);

        // a1 has already been reported as timed out and a2 was replaced, yet both deliver their
        // bars because the series is still the one asked for. Sizes 1 and 2 show that they arrive
        // in order.
        feed.peer.send_result(a1, FeedPeer::bars_payload({FeedPeer::bar(1000, 1, 1, 1, 1, 1)}));
        feed.peer.send_result(a2, FeedPeer::bars_payload({FeedPeer::bar(1000, 1, 1, 1, 1, 1), FeedPeer::bar(2000, 1, 1, 1, 1, 1)}));
        QTRY_COMPARE(news.size(), 3);
        QCOMPARE(news.at(1).at(0).value<KlineAnswer>().bars.size(), 1);
        QCOMPARE(news.at(2).at(0).value<KlineAnswer>().bars.size(), 2);

        // Another series: nothing of A is taken any more.
        const QString b1 = feed.request(J("{'type': 3, 'data': {'symbol': 'B', 'market': 'm', 'period': 'D1'}}"));
        // a3 was still open until B was requested, and even its answer no longer counts.
        feed.peer.send_result(a3, FeedPeer::bars_payload({FeedPeer::bar(1000, 1, 1, 1, 1, 1)}));
        QVERIFY(sync());
        QCOMPARE(news.size(), 3);
        // An empty list of bars is a normal answer for the current request. It brings the count to
        // 4 and marks the fourth answer as B's.
        feed.peer.send_result(b1, FeedPeer::bars_payload({}));
        QTRY_COMPARE(news.size(), 4);
        QVERIFY(news.at(3).at(0).value<KlineAnswer>().bars.isEmpty());
    }

    void reconnect_restores_once_and_sends_waiting_requests()
    {
        const int interval = 300;
        Feed feed(interval);
        QSignalSpy news(&feed.ws, &WSMain::newDataSignal);
        QSignalSpy connects(&feed.ws, &WSMain::connectedSignal);
        QVERIFY(feed.start());
        QTRY_COMPARE(connects.size(), 1);
        // Every history request is answered at once, so a second news signal later shows that the
        // waiting request was really sent after the reconnect.
        feed.peer.set_responder([&](const QJsonObject &frame) {
            if (frame.value(QLatin1String("action")).toString() == QLatin1String("kline.sync"))
                feed.peer.send_result(frame.value(QLatin1String("req_id")).toString(),
                                      FeedPeer::bars_payload({FeedPeer::bar(1000, 1, 1, 1, 1, 1)}));
        });
        feed.ws.send_message(J("{'type': 1, 'data': {'market': 'stock', 'symbol': 'b,a,b'}}"));
        feed.ws.send_message(J("{'type': 1, 'data': {'market': 'future', 'symbol': 'rb'}}"));
        feed.ws.send_message(J("{'type': 2, 'data': {'market': 'future', 'symbol': 'rb'}}"));
        feed.ws.send_message(J("{'type': 3, 'data': {'market': 'future', 'symbol': 'rb', 'period': 'D1'}}"));
        QTRY_COMPARE(news.size(), 1);
        // Two board subscriptions, one tick subscription and one history request. Flushing them
        // here leaves only frames of the new connection for the comparison below.
        QCOMPARE(feed.flush().size(), 4);

        feed.peer.go_away();
        // The feed must have noticed the lost connection before the next command, so that the
        // command is made while there is nothing to send it on.
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ws服务端已关闭: ")), 30000);
        feed.ws.send_message(J("{'type': 3, 'data': {'market': 'stock', 'symbol': 'a', 'period': 'M1'}}"));
        QTest::qWait(interval / 2);
        QVERIFY(feed.peer.come_back());

        QTRY_COMPARE_WITH_TIMEOUT(news.size(), 2, 30000);
        // Board subscriptions are restored first, then the tick follow, then the waiting request.
        // The restored codes are sorted and without repeats: b, a, b comes back as a, b. The
        // request already answered is not sent again, and the counter goes on to 2.
        QCOMPARE(feed.flush(),
                 (QStringList{J("{'action': 'symbols_list.subscribe', 'params': {'market': 'stock', 'symbols': ['a', 'b']}}"),
                              J("{'action': 'symbols_list.subscribe', 'params': {'market': 'future', 'symbols': ['rb']}}"),
                              J("{'action': 'tick.subscribe', 'params': {'market': 'future', 'symbol': 'rb'}}"),
                              J("{'action': 'kline.sync', 'params': {'market': 'stock', 'symbol': 'a', 'timeframe': 'M1', 'from_time': 0}, 'req_id': 'kline-T-2'}")}));
        QVERIFY(!news.at(1).at(0).value<KlineAnswer>().bars.isEmpty());
        QCOMPARE(feed.peer.connection_count(), 1);
        QCOMPARE(connects.size(), 2); // once per connection
        QCOMPARE(feed.ws.pending_requests(), 0);
    }

    void request_in_flight_when_the_connection_drops_is_sent_again()
    {
        Feed feed(100);
        QSignalSpy news(&feed.ws, &WSMain::newDataSignal);
        QVERIFY(feed.start());
        const QString id = feed.request(J("{'type': 3, 'data': {'market': 'm', 'symbol': 'a', 'period': 'D1'}}"));
        // The request has reached the peer but has no answer yet. request() emptied the frame
        // list, so the next kline.sync seen can only be the repeat.
        feed.peer.abort_connections();
        QTRY_VERIFY_WITH_TIMEOUT(!feed.peer.actions(QStringLiteral("kline.sync")).isEmpty(), 30000);
        // The repeat carries the same id, so the feed still recognises the answer as belonging to
        // the original request.
        QCOMPARE(feed.peer.actions(QStringLiteral("kline.sync")).at(0).value(QLatin1String("req_id")).toString(), id);
        feed.peer.send_result(id, FeedPeer::bars_payload({}));
        QTRY_COMPARE(news.size(), 1);
        // Two accepted connections in all, the first one and a single reconnect.
        QCOMPARE(feed.peer.accepted_count(), 2);
    }

    void binary_frame_drops_the_connection()
    {
        Feed feed(100);
        QVERIFY(feed.start());
        feed.peer.send_binary(QByteArray("\x01\x02", 2));
        // A second accepted connection shows that the feed gave up the first one over the binary
        // frame and connected again.
        QTRY_COMPARE_WITH_TIMEOUT(feed.peer.accepted_count(), 2, 30000);
        QVERIFY(logged(QStringLiteral("无法连接ws服务: ")));
    }

    void malformed_frames_are_logged_and_dropped_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("log"); // the one line it causes (a prefix), or none

        const QString not_json = QString::fromUtf8("接收到的消息格式无效");
        const QString failed = QString::fromUtf8("接收数据异常：");
        QTest::newRow("truncated") << J("{'type': 'update', 'topic': 'tick:x', 'da") << not_json;
        QTest::newRow("empty") << QString() << not_json;
        QTest::newRow("words") << QStringLiteral("hello") << not_json;
        QTest::newRow("scalar") << QStringLiteral("42") << not_json;
        // 100000 open brackets, never closed. The parser has to report this as an error instead of
        // recursing until the stack runs out.
        QTest::newRow("deep nesting") << QString(100000, QLatin1Char('[')) << not_json;
        // 1e999 is far above the largest double, about 1.8e308, so the whole frame is rejected as
        // invalid JSON and not just the one field.
        QTest::newRow("number beyond double") << J("{'type': 'update', 'topic': 'tick:x', 'data': {'ask': 1e999}}") << not_json;
        // This is valid JSON, so it passes parsing and fails at the later check for an object,
        // with a different message.
        QTest::newRow("array") << J("[{'type': 'update'}]") << failed + QStringLiteral("frame is not a JSON object");
        QTest::newRow("tick time as text") << J("{'type': 'update', 'topic': 'tick:x', 'data': {'ts_local_ms': 'abc'}}")
                                           << failed + QStringLiteral("tick time is not a number: abc");
        QTest::newRow("tick time huge") << J("{'type': 'update', 'topic': 'tick:x', 'data': {'ts_local_ms': 1e300}}")
                                        << failed + QStringLiteral("tick time out of range");
        QTest::newRow("tick time object") << J("{'type': 'update', 'topic': 'tick:x', 'data': {'ts_local_ms': {}}}")
                                          << failed + QStringLiteral("tick time is not a number");
        // With no object row left there is no quotes signal at all, whereas a batch with at least
        // one object row is delivered without the bad ones.
        QTest::newRow("no quote row an object") << J("{'type': 'update', 'topic': 'symbols_list:s', 'data': [3, 'x']}")
                                                 << failed + QStringLiteral("quote row is not an object: 3");
        // From here to the result without an id, the frames are valid JSON objects that match
        // nothing the feed handles. They are ignored without a log line.
        QTest::newRow("tick data a list") << J("{'type': 'update', 'topic': 'tick:x', 'data': [1]}") << QString();
        QTest::newRow("quotes data an object") << J("{'type': 'update', 'topic': 'symbols_list:s', 'data': {}}") << QString();
        QTest::newRow("topic not text") << J("{'type': 'update', 'topic': 5, 'data': []}") << QString();
        QTest::newRow("type a number") << J("{'type': 1, 'data': []}") << QString();
        QTest::newRow("no type") << J("{}") << QString();
        QTest::newRow("result never asked for") << J("{'type': 'result', 'req_id': 'kline-1-1', 'data': 'x'}") << QString();
        QTest::newRow("result without id") << J("{'type': 'result', 'data': {'bars': []}}") << QString();
        QTest::newRow("error without value") << J("{'type': 'error'}") << QStringLiteral("ws error: {}");
        // An error given as an object is logged as compact JSON with its characters readable, not
        // escaped; an error given as text is logged without quotes.
        QTest::newRow("error as object") << QString::fromUtf8("{\"type\": \"error\", \"error\": {\"msg\": \"坏\"}}")
                                         << QString::fromUtf8("ws error: {\"msg\":\"坏\"}");
        QTest::newRow("error as text") << J("{'type': 'error', 'error': 'no such symbol'}") << QStringLiteral("ws error: no such symbol");
    }
    void malformed_frames_are_logged_and_dropped()
    {
        QFETCH(QString, frame);
        QFETCH(QString, log);
        Feed feed;
        QSignalSpy quotes(&feed.ws, &WSMain::quotesSignal);
        QSignalSpy ticks(&feed.ws, &WSMain::realDataSignal);
        QSignalSpy news(&feed.ws, &WSMain::newDataSignal);
        QSignalSpy mores(&feed.ws, &WSMain::moreDataSignal);
        QVERIFY(feed.start());

        feed.peer.send_text(frame);
        feed.peer.send_text(tick_frame("after")); // frames are read in order: this one comes last
        QTRY_COMPARE(ticks.size(), 1);
        QCOMPARE(ticks.at(0).at(0).value<TickQuote>().symbol, QJsonValue(QStringLiteral("after")));
        // Checked after the closing tick has arrived, so a signal caused by the bad frame would
        // already be counted. The tick also shows that the connection survived the frame.
        QCOMPARE(quotes.size() + news.size() + mores.size(), 0);
        const QStringList lines = logs();
        if (log.isEmpty())
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        else
            QVERIFY2(lines.size() == 1 && lines.at(0).startsWith(log), qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void stop_ends_the_thread_cleanly_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("before the first connect") << QStringLiteral("at once");
        QTest::newRow("while connecting") << QStringLiteral("connecting");
        QTest::newRow("during a reconnect wait") << QStringLiteral("waiting");
        QTest::newRow("while frames arrive") << QStringLiteral("receiving");
    }
    // Brings the feed into the state named by the row, stops it there, and then checks that the
    // thread ends, that nothing is logged afterwards, and that the stopped object can still be
    // used and destroyed.
    void stop_ends_the_thread_cleanly()
    {
        QFETCH(QString, when);
        // Waiting to reconnect: an interval far beyond the wait for the thread below.
        auto feed = std::make_unique<Feed>(when == QLatin1String("waiting") ? 600000 : 200);
        QTimer blast;
        if (when == QLatin1String("connecting")) {
            // With accepting paused the connection attempt stays unfinished, and the 100 ms below
            // give the thread time to be in the middle of it.
            feed->peer.pause_accepting();
            feed->ws.init_ws(QStringLiteral("u"));
            QTest::qWait(100);
        } else if (when == QLatin1String("waiting")) {
            QVERIFY(feed->start());
            feed->peer.go_away();
            // This line proves that the feed has noticed the loss and is in its ten-minute wait
            // when it is stopped.
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ws服务端已关闭: ")), 30000);
        } else if (when == QLatin1String("receiving")) {
            QVERIFY(feed->start());
            // About 50 ticks per millisecond keep the feed busy reading, so the stop meets frames
            // still on their way.
            connect(&blast, &QTimer::timeout, &feed->peer, [&] {
                for (int i = 0; i < 50; ++i)
                    feed->peer.send_text(tick_frame("x"));
            });
            blast.start(1);
            QTest::qWait(100);
        } else {
            feed->ws.init_ws(QStringLiteral("u"));
        }

        // Reaching the state may have written lines, as the lost connection does. Only what is
        // logged from the stop onwards counts below.
        clear_logs();
        feed->ws.stop();
        QVERIFY(!feed->ws.is_running());
        // 60 seconds is far less than the 600000 ms reconnect interval of the waiting case, so
        // success there means that the stop cut the wait short.
        QVERIFY(feed->ws.wait(60000));
        feed->ws.send_message(J("{'type': 102}")); // dropped, nothing to crash on
        if (when == QLatin1String("receiving")) {
            QTRY_COMPARE(feed->peer.connection_count(), 0);
            // Even under load the connection ends with a proper closing handshake, not by being
            // torn down.
            QCOMPARE(feed->peer.last_close_code(), QWebSocketProtocol::CloseCodeNormal);
        }
        // The timer's function reaches the peer through feed, so it is stopped before feed is
        // reset.
        blast.stop();
        // Outlasts the 200 ms reconnect interval used in all cases but the waiting one, giving any
        // leftover work time to write a line.
        QTest::qWait(300);
        QVERIFY2(logs().isEmpty(), qPrintable(logs().join(QLatin1Char('\n'))));
        feed.reset();
    }

    void second_init_leaves_one_feed()
    {
        Feed feed;
        QVERIFY(feed.start());
        feed.ws.send_message(J("{'type': 2, 'data': {'market': 'm', 'symbol': 'a'}}"));
        // The subscription must have arrived before the list is cleared; otherwise it could turn
        // up later and be taken for the one sent by the second start.
        QVERIFY(feed.peer.wait_for_frames(1));
        feed.peer.clear_frames();

        feed.ws.init_ws(QStringLiteral("other"));
        QTRY_COMPARE(feed.peer.accepted_count(), 2);
        // The connection count falls back to 1 once the first connection is closed, so the two do
        // not run side by side.
        QTRY_COMPARE(feed.peer.connection_count(), 1);
        QVERIFY(feed.peer.wait_for_frames(1));
        // The tick follow set up before the second init_ws() is carried over to the new
        // connection, while the address already names the new user.
        QCOMPARE(feed.peer.frames().first(), J("{'action': 'tick.subscribe', 'params': {'market': 'm', 'symbol': 'a'}}"));
        QCOMPARE(feed.peer.last_request_url().query(), QStringLiteral("api_key=other"));
    }
};

// Creates a QCoreApplication only, so the tests have the event loop that their waits depend on but
// need no display.
QTEST_GUILESS_MAIN(TestWsMain)
#include "tst_ws_main.moc"
