/*
 * Checks the conversions between date texts, epoch numbers and clock texts, all in local time.
 * Tables list an input with its expected result, and an empty optional stands for input that must
 * be refused. Units differ between the functions: datatime_to_timestamp, convert_timestamp_to_time
 * and add_hours_to_timestamp work in seconds, format_to_timestamp and format_timestamp in
 * milliseconds. Functions that depend on the current moment accept it as an argument, so a fixed
 * one can be passed in. The time zone is verified once, before the tests run.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include "core/time_helpers.h"

// Registers the optional types with Qt's meta-type system, through which test table columns are
// stored and fetched. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

// Readable failure messages: "no value" or the value.
namespace QTest {
template <>
char *toString(const std::optional<qint64> &v)
{
    // Qt Test frees the returned text with delete[], so the literal has to be copied with qstrdup
    // and cannot be returned directly.
    return v ? toString(*v) : qstrdup("no value");
}
template <>
char *toString(const std::optional<QString> &v)
{
    return v ? toString(*v) : qstrdup("no value");
}
template <>
char *toString(const std::optional<bool> &v)
{
    return v ? toString(*v) : qstrdup("no value");
}
} // namespace QTest

// Expected values assume the process runs in China time (UTC+8, no daylight saving);
// CTest sets TZ=Asia/Shanghai for this program.
class TestTimeHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot of this name before all the others and skips the tests if it fails.
    void initTestCase();
    void datatime_to_timestamp_data();
    void datatime_to_timestamp();
    void format_to_timestamp_data();
    void format_to_timestamp();
    void format_timestamp_data();
    void format_timestamp();
    void now_texts();
    void convert_timestamp_to_time();
    void add_hours_to_timestamp_data();
    void add_hours_to_timestamp();
    void is_today_data();
    void is_today();
    void custom_exception_handler_logs();
};

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// 2024-03-05 09:07:02.999 China time.
QDateTime fixed_moment()
{
    // The 999 ms are there to expose rounding: a function that rounds instead of cutting would
    // show 09:07:03.
    return QDateTime::fromMSecsSinceEpoch(1709600822999LL, Qt::LocalTime);
}

} // namespace

void TestTimeHelpers::initTestCase()
{
    // In any other zone the expected numbers below would be off by the difference, so the run
    // stops here with a hint instead of failing row by row.
    QVERIFY2(QDateTime::fromSecsSinceEpoch(1709600822).offsetFromUtc() == 8 * 3600,
             "run with TZ=Asia/Shanghai (CTest sets it)");
}

// The whole text has to fit the layout. Month, day and time fields may have one or two digits, but
// the year needs four, and nothing may precede or follow.
void TestTimeHelpers::datatime_to_timestamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("expected");

    using R = std::optional<qint64>;
    QTest::newRow("two-digit fields") << "2024-03-05 09:07:02" << R(1709600822);
    QTest::newRow("one-digit fields") << "2024-3-5 9:7:2" << R(1709600822);
    QTest::newRow("leap day") << "2024-02-29 23:59:59" << R(1709222399);
    // 23:00 in China is 15:00 UTC, nine hours before the epoch: -9 * 3600 = -32400. Negative
    // results are valid, so failure needs the empty optional and not a number such as -1.
    QTest::newRow("before 1970") << "1969-12-31 23:00:00" << R(-32400);
    QTest::newRow("seconds missing") << "2024-03-05 09:07" << R();
    QTest::newRow("trailing space") << "2024-03-05 09:07:02 " << R();
    QTest::newRow("leading space") << " 2024-03-05 09:07:02" << R();
    QTest::newRow("fraction of a second") << "2024-03-05 09:07:02.5" << R();
    QTest::newRow("zone offset") << "2024-03-05 09:07:02+08:00" << R();
    QTest::newRow("T separator") << "2024-03-05T09:07:02" << R();
    QTest::newRow("two-digit year") << "24-03-05 09:07:02" << R();
    QTest::newRow("three-digit month") << "2024-003-05 09:07:02" << R();
    QTest::newRow("three-digit second") << "2024-03-05 09:07:002" << R();
    // Dates and times that do not exist are refused, not carried over into the next day or hour.
    QTest::newRow("no such day") << "2024-02-30 09:07:02" << R();
    QTest::newRow("hour 24") << "2024-03-05 24:00:00" << R();
    QTest::newRow("minute 60") << "2024-03-05 09:60:00" << R();
    QTest::newRow("empty") << "" << R();
}

void TestTimeHelpers::datatime_to_timestamp()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(::datatime_to_timestamp(text), expected);
}

// The layout ends at the minutes and the result is in milliseconds, so 09:07 gives 1709600820 *
// 1000. Seconds in the text count as left-over input and are refused.
void TestTimeHelpers::format_to_timestamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("expected");

    using R = std::optional<qint64>;
    QTest::newRow("two-digit fields") << "2024-03-05 09:07" << R(1709600820000LL);
    QTest::newRow("one-digit fields") << "2024-3-5 9:7" << R(1709600820000LL);
    // Zero is a proper result here, which differs from no value.
    QTest::newRow("epoch in China") << "1970-01-01 08:00" << R(0);
    QTest::newRow("seconds left over") << "2024-03-05 09:07:02" << R();
    QTest::newRow("minutes missing") << "2024-03-05 09" << R();
    QTest::newRow("trailing text") << "2024-03-05 09:07x" << R();
}

void TestTimeHelpers::format_to_timestamp()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(::format_to_timestamp(text), expected);
}

void TestTimeHelpers::format_timestamp_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<std::optional<QString>>("seconds_text");
    QTest::addColumn<std::optional<QString>>("minutes_text");

    using R = std::optional<QString>;
    QTest::newRow("999 ms do not round up")
        << 1709600822999.0 << R("2024-03-05 09:07:02") << R("2024-03-05 09:07");
    // 1709600879999.9 ms is a tenth of a millisecond short of 09:08:00 and must still show
    // 09:07:59.
    QTest::newRow("last ms of a minute")
        << 1709600879999.9 << R("2024-03-05 09:07:59") << R("2024-03-05 09:07");
    QTest::newRow("epoch") << 0.0 << R("1970-01-01 08:00:00") << R("1970-01-01 08:00");
    // Fractions go down, not towards zero: -1 ms belongs to second -1, which is 07:59:59. Cutting
    // towards zero would give 08:00:00.
    QTest::newRow("just before the epoch") << -1.0 << R("1970-01-01 07:59:59") << R("1970-01-01 07:59");
    QTest::newRow("NaN") << kNaN << R() << R();
    QTest::newRow("infinity") << kInf << R() << R();
    // Finite, but some 31 million years ahead, so it is refused like NaN and infinity.
    QTest::newRow("far beyond year 9999") << 1e18 << R() << R();
}

void TestTimeHelpers::format_timestamp()
{
    QFETCH(double, ms);
    QFETCH(std::optional<QString>, seconds_text);
    QFETCH(std::optional<QString>, minutes_text);
    QCOMPARE(::format_timestamp(ms), seconds_text);
    QCOMPARE(::format_timestamp_to_date(ms), minutes_text);
    // std::floor is needed for times before the epoch: -1 / 1000 = -0.001 must become -1, while
    // the cast alone would give 0.
    if (seconds_text) // the text reads back to the whole second
        QCOMPARE(::datatime_to_timestamp(*seconds_text), std::optional<qint64>(qint64(std::floor(ms / 1000))));
}

void TestTimeHelpers::now_texts()
{
    // No leading :: is needed for these two functions, because no slot shares their names.
    QCOMPARE(time_to_name(fixed_moment()), QStringLiteral("2024_03_05_09_07_02"));
    QCOMPARE(convert_now_to_time(fixed_moment()), QStringLiteral("09:07:02"));
    // A moment given in UTC is still written as local wall-clock time.
    const QDateTime utc = fixed_moment().toUTC();
    // 01:07:02 UTC has to be converted to 09:07:02 before it is written.
    QCOMPARE(time_to_name(utc), QStringLiteral("2024_03_05_09_07_02"));
    QCOMPARE(convert_now_to_time(utc), QStringLiteral("09:07:02"));
    // Without a moment: the current time, in the same layouts.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}(_\\d\\d){5}$")).match(time_to_name()).hasMatch());
    // The current time cannot be compared with a fixed text, so only the layout is matched.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(convert_now_to_time()).hasMatch());
}

void TestTimeHelpers::convert_timestamp_to_time()
{
    // The argument is in seconds here, and its fraction of 0.9 is dropped.
    QCOMPARE(::convert_timestamp_to_time(1709600822.9), std::optional<QString>("09:07:02"));
    // One hour before the epoch, which is 08:00 in China, hence 07:00.
    QCOMPARE(::convert_timestamp_to_time(-3600), std::optional<QString>("07:00:00"));
    QCOMPARE(::convert_timestamp_to_time(kNaN), std::optional<QString>());
}

void TestTimeHelpers::add_hours_to_timestamp_data()
{
    QTest::addColumn<double>("timestamp");
    QTest::addColumn<double>("hours");
    QTest::addColumn<std::optional<qint64>>("expected");

    using R = std::optional<qint64>;
    QTest::newRow("one hour") << 1709600822.0 << 1.0 << R(1709604422);
    // 1.5 hours are 5400 seconds, so hours need not be whole.
    QTest::newRow("fraction of an hour") << 1709600822.0 << 1.5 << R(1709606222);
    QTest::newRow("back a day") << 1709600822.0 << -24.0 << R(1709514422);
    QTest::newRow("over a leap day") << 1709222399.0 << 24.0 << R(1709308799);
    QTest::newRow("fraction cut off") << 1709600822.7 << 0.0 << R(1709600822);
    // 0.0001 hours are 0.36 seconds, and 822.7 + 0.36 = 823.06 gives 823. The fraction is cut
    // after the addition; cutting the time stamp first would give 822.
    QTest::newRow("fraction of an added second cut off") << 1709600822.7 << 0.0001 << R(1709600823);
    QTest::newRow("NaN hours") << 1709600822.0 << kNaN << R();
    QTest::newRow("infinite time stamp") << kInf << 1.0 << R();
}

void TestTimeHelpers::add_hours_to_timestamp()
{
    QFETCH(double, timestamp);
    QFETCH(double, hours);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(::add_hours_to_timestamp(timestamp, hours), expected);
}

void TestTimeHelpers::is_today_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<std::optional<bool>>("expected");

    using R = std::optional<bool>;
    // Every row passes its own moment, so the results do not depend on the day the test runs.
    const QDateTime now = fixed_moment();
    QTest::newRow("start of today") << "2024-03-05 00:00:00" << now << R(true);
    QTest::newRow("end of today") << "2024-03-05 23:59:59" << now << R(true);
    QTest::newRow("yesterday") << "2024-03-04 23:59:59" << now << R(false);
    QTest::newRow("tomorrow") << "2024-03-06 00:00:00" << now << R(false);
    // 2024-03-04 17:30 UTC is already 2024-03-05 in China.
    QTest::newRow("local date, not UTC date")
        << "2024-03-05 12:00:00" << QDateTime(QDate(2024, 3, 4), QTime(17, 30), Qt::UTC) << R(true);
    // A date without a time is not answered with false: the text cannot be read, so there is no
    // value.
    QTest::newRow("no time") << "2024-03-05" << now << R();
}

void TestTimeHelpers::is_today()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, now);
    QFETCH(std::optional<bool>, expected);
    QCOMPARE(::is_today(text, now), expected);
}

void TestTimeHelpers::custom_exception_handler_logs()
{
    // Has to come before the call. It expects one critical message with exactly this text, and the
    // test fails if that message never arrives.
    QTest::ignoreMessage(QtCriticalMsg, "发生错误: ValueError: 无效的代码 in load_codes");
    custom_exception_handler(QStringLiteral("ValueError: 无效的代码 in load_codes"));
}

QTEST_GUILESS_MAIN(TestTimeHelpers)
#include "tst_time_helpers.moc"
