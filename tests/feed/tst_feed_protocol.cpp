// Reading the server's bar and tick objects into the records the screens get.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "feed/feed_protocol.h"
#include "settings/json_writer.h"

namespace {

QJsonObject object_of(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

} // namespace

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
        QCOMPARE(feed::feed_command(feed::Command::BoardUnsubscribe), QStringLiteral("{\"type\": 101}"));
    }

    void bar_fields_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("datetime"); // empty: the bar is dropped
        QTest::addColumn<QString>("open");

        QTest::newRow("integer time and price") << "{'t_local_ms': 1700000000999, 'o': 3}" << "2023-11-15 06:13:20" << "3";
        QTest::newRow("time with a fraction") << "{'t_local_ms': 1700000000999.9, 'o': 2.25}" << "2023-11-15 06:13:20" << "2.25";
        QTest::newRow("time as decimal text") << "{'t_local_ms': ' -1500 ', 'o': '3.10'}" << "1970-01-01 07:59:58" << "3.10";
        QTest::newRow("price absent or null") << "{'t_local_ms': 0, 'o': null}" << "1970-01-01 08:00:00" << "";
        QTest::newRow("large integral price") << "{'t_local_ms': 0, 'o': 12345678901234}" << "1970-01-01 08:00:00" << "12345678901234";
        QTest::newRow("tiny price") << "{'t_local_ms': 0, 'o': 1e-7}" << "1970-01-01 08:00:00" << "1e-07";
        QTest::newRow("time missing") << "{'o': 1}" << "" << "";
        QTest::newRow("time null") << "{'t_local_ms': null}" << "" << "";
        QTest::newRow("time text with fraction") << "{'t_local_ms': '1.5'}" << "" << "";
        QTest::newRow("time text not a number") << "{'t_local_ms': '12abc'}" << "" << "";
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
        QCOMPARE(got.has_value(), !datetime.isEmpty());
        if (got) {
            QCOMPARE(got->datetime, datetime);
            QCOMPARE(got->open, open);
            QCOMPARE(got->volume, QString());
        }
    }

    void tick_time_data()
    {
        QTest::addColumn<QString>("tick");
        QTest::addColumn<QString>("timestamp"); // empty: the frame fails

        QTest::newRow("999 ms past a second") << "{'ts_local_ms': 1700000000999}" << "1700000000";
        QTest::newRow("missing") << "{}" << "0";
        QTest::newRow("null") << "{'ts_local_ms': null}" << "0";
        QTest::newRow("false") << "{'ts_local_ms': false}" << "0";
        QTest::newRow("negative, cut toward zero") << "{'ts_local_ms': -1500}" << "-1";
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
            QVERIFY(!problem.isEmpty());
        }
    }

    void tick_keeps_values_as_sent()
    {
        QString problem;
        const auto tick = feed::read_tick(object_of("{'ask': '1.50', 'bid': 1.4, 'symbol': 'rb', 'volume': 7}"), &problem);
        QVERIFY(tick);
        QCOMPARE(tick->ask, QJsonValue(QStringLiteral("1.50")));
        QCOMPARE(tick->bid, QJsonValue(1.4));
        QVERIFY(tick->last.isUndefined());
        QCOMPARE(tick->volume, 0);
    }
};

QTEST_GUILESS_MAIN(TestFeedProtocol)
#include "tst_feed_protocol.moc"
