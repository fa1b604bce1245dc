// The date texts of the chart's time marks: solar-term marks moved off weekends onto the
// nearest trading day, and the time-window table's fixed dates.

#include <QTest>

#include "chart/time_marks.h"

class TstTimeMarks final : public QObject
{
    Q_OBJECT

private slots:
    void solar_terms_data();
    void solar_terms();
    void time_windows_data();
    void time_windows();
};

void TstTimeMarks::solar_terms_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("expected");

    const QString turn = QStringLiteral("转折");
    const QString none = QStringLiteral("无");

    // 清明 2020 fell on Saturday 4 April: the Friday before carries it, the day itself
    // (a weekend bar) and the Monday after do not.
    QTest::newRow("Saturday term: Friday before") << QDate(2020, 4, 3) << 0 << turn;
    QTest::newRow("Saturday term: the Saturday") << QDate(2020, 4, 4) << 0 << none;
    QTest::newRow("Saturday term: Monday after") << QDate(2020, 4, 6) << 0 << none;
    QTest::newRow("Saturday term: Thursday before") << QDate(2020, 4, 2) << 0 << none;

    // 夏至 2020 fell on Sunday 21 June: the Monday after carries it, the Friday before
    // does not.
    QTest::newRow("Sunday term: Monday after") << QDate(2020, 6, 22) << 0 << turn;
    QTest::newRow("Sunday term: the Sunday") << QDate(2020, 6, 21) << 0 << none;
    QTest::newRow("Sunday term: Friday before") << QDate(2020, 6, 19) << 0 << none;

    // 小满 2020 fell on Wednesday 20 May: only that day.
    QTest::newRow("Wednesday term") << QDate(2020, 5, 20) << 0 << turn;
    QTest::newRow("Wednesday term: in the afternoon") << QDate(2020, 5, 20) << 15 << turn;
    QTest::newRow("Wednesday term: Tuesday before") << QDate(2020, 5, 19) << 0 << none;
    QTest::newRow("Wednesday term: Thursday after") << QDate(2020, 5, 21) << 0 << none;

    // 春分 2020 fell on Friday 20 March, 小寒 2020 on Monday 6 January: each its own day.
    QTest::newRow("Friday term") << QDate(2020, 3, 20) << 0 << turn;
    QTest::newRow("Monday term") << QDate(2020, 1, 6) << 0 << turn;

    QTest::newRow("no term near") << QDate(2020, 3, 11) << 0 << none;
    QTest::newRow("invalid date") << QDate() << 0 << none;
    QTest::newRow("invalid time on a term day") << QDate(2020, 5, 20) << 24 << none;
}

void TstTimeMarks::solar_terms()
{
    QFETCH(QDate, day);
    QFETCH(int, hour);
    QFETCH(QString, expected);

    // An invalid QDate reads back as 0-0-0; 30 February stands in for a bad day number.
    const int year = day.isValid() ? day.year() : 2020;
    const int month = day.isValid() ? day.month() : 2;
    const int dom = day.isValid() ? day.day() : 30;
    QCOMPARE(todaySolarTerms(year, month, dom, hour, 0), expected);
}

void TstTimeMarks::time_windows_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("无");

    QTest::newRow("15 March: first half") << 3 << 15 << QStringLiteral("15");
    QTest::newRow("28 February: first half") << 2 << 28 << QStringLiteral("28");
    QTest::newRow("8 August: second half") << 8 << 8 << QStringLiteral("8");
    QTest::newRow("23 December: second half") << 12 << 23 << QStringLiteral("23");
    // 28 November is also a star date; the half-year groups are tested first.
    QTest::newRow("28 November: half before star") << 11 << 28 << QStringLiteral("28");
    QTest::newRow("20 March: star") << 3 << 20 << QStringLiteral("*20");
    QTest::newRow("14 June: star") << 6 << 14 << QStringLiteral("*14");
    QTest::newRow("6 August: star") << 8 << 6 << QStringLiteral("*6");
    QTest::newRow("25 January: star") << 1 << 25 << QStringLiteral("*25");
    QTest::newRow("31 October: star") << 10 << 31 << QStringLiteral("*31");
    // Each half's days count only within its own months.
    QTest::newRow("8 January") << 1 << 8 << none;
    QTest::newRow("6 July") << 7 << 6 << none;
    QTest::newRow("21 July") << 7 << 21 << none;
    QTest::newRow("23 June") << 6 << 23 << none;
    QTest::newRow("month 13") << 13 << 15 << none;
    QTest::newRow("day 0") << 3 << 0 << none;
}

void TstTimeMarks::time_windows()
{
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, expected);

    QCOMPARE(today_mark(month, day), expected);
}

QTEST_GUILESS_MAIN(TstTimeMarks)
#include "tst_time_marks.moc"
