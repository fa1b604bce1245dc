#include <cmath>
#include <optional>
#include <set>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include "core/chinese_calendar.h"

// The solar terms are checked against a table of 1990–2035 made by an independent
// Chinese calendar library (tools/solar-terms/make_table.sh), against published
// equinox and solstice times, and against a published position of the sun. Nothing
// here depends on the machine's zone: the results must be the same under any TZ.
class TestChineseCalendar : public QObject
{
    Q_OBJECT

private slots:
    void names_and_longitudes();
    void apparent_longitude_matches_published_position();
    void instants_are_the_crossings();
    void published_instants_data();
    void published_instants();
    void matches_reference_table();
    void near_midnight_data();
    void near_midnight();
    void outside_supported_years();
};

namespace {

constexpr int kFirstTableYear = 1990;
constexpr int kLastTableYear = 2035;

QString text_of(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("(none)");
}

// The term of `year` with this name; fails the test when there is none.
std::optional<SolarTermInstant> find_term(int year, const QString &name)
{
    for (const SolarTermInstant &t : solar_term_instants(year)) {
        if (solar_term_name(t.index) == name)
            return t;
    }
    return std::nullopt;
}

double jd_of(const QDateTime &utc)
{
    return 2440587.5 + static_cast<double>(utc.toMSecsSinceEpoch()) / 86400000.0;
}

} // namespace

void TestChineseCalendar::names_and_longitudes()
{
    QCOMPARE(solar_term_name(0), QStringLiteral("小寒"));
    QCOMPARE(solar_term_name(2), QStringLiteral("立春"));
    QCOMPARE(solar_term_name(5), QStringLiteral("春分"));
    QCOMPARE(solar_term_name(23), QStringLiteral("冬至"));
    QVERIFY(solar_term_name(-1).isEmpty());
    QVERIFY(solar_term_name(24).isEmpty());
    QCOMPARE(solar_term_longitude(0), 285.0);
    QCOMPARE(solar_term_longitude(5), 0.0);
    QCOMPARE(solar_term_longitude(11), 90.0);
    QCOMPARE(solar_term_longitude(23), 270.0);
}

// Meeus, Astronomical Algorithms, example 25.b: 1992 October 13.0 TT, apparent
// longitude 199°54′21.818″ (from the abridged VSOP87 of the book; the full theory,
// which libnova carries, differs by a few tenths of an arc-second).
void TestChineseCalendar::apparent_longitude_matches_published_position()
{
    const double expected = 199.0 + 54.0 / 60.0 + 21.818 / 3600.0;
    const double got = sun_apparent_longitude(2448908.5);
    QVERIFY2(std::abs(got - expected) * 3600.0 < 1.0, qPrintable(QString::number(got, 'f', 7)));
}

// Every year yields its 24 terms in order, each at an instant where the apparent
// longitude is the term's own, including 春分 where the longitude wraps to 0°.
void TestChineseCalendar::instants_are_the_crossings()
{
    for (int year = kFirstTableYear; year <= kLastTableYear; ++year) {
        const QList<SolarTermInstant> terms = solar_term_instants(year);
        QCOMPARE(terms.size(), kSolarTermCount);
        for (int i = 0; i < terms.size(); ++i) {
            const SolarTermInstant &t = terms[i];
            QCOMPARE(t.index, i);
            QCOMPARE(t.instant.timeSpec(), Qt::UTC);
            QCOMPARE(t.instant.date().year(), year);
            if (i > 0)
                QVERIFY(terms[i - 1].instant < t.instant);
            const double jd = jd_of(t.instant);
            const double jde = jd + delta_t_seconds(year + (t.instant.date().dayOfYear() - 1) / 365.25) / 86400.0;
            double off = sun_apparent_longitude(jde) - solar_term_longitude(i);
            off -= 360.0 * std::round(off / 360.0);
            // 1e-5° is under half a second of the sun's motion.
            QVERIFY2(std::abs(off) < 1e-5, qPrintable(QStringLiteral("%1 %2: %3°").arg(year).arg(i).arg(off)));
        }
    }
}

// Equinoxes and solstices as almanacs publish them, in UTC to the minute.
void TestChineseCalendar::published_instants_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("published");

    const auto utc = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
    };
    QTest::newRow("2000 March equinox") << QStringLiteral("春分") << utc(2000, 3, 20, 7, 35);
    QTest::newRow("2000 December solstice") << QStringLiteral("冬至") << utc(2000, 12, 21, 13, 37);
    QTest::newRow("2024 March equinox") << QStringLiteral("春分") << utc(2024, 3, 20, 3, 6);
    QTest::newRow("2024 June solstice") << QStringLiteral("夏至") << utc(2024, 6, 20, 20, 51);
}

void TestChineseCalendar::published_instants()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, published);

    const std::optional<SolarTermInstant> term = find_term(published.date().year(), name);
    QVERIFY(term);
    // A published minute is rounded: allow it plus half a minute of our own error.
    const qint64 off = std::abs(term->instant.secsTo(published));
    QVERIFY2(off <= 60, qPrintable(term->instant.toString(Qt::ISODate)));
}

// Every term day of the reference table is a term day here, with the same name, and
// no other day of 1990–2035 is.
void TestChineseCalendar::matches_reference_table()
{
    QFile file(QStringLiteral(VORN_TEST_DATA_DIR "/solar_terms_1990_2035.tsv"));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));

    std::set<qint64> table_days;
    QStringList mismatches;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        QCOMPARE(fields.size(), 2);
        const QDate date = QDate::fromString(fields[0], Qt::ISODate);
        QVERIFY2(date.isValid(), qPrintable(line));
        table_days.insert(date.toJulianDay());
        const std::optional<QString> got = solar_term_on(date);
        if (got != fields[1])
            mismatches << QStringLiteral("%1: table %2, computed %3").arg(fields[0], fields[1], text_of(got));
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
    QCOMPARE(table_days.size(), size_t(24 * (kLastTableYear - kFirstTableYear + 1)));

    QStringList extra;
    const QDate last(kLastTableYear, 12, 31);
    for (QDate d(kFirstTableYear, 1, 1); d <= last; d = d.addDays(1)) {
        const std::optional<QString> got = solar_term_on(d);
        if (got && !table_days.count(d.toJulianDay()))
            extra << QStringLiteral("%1 %2").arg(d.toString(Qt::ISODate), *got);
    }
    QVERIFY2(extra.isEmpty(), qPrintable(extra.join(u'\n')));
}

// Terms within an hour of midnight Beijing time, where dating the instant in the wrong
// zone puts the term a day off. `beijing` is the reference library's time of the term;
// `wrong_zone` is a zone whose wall-clock date differs from the right one: UTC for terms
// just after midnight, Tokyo for terms just before it, and the Shanghai wall clock in
// the summer-time years, which the calendar does not use.
void TestChineseCalendar::near_midnight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("beijing");
    QTest::addColumn<QString>("wrong_zone");

    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(8 * 3600));
    };
    const QString utc = QStringLiteral("UTC");
    const QString tokyo = QStringLiteral("Asia/Tokyo");
    const QString shanghai = QStringLiteral("Asia/Shanghai");
    QTest::newRow("2008 小满 00:00") << QStringLiteral("小满") << at(2008, 5, 21, 0, 0, 53) << utc;
    QTest::newRow("2014 惊蛰 00:02") << QStringLiteral("惊蛰") << at(2014, 3, 6, 0, 2, 15) << utc;
    QTest::newRow("2016 小暑 00:03") << QStringLiteral("小暑") << at(2016, 7, 7, 0, 3, 20) << utc;
    QTest::newRow("2017 冬至 00:27") << QStringLiteral("冬至") << at(2017, 12, 22, 0, 27, 57) << utc;
    QTest::newRow("2031 立秋 00:42") << QStringLiteral("立秋") << at(2031, 8, 8, 0, 42, 56) << utc;
    QTest::newRow("2021 冬至 23:59") << QStringLiteral("冬至") << at(2021, 12, 21, 23, 59, 19) << tokyo;
    QTest::newRow("2013 大暑 23:55") << QStringLiteral("大暑") << at(2013, 7, 22, 23, 55, 58) << tokyo;
    QTest::newRow("2019 夏至 23:54") << QStringLiteral("夏至") << at(2019, 6, 21, 23, 54, 17) << tokyo;
    QTest::newRow("2035 立秋 23:54") << QStringLiteral("立秋") << at(2035, 8, 7, 23, 54, 20) << tokyo;
    QTest::newRow("1990 夏至 summer time") << QStringLiteral("夏至") << at(1990, 6, 21, 23, 32, 46) << shanghai;
    QTest::newRow("1991 处暑 summer time") << QStringLiteral("处暑") << at(1991, 8, 23, 23, 12, 50) << shanghai;
}

void TestChineseCalendar::near_midnight()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, beijing);
    QFETCH(QString, wrong_zone);

    const QDate date = beijing.date();
    QCOMPARE(text_of(solar_term_on(date)), name);
    QCOMPARE(text_of(solar_term_on(date.addDays(-1))), QStringLiteral("(none)"));
    QCOMPARE(text_of(solar_term_on(date.addDays(1))), QStringLiteral("(none)"));

    const std::optional<SolarTermInstant> term = find_term(date.year(), name);
    QVERIFY(term);
    QCOMPARE(term->china_date, date);
    const qint64 off = std::abs(term->instant.secsTo(beijing));
    QVERIFY2(off <= 60, qPrintable(term->instant.toString(Qt::ISODate)));
    // The row is a real trap: the instant's date in the wrong zone is another day.
    const QTimeZone zone(wrong_zone.toLatin1());
    QVERIFY(zone.isValid());
    QVERIFY(term->instant.toTimeZone(zone).date() != date);
}

void TestChineseCalendar::outside_supported_years()
{
    QVERIFY(solar_term_instants(kSolarTermFirstYear - 1).isEmpty());
    QVERIFY(solar_term_instants(kSolarTermLastYear + 1).isEmpty());
    QCOMPARE(solar_term_instants(kSolarTermFirstYear).size(), kSolarTermCount);
    QCOMPARE(solar_term_instants(kSolarTermLastYear).size(), kSolarTermCount);
    QVERIFY(!solar_term_on(QDate(kSolarTermFirstYear - 1, 3, 21)));
    QVERIFY(!solar_term_on(QDate()));
}

QTEST_GUILESS_MAIN(TestChineseCalendar)
#include "tst_chinese_calendar.moc"
