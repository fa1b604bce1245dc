// Reading the server's bar and tick objects into the records the screens get.

#include <algorithm>
#include <ctime>

#include <QDateTime>
#include <QScopeGuard>
#include <QTimeZone>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "feed/feed_protocol.h"
#include "feed/result_frame_reader.h"
#include "settings/json_writer.h"

namespace {

// Every single quote becomes a double one, so a test value can't contain an apostrophe. Text that
// is not valid JSON gives an empty object, which a reader sees as one with its fields missing: a
// typo in a row may look like a dropped bar.
QJsonObject object_of(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

// A history answer around the given bar list (single quotes stand for double ones).
QString answer_with(const char *bars)
{
    // The bars are put in before the quotes are replaced, so their single quotes are turned too.
    // The result is text, not a parsed tree, which lets a row carry broken JSON on purpose.
    return QString::fromUtf8(QByteArray("{'type': 'result', 'req_id': 'kline-1-1', 'data': {'status': 'ok', 'bars': ")
                                 .append(bars)
                                 .append("}}")
                                 .replace('\'', '"'));
}

QString quoted(const char *json)
{
    return QString::fromUtf8(QByteArray(json).replace('\'', '"'));
}

// Builds the instant from UTC fields, so it does not depend on the TZ setting, which one test
// changes while it runs.
qint64 utc_ms(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

// The bar times expected here are local time in China: eight hours ahead of UTC, nine in the
// summers of 1986 to 1991. Apart from the test that sets TZ itself, the tests rely on the process
// already running in that zone.
class TestFeedProtocol : public QObject
{
    Q_OBJECT

private slots:
    // The command types screens send: the six numbers, nothing else.
    void command_types_data()
    {
        QTest::addColumn<QJsonValue>("type");
        QTest::addColumn<int>("command"); // -1: none
        QTest::newRow("board") << QJsonValue(1) << int(feed::Command::BoardSubscribe);
        QTest::newRow("board off") << QJsonValue(101) << int(feed::Command::BoardUnsubscribe);
        // A whole number stored as a double still counts: 2.0 is command 2. The fraction 1.5
        // further down is refused, not cut to 1, and the text "1" is not converted.
        QTest::newRow("tick") << QJsonValue(2.0) << int(feed::Command::TickFollow);
        QTest::newRow("tick off") << QJsonValue(102) << int(feed::Command::TickUnfollow);
        QTest::newRow("history") << QJsonValue(3) << int(feed::Command::History);
        QTest::newRow("older") << QJsonValue(4) << int(feed::Command::MoreHistory);
        QTest::newRow("unknown") << QJsonValue(5) << -1;
        QTest::newRow("fraction") << QJsonValue(1.5) << -1;
        QTest::newRow("text") << QJsonValue(QStringLiteral("1")) << -1;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << -1;
    }
    void command_types()
    {
        QFETCH(QJsonValue, type);
        QFETCH(int, command);
        const std::optional<feed::Command> found = feed::command_of(type);
        // An empty result is mapped to -1, so a single column covers both known and unknown types.
        QCOMPARE(found ? int(*found) : -1, command);
    }

    void feed_commands()
    {
        // The board's two commands exactly as written: compact separators, keys in order,
        // non-ASCII as \u escapes.
        const QString subscribe = feed::feed_command(feed::Command::BoardSubscribe, [](fluent::JsonWriter &w) {
            w.key(QStringLiteral("market")).value(QStringLiteral("index"));
            w.key(QStringLiteral("symbol")).value(QStringLiteral("恒生指数,DJI"));
        });
        QCOMPARE(subscribe, QStringLiteral("{\"type\": 1, \"data\": {\"market\": \"index\", "
                                           "\"symbol\": \"\\u6052\\u751f\\u6307\\u6570,DJI\"}}"));
        // Without a callback there is no "data" key at all, not an empty object.
        QCOMPARE(feed::feed_command(feed::Command::BoardUnsubscribe), QStringLiteral("{\"type\": 101}"));
    }

    void bar_fields_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("datetime"); // empty: the bar is dropped
        QTest::addColumn<QString>("open");

        // The 999 ms are dropped: 1700000000 s is 22:13:20 UTC, which is 06:13:20 the next day in
        // China.
        QTest::newRow("integer time and price") << "{'t_local_ms': 1700000000999, 'o': 3}" << "2023-11-15 06:13:20" << "3";
        // The fraction of a millisecond is cut, not rounded. Rounding up to 1700000001000 would
        // give 06:13:21.
        QTest::newRow("time with a fraction") << "{'t_local_ms': 1700000000999.9, 'o': 2.25}" << "2023-11-15 06:13:20" << "2.25";
        // Blanks around the number are allowed. -1500 ms is 1.5 s before 08:00:00, that is
        // 07:59:58.5, and the text shows the second it falls in, 58; cutting toward zero would
        // give 59. A price sent as text keeps its last zero.
        QTest::newRow("time as decimal text") << "{'t_local_ms': ' -1500 ', 'o': '3.10'}" << "1970-01-01 07:59:58" << "3.10";
        // A null price leaves the field empty but does not drop the bar; only an unusable time
        // does that.
        QTest::newRow("price absent or null") << "{'t_local_ms': 0, 'o': null}" << "1970-01-01 08:00:00" << "";
        QTest::newRow("large integral price") << "{'t_local_ms': 0, 'o': 12345678901234}" << "1970-01-01 08:00:00" << "12345678901234";
        QTest::newRow("tiny price") << "{'t_local_ms': 0, 'o': 1e-7}" << "1970-01-01 08:00:00" << "1e-07";
        QTest::newRow("time missing") << "{'o': 1}" << "" << "";
        QTest::newRow("time null") << "{'t_local_ms': null}" << "" << "";
        // Time given as text must be a whole number, although a JSON number with a fraction is
        // accepted above.
        QTest::newRow("time text with fraction") << "{'t_local_ms': '1.5'}" << "" << "";
        QTest::newRow("time text not a number") << "{'t_local_ms': '12abc'}" << "" << "";
        // This is the first instant of the year 10000 in UTC, just past what a four-digit year can
        // show.
        QTest::newRow("time beyond year 9999") << "{'t_local_ms': 253402300800000}" << "" << "";
        QTest::newRow("time huge") << "{'t_local_ms': 1e300}" << "" << "";
        QTest::newRow("time a list") << "{'t_local_ms': [1]}" << "" << "";
    }
    void bar_fields()
    {
        QFETCH(QString, bar);
        QFETCH(QString, datetime);
        QFETCH(QString, open);
        const std::optional<KlineBar> got = feed::read_bar(object_of(bar.toUtf8().constData()));
        // An empty expected datetime means that read_bar must return nothing.
        QCOMPARE(got.has_value(), !datetime.isEmpty());
        if (got) {
            QCOMPARE(got->datetime, datetime);
            QCOMPARE(got->open, open);
            // No row sends a volume, so it has to come back empty and not as "0".
            QCOMPARE(got->volume, QString());
        }
    }

    // A history answer read straight from its text gives what the JSON tree reading gives;
    // a frame of another shape, or one it cannot vouch for, is left to the tree reading.
    void result_frame_reader_data()
    {
        QTest::addColumn<QString>("frame");
        // Tells whether read_result_frame takes the frame itself. The opens column holds for
        // either path, so a row with false may still expect prices, which then come from the tree
        // reading.
        QTest::addColumn<bool>("read");        // taken without the tree
        QTest::addColumn<QStringList>("opens"); // each bar's open as it reaches the chart

        QTest::newRow("bars as sent")
            << answer_with("[{'t_local_ms': 1700000000999, 'o': 3500.5, 'h': '3502.50', 'l': 3495, 'c': 3497, 'v': 1200}]")
            << true << QStringList{"3500.5"};
        QTest::newRow("keys in any order, blanks between")
            << quoted(" {\n'data' :\t{ 'bars' : [ { 'v':1,'o':2,'t_local_ms':0 } ] , 'status':'ok' } ,\r\n"
                      "'req_id' : 'kline-1-1', 'extra': true, 'type' : 'result' } ")
            << true << QStringList{"2"};
        // Pins how a number becomes text. Trailing zeros go (2.50 gives 2.5), minus zero gives 0,
        // and 0.0001 turns into 1e-04. 12345678901234.9999 gives 12345678901235, the nearest
        // double. 9007199254740993 is 2^53 + 1, which a double can't hold, so whole numbers must
        // keep their digits without passing through one.
        QTest::newRow("price forms")
            << answer_with("[{'t_local_ms': 0, 'o': 11.0}, {'t_local_ms': 0, 'o': -0.0}, {'t_local_ms': 0, 'o': -0},"
                           " {'t_local_ms': 0, 'o': 2.50}, {'t_local_ms': 0, 'o': 0.5}, {'t_local_ms': 0, 'o': 1e-7},"
                           " {'t_local_ms': 0, 'o': 0.0001}, {'t_local_ms': 0, 'o': 1E3}, {'t_local_ms': 0, 'o': 2.5e-1},"
                           " {'t_local_ms': 0, 'o': 123456789012.125}, {'t_local_ms': 0, 'o': 1234567890123456.5},"
                           " {'t_local_ms': 0, 'o': 12345678901234.9999}, {'t_local_ms': 0, 'o': 9007199254740993},"
                           " {'t_local_ms': 0, 'o': 1e300}, {'t_local_ms': 0, 'o': 5e-324}, {'t_local_ms': 0, 'o': -11.00},"
                           " {'t_local_ms': 0, 'o': 100.000}, {'t_local_ms': 0, 'o': -3.250}]")
            << true
            << QStringList{"11", "0", "0", "2.5", "0.5", "1e-07", "1e-04", "1000", "0.25", "123456789012.125",
                           "1234567890123456.5", "12345678901235", "9007199254740993", "1e+300", "5e-324", "-11",
                           "100", "-3.25"};
        // Only the open is listed here; the true, false and null in the other fields are checked
        // by comparing the bars with those of the tree reading.
        QTest::newRow("numbers as text, other values")
            << answer_with("[{'t_local_ms': ' 1700000000000 ', 'o': '3.10', 'h': true, 'l': false, 'c': null}]")
            << true << QStringList{"3.10"};
        // Of the eleven items three survive: the one with only a time, whose open is empty, the
        // one at -1500 ms and the one whose time has a fraction of a millisecond. How many are
        // counted as dropped is compared with the tree reading.
        QTest::newRow("missing fields, dropped bars, items that are no bars")
            << answer_with("[{'t_local_ms': 0}, {'o': 1}, {'t_local_ms': null, 'o': 2}, {'t_local_ms': '1.5', 'o': 3},"
                           " {'t_local_ms': 253402300800000, 'o': 4}, {'t_local_ms': 1e300, 'o': 5}, 1, 'x', null,"
                           " {'t_local_ms': -1500, 'o': 6}, {'t_local_ms': 1700000000999.9, 'o': 7}]")
            << true << QStringList{"", "6", "7"};
        QTest::newRow("unicode and escapes")
            << QString::fromUtf8("{\"type\": \"result\", \"req_id\": \"k\\u4e2d-\\\"\\\\\\/\\b\\f\\n\\r\\t\", "
                                 "\"data\": {\"bars\": [{\"t_local_ms\": 0, \"o\": \"价😀\\u00e9\", \"名\": \"x\"}]}}")
            << true << QStringList{QString::fromUtf8("价😀é")};
        // With the status "retry" no bars are handed on, even though the list holds a usable one.
        // The req_id is a number here, not text.
        QTest::newRow("retry") << quoted("{'type': 'result', 'req_id': 7, 'data': {'bars': [{'t_local_ms': 0}], 'status': 'retry'}}")
                               << true << QStringList{};
        QTest::newRow("empty data") << quoted("{'type': 'result', 'req_id': 0, 'data': {}}") << true << QStringList{};
        QTest::newRow("bars not a list, status blank")
            << quoted("{'type': 'result', 'req_id': 'a', 'data': {'status': 0, 'bars': 'x'}}") << true << QStringList{};

        // Left to the tree reading.
        QTest::newRow("truncated") << answer_with("[{'t_local_ms': 0, 'o': 1}").left(60) << false << QStringList{};
        QTest::newRow("trailing comma") << answer_with("[{'t_local_ms': 0, 'o': 1},]") << false << QStringList{};
        QTest::newRow("garbage after") << answer_with("[]") + QStringLiteral(" x") << false << QStringList{};
        QTest::newRow("leading zero") << answer_with("[{'t_local_ms': 0, 'o': 01}]") << false << QStringList{};
        // The tree reading is more lenient than the quick one: it takes "1." as 1, so the bar
        // still arrives, by the slower path.
        QTest::newRow("point without digits") << answer_with("[{'t_local_ms': 0, 'o': 1.}]") << false << QStringList{"1"};
        QTest::newRow("number beyond double") << answer_with("[{'t_local_ms': 0, 'o': 1e999}]") << false << QStringList{};
        // The number fits into 64 bits and the tree reading keeps all its digits; the quick reader
        // leaves this length alone.
        QTest::newRow("19 digits") << answer_with("[{'t_local_ms': 0, 'o': 1234567890123456789}]") << false
                                   << QStringList{"1234567890123456789"};
        // For a repeated key the tree keeps the last value, so the open is 2. The quick reader
        // declines the frame and doesn't choose between them.
        QTest::newRow("bar key twice") << answer_with("[{'t_local_ms': 0, 'o': 1, 'o': 2}]") << false << QStringList{"2"};
        QTest::newRow("type twice") << quoted("{'type': 'update', 'type': 'result', 'data': {}}") << false << QStringList{};
        // The escaped key spells "o". The quick reader hands the frame over, and the tree decodes
        // the key and finds the price.
        QTest::newRow("escaped key") << answer_with("[{'t_local_ms': 0, '\\u006f': 1}]") << false << QStringList{"1"};
        QTest::newRow("nested value in a bar") << answer_with("[{'t_local_ms': 0, 'o': [1]}]") << false << QStringList{"[1]"};
        // An escaped pair goes to the tree, whereas the same character written out directly is
        // read by the quick path in the "unicode and escapes" row.
        QTest::newRow("escaped surrogate pair")
            << answer_with("[{'t_local_ms': 0, 'o': '\\ud83d\\ude00'}]") << false << QStringList{QString::fromUtf8("😀")};
        // The surrogate is put in after the text is built, since valid UTF-8 can't carry half a
        // pair. The "x" of the price is the only one in the frame, so nothing else is replaced.
        // The tree reading gives "?" for it.
        QTest::newRow("lone surrogate")
            << answer_with("[{'t_local_ms': 0, 'o': 'x'}]").replace(QLatin1Char('x'), QChar(0xd800)) << false
            << QStringList{QStringLiteral("?")};
        // The C++ escape puts a raw tab into the string. JSON forbids that, yet the tree reading
        // accepts it and keeps the tab.
        QTest::newRow("control character") << answer_with("[{'t_local_ms': 0, 'o': 'a\tb'}]") << false
                                           << QStringList{QStringLiteral("a\tb")};
        QTest::newRow("data a list") << quoted("{'type': 'result', 'req_id': 'a', 'data': [1]}") << false << QStringList{};
        QTest::newRow("update frame") << quoted("{'type': 'update', 'topic': 'tick:x', 'data': {'ask': 1}}") << false
                                      << QStringList{};
    }
    void result_frame_reader()
    {
        QFETCH(QString, frame);
        QFETCH(bool, read);
        QFETCH(QStringList, opens);
        // This pins which path is taken; the comparisons below then demand the same outcome from
        // parse_frame and from the tree, whichever path it was. If the quick reader learns a new
        // form, the row's flag must change but its opens must not.
        QCOMPARE(feed::read_result_frame(frame).has_value(), read);
        const feed::ServerFrame got = feed::parse_frame(frame);
        const feed::ServerFrame tree = feed::parse_frame_tree(frame);
        QCOMPARE(int(got.kind), int(tree.kind));
        QCOMPARE(got.problem, tree.problem);
        QCOMPARE(got.req_id, tree.req_id);
        QCOMPARE(got.retry, tree.retry);
        QCOMPARE(got.dropped_bars, tree.dropped_bars);
        QCOMPARE(got.bars, tree.bars);
        QStringList got_opens;
        for (const KlineBar &bar : got.bars)
            got_opens.append(bar.open);
        // Agreement alone would miss a mistake shared by both readings, so the prices are also
        // held against fixed texts.
        QCOMPARE(got_opens, opens);
    }

    // Many bar times at once give each time's own text, across changes of the clock.
    void bar_datetimes_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        // Gives count times starting at from, spaced by step: from, from + step and so on up to
        // from + (count - 1) * step.
        const auto every = [](qint64 from, qint64 step, int count) {
            QList<qint64> list;
            for (int i = 0; i < count; ++i)
                list.append(from + i * step);
            return list;
        };
        constexpr qint64 minute = 60 * 1000;
        QTest::newRow("five-minute bars") << every(utc_ms(2024, 1, 2, 1, 0), 5 * minute, 600);
        // Starts at 00:02 local time. The clock changes at 18:00 UTC, 118 minutes in, so the first
        // 24 times fall before it (the last at 115 minutes) and the other 16 after.
        QTest::newRow("summer time begins (1991)") << every(utc_ms(1991, 4, 13, 16, 2), 5 * minute, 40);
        // The change comes 59 minutes in, between the steps at 56 and 63 minutes, so no time falls
        // exactly on it.
        QTest::newRow("summer time ends (1991)") << every(utc_ms(1991, 9, 14, 16, 1), 7 * minute, 40);
        QTest::newRow("one-minute bars, ms off the second") << every(utc_ms(2024, 3, 1, 0, 0) + 999, minute, 300);
        // 3000 days reach from 1985 into March 1993, across every summer time of 1986 to 1991, so
        // the offset switches back and forth within one list.
        QTest::newRow("daily bars") << every(utc_ms(1985, 1, 1, 0, 0), 24 * 60 * minute, 3000);
        // The clock changes at index 6 of this list, so swapping items 2 and 15 puts a time on the
        // wrong side of the change in each direction. The three inserted values then break up the
        // run of neighbours with times far away.
        QList<qint64> mixed = every(utc_ms(1991, 4, 13, 17, 30), 5 * minute, 20);
        mixed.swapItemsAt(2, 15);
        mixed.insert(5, 253402300800000);
        mixed.insert(9, -10'000'000'000'000'001);
        mixed.insert(12, -1500);
        QTest::newRow("out of order, out of range") << mixed;
    }
    void bar_datetimes()
    {
        QFETCH(QList<qint64>, times);
        // The result has one entry for each input at the same index; a time without a text keeps
        // its place as an empty optional. The single-time function serves as the reference.
        const QList<std::optional<QString>> texts = feed::bar_datetimes_of_ms(times);
        QCOMPARE(texts.size(), times.size());
        for (qsizetype i = 0; i < times.size(); ++i)
            QCOMPARE(texts[i], feed::bar_datetime_of_ms(times[i]));
    }

    void bar_datetimes_at_clock_changes()
    {
        // Fixed texts, because the test above only shows that the two functions agree. In April
        // 17:55 UTC is 01:55 at +8 and 18:00 is 03:00 at +9; in September 16:55 is 01:55 at +9 and
        // 17:00 is 01:00 at +8, so local time runs backwards there.
        const QList<qint64> times{utc_ms(1991, 4, 13, 17, 55), utc_ms(1991, 4, 13, 18, 0),
                                  utc_ms(1991, 9, 14, 16, 55), utc_ms(1991, 9, 14, 17, 0)};
        const QList<std::optional<QString>> want{QStringLiteral("1991-04-14 01:55:00"), QStringLiteral("1991-04-14 03:00:00"),
                                                 QStringLiteral("1991-09-15 01:55:00"), QStringLiteral("1991-09-15 01:00:00")};
        QCOMPARE(feed::bar_datetimes_of_ms(times), want);
    }

    // Times out of order within an hour around a clock change, in every order, give each
    // time's own text; the zone is switched for the test and put back.
    void bar_datetimes_in_any_order_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("change"); // the instant the clock changes
        QTest::newRow("New York falls back (2025)") << QByteArray("America/New_York") << utc_ms(2025, 11, 2, 6, 0);
        QTest::newRow("New York springs forward (2025)") << QByteArray("America/New_York") << utc_ms(2025, 3, 9, 7, 0);
        QTest::newRow("Shanghai summer time begins (1986)") << QByteArray("Asia/Shanghai") << utc_ms(1986, 5, 3, 18, 0);
        QTest::newRow("Shanghai summer time ends (1986)") << QByteArray("Asia/Shanghai") << utc_ms(1986, 9, 13, 17, 0);
        QTest::newRow("Shanghai summer time begins (1991)") << QByteArray("Asia/Shanghai") << utc_ms(1991, 4, 13, 18, 0);
        QTest::newRow("Shanghai summer time ends (1991)") << QByteArray("Asia/Shanghai") << utc_ms(1991, 9, 14, 17, 0);
    }
    void bar_datetimes_in_any_order()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, change);
        // qgetenv gives an empty value both for an unset and for an empty variable, so whether it
        // was set is remembered separately.
        const bool was_set = qEnvironmentVariableIsSet("TZ");
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library may go on using the old zone until tzset() reads TZ again; the same holds
        // when the value is put back.
        tzset();
        // A guard, because QFAIL and QCOMPARE return from the middle of the function. Without it a
        // failure would leave the wrong zone to the tests that follow.
        const auto restore = qScopeGuard([was_set, &saved] {
            if (was_set)
                qputenv("TZ", saved);
            else
                qunsetenv("TZ");
            tzset();
        });
        constexpr qint64 minute = 60 * 1000;
        // Within one hour of the earliest, on both sides of the change.
        QList<qint64> times{change - 30 * minute, change - 10 * minute, change - 1000, change + 10 * minute,
                            change + 25 * minute};
        // next_permutation reaches every order only when it starts from the sorted one; five
        // different times give 120 orders.
        std::sort(times.begin(), times.end());
        do {
            const QList<std::optional<QString>> texts = feed::bar_datetimes_of_ms(times);
            for (qsizetype i = 0; i < times.size(); ++i) {
                // Compared by hand and not with QCOMPARE, so that the message can name the order
                // that failed.
                if (texts[i] != feed::bar_datetime_of_ms(times[i])) {
                    QString order;
                    // Seconds from the change, so the sorted order prints as "-1800 -600 -1 600
                    // 1500".
                    for (const qint64 t : times)
                        order += QString::number((t - change) / 1000) + QLatin1Char(' ');
                    QFAIL(qPrintable(QStringLiteral("order (s from the change) %1: %2 gave %3, one at a time %4")
                                         .arg(order, QString::number((times[i] - change) / 1000),
                                              texts[i].value_or(QStringLiteral("none")),
                                              feed::bar_datetime_of_ms(times[i]).value_or(QStringLiteral("none")))));
                }
            }
        } while (std::next_permutation(times.begin(), times.end()));

        // Runs for the first row only, while TZ is still New York. 05:30 and 05:40 UTC are at -4
        // and give 01:30 and 01:40; 06:10 is already at -5 and gives 01:10. The hour from one to
        // two occurs twice, so a later instant may have the earlier text.
        if (zone == "America/New_York" && change == utc_ms(2025, 11, 2, 6, 0)) {
            const QList<qint64> shuffled{utc_ms(2025, 11, 2, 5, 30), utc_ms(2025, 11, 2, 6, 10), utc_ms(2025, 11, 2, 5, 40)};
            const QList<std::optional<QString>> want{QStringLiteral("2025-11-02 01:30:00"),
                                                     QStringLiteral("2025-11-02 01:10:00"),
                                                     QStringLiteral("2025-11-02 01:40:00")};
            QCOMPARE(feed::bar_datetimes_of_ms(shuffled), want);
        }
    }

    void tick_time_data()
    {
        QTest::addColumn<QString>("tick");
        QTest::addColumn<QString>("timestamp"); // empty: the frame fails

        // The tick's time is handed on as whole seconds in text form, with the milliseconds
        // dropped.
        QTest::newRow("999 ms past a second") << "{'ts_local_ms': 1700000000999}" << "1700000000";
        // A missing, null or false time counts as 0 and the tick is kept, whereas a bar without a
        // time is dropped.
        QTest::newRow("missing") << "{}" << "0";
        QTest::newRow("null") << "{'ts_local_ms': null}" << "0";
        QTest::newRow("false") << "{'ts_local_ms': false}" << "0";
        // -1500 ms gives -1, cut toward zero; a bar's time rounds the other way, down to the
        // earlier second.
        QTest::newRow("negative, cut toward zero") << "{'ts_local_ms': -1500}" << "-1";
        // Text is refused here even when it holds a plain number, although a bar's time may be
        // sent that way.
        QTest::newRow("text") << "{'ts_local_ms': '1700000000000'}" << "";
        QTest::newRow("huge") << "{'ts_local_ms': 1e300}" << "";
    }
    void tick_time()
    {
        QFETCH(QString, tick);
        QFETCH(QString, timestamp);
        QString problem;
        const QJsonObject object = object_of(tick.toUtf8().constData());
        const std::optional<TickQuote> got = feed::read_tick(object, &problem);
        QCOMPARE(got.has_value(), !timestamp.isEmpty());
        if (got) {
            QCOMPARE(got->timestamp, timestamp);
            QCOMPARE(got->volume, 0);
        } else {
            // A refused tick must also say why; the caller gets the reason only through this
            // argument.
            QVERIFY(!problem.isEmpty());
        }
    }

    void tick_keeps_values_as_sent()
    {
        QString problem;
        // The ask is text and the bid a number; both must keep their JSON type, so "1.50" doesn't
        // lose its zero by turning into 1.5.
        const auto tick = feed::read_tick(object_of("{'ask': '1.50', 'bid': 1.4, 'symbol': 'rb', 'volume': 7}"), &problem);
        QVERIFY(tick);
        QCOMPARE(tick->ask, QJsonValue(QStringLiteral("1.50")));
        QCOMPARE(tick->bid, QJsonValue(1.4));
        // A field that was not sent stays undefined, which keeps it apart from one sent as null.
        QVERIFY(tick->last.isUndefined());
        // The frame carries a volume of 7, but read_tick doesn't take it over: the record's volume
        // is 0 here as in the rows without one.
        QCOMPARE(tick->volume, 0);
    }
};

// Runs the slots with a QCoreApplication and no display. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFeedProtocol)
#include "tst_feed_protocol.moc"
