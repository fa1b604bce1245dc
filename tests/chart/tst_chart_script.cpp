// The host side of the chart page without a web view: the older-history window, the one
// encoder of values written into page script, and the assembled page document.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "chart/chart_defs.h"
#include "chart/page_call.h"
#include "chart/style_control.h"

using chart::PageCall;

namespace {

// "yyyy-MM-dd HH:mm" local time in seconds.
double local_seconds(const char *text)
{
    return double(QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).toSecsSinceEpoch());
}

// The arguments of a call "f(a, b);" read back as JSON.
QJsonArray call_args(const QString &call)
{
    // The slice skips everything up to the first "(" and leaves off the closing ");". For "f(2);"
    // the size is 5 and open is 1, so one character, "2", is kept.
    const qsizetype open = call.indexOf(QLatin1Char('('));
    const QString inner = call.mid(open + 1, call.size() - open - 3);
    // Square brackets turn the argument list into one JSON array. Arguments that are not valid
    // JSON parse to an empty array, so the caller's comparison fails.
    return QJsonDocument::fromJson(QByteArray("[") + inner.toUtf8() + "]").array();
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot it is named after, which then runs once per row. The two names must stay in step.
class TestChartScript : public QObject
{
    Q_OBJECT

private slots:
    void adjust_from_to_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("expected");
        // Window end 2024-01-10 00:00 local time.
        QTest::newRow("D1: 200 days") << "D1" << "2023-06-24 00:00";
        // Each row steps back 200 bars of its period: 200 weeks is 1400 days.
        QTest::newRow("W1: 200 weeks") << "W1" << "2020-03-11 00:00";
        // A month counts as a flat 30 days, so 200 of them give 6000 days.
        QTest::newRow("N1: 6000 days") << "N1" << "2007-08-07 00:00";
        // A year counts as 365 days. Ignoring the 49 leap days in between makes the result
        // 1824-02-28 rather than 1824-01-10.
        QTest::newRow("Y1: 73000 days") << "Y1" << "1824-02-28 00:00";
        // The number in the code multiplies the unit: 4 hours x 200 is 800 hours, or 33 days and 8
        // hours.
        QTest::newRow("H4: 800 hours") << "H4" << "2023-12-07 16:00";
        QTest::newRow("H1: 200 hours") << "H1" << "2024-01-01 16:00";
        QTest::newRow("M5: 1000 minutes") << "M5" << "2024-01-09 07:20";
        QTest::newRow("M1: 200 minutes") << "M1" << "2024-01-09 20:40";
        QTest::newRow("M30: 6000 minutes") << "M30" << "2024-01-05 20:00";
    }

    void adjust_from_to()
    {
        QFETCH(QString, period);
        QFETCH(QString, expected);
        // The leading :: is required, because this slot has the same name as the function under
        // test and would hide it.
        const std::optional<qint64> from = ::adjust_from_to(local_seconds("2024-01-10 00:00"), period);
        QVERIFY(from.has_value());
        QCOMPARE(QDateTime::fromSecsSinceEpoch(*from).toString(QStringLiteral("yyyy-MM-dd HH:mm")), expected);
    }

    // A result at or before zero is a valid time: 6000 days before 1985 falls in 1968. Failure is
    // told apart by an empty optional, not by a sign or a zero.
    void adjust_from_to_edges()
    {
        // A fraction of the window end is dropped toward zero.
        QCOMPARE(::adjust_from_to(local_seconds("2024-01-10 00:00") + 0.75, QStringLiteral("M1")),
                 qint64(local_seconds("2024-01-09 20:40")));
        // Month windows reach the epoch, and before it, in time.
        QVERIFY(*::adjust_from_to(local_seconds("1985-01-01 00:00"), QStringLiteral("N1")) <= 0);
        // Codes whose number cannot be read, and times that cannot be dated.
        for (const char *bad : {"Mx", "H", "", "X1.5"})
            QVERIFY2(!::adjust_from_to(local_seconds("2024-01-10 00:00"), QString::fromLatin1(bad)), bad);
        QVERIFY(!::adjust_from_to(std::nan(""), QStringLiteral("D1")));
        // This value is finite but far beyond the range of qint64, so it has to be rejected before
        // any conversion to an integer.
        QVERIFY(!::adjust_from_to(1e300, QStringLiteral("D1")));
    }

    void page_call_writes_json_literals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslash") << QStringLiteral("A'B\"C\\D");
        QTest::newRow("a closing script tag") << QStringLiteral("</script><script>alert(1)</script>");
        // U+2028 and U+2029 are legal inside JSON strings, but older JavaScript treats them as
        // line ends that break a string literal.
        QTest::newRow("line breaks and separators") << QStringLiteral("a\nb\r\u2028c\u2029d");
        QTest::newRow("an attempt to end the call") << QStringLiteral("\"); alert(1); (\"");
        QTest::newRow("Chinese text") << QStringLiteral("浦发银行");
    }

    void page_call_writes_json_literals()
    {
        QFETCH(QString, text);
        // Text, integer, fraction and boolean are chained in one call to cover their separators as
        // well as each type's form.
        const QString call = PageCall("f").arg(text).arg(2).arg(1.5).arg(true).text();
        QVERIFY(call.startsWith(QLatin1String("f(")));
        QVERIFY(call.endsWith(QLatin1String(");")));
        // One line of ASCII: nothing in the text can break out of its string literal.
        for (const QChar c : call)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(call));
        // Reading the call back shows that escaping lost or changed nothing.
        QCOMPARE(call_args(call), (QJsonArray{text, 2, 1.5, true}));
    }

    void page_call_writes_bars_and_ticks()
    {
        // The last field, volume, is a null QString and is expected as an empty string, not as
        // JSON null.
        const KlineBars bars{{QStringLiteral("2024-01-10 00:00:00"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("0.5"), QStringLiteral("1.5"), QString()}};
        const QJsonArray written = call_args(PageCall("g").arg(bars).text()).at(0).toArray();
        QCOMPARE(written, (QJsonArray{QJsonObject{{QStringLiteral("datetime"), QStringLiteral("2024-01-10 00:00:00")},
                                                  {QStringLiteral("open"), QStringLiteral("1")},
                                                  {QStringLiteral("high"), QStringLiteral("2")},
                                                  {QStringLiteral("low"), QStringLiteral("0.5")},
                                                  {QStringLiteral("close"), QStringLiteral("1.5")},
                                                  {QStringLiteral("volume"), QString()}}}));

        // The undefined bid must come out as null, since JSON has no undefined. The apostrophe in
        // the symbol needs no escape between double quotes.
        const TickQuote tick{QJsonValue(3.5), QJsonValue(QJsonValue::Undefined), QJsonValue(QStringLiteral("x")),
                             QJsonValue(QStringLiteral("rb'2405")), QStringLiteral("1700000000"), 0};
        const QString call = PageCall("h").arg(tick).text();
        // The exact text is compared here, so key order and the spaces after colons and commas
        // matter too.
        QCOMPARE(call, QStringLiteral("h({\"ask\": 3.5, \"bid\": null, \"last\": \"x\", \"symbol\": \"rb'2405\", "
                                      "\"timestamp\": \"1700000000\", \"volume\": 0});"));
    }

    void page_call_writes_bar_rows()
    {
        const KlineBars bars{{QStringLiteral("2024-01-10 00:00:00"), QStringLiteral("1"), QStringLiteral("2\"x"),
                              QStringLiteral("0.5"), QStringLiteral("1.5"), QString()},
                             {QStringLiteral("2024-01-11 00:00:00"), QStringLiteral("价"), {}, {}, {}, QStringLiteral("3")}};
        // The rows are the second argument, after the 7, hence index 1.
        const QJsonArray written = call_args(PageCall("g").arg(7).bar_rows(bars).text()).at(1).toArray();
        // Rows carry no keys, so position alone gives the meaning: datetime, open, high, low,
        // close, volume. Unset fields still hold their place as empty strings.
        QCOMPARE(written, (QJsonArray{QJsonArray{"2024-01-10 00:00:00", "1", "2\"x", "0.5", "1.5", ""},
                                      QJsonArray{"2024-01-11 00:00:00", QStringLiteral("价"), "", "", "", "3"}}));
        // An empty list still writes an argument, an empty array, rather than leaving the call
        // without one.
        QCOMPARE(PageCall("g").bar_rows({}).text(), QStringLiteral("g([]);"));
    }

    void page_document_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << false << QStringLiteral("chart.setStyles(\"light\");");
        QTest::newRow("dark") << true << QStringLiteral("chart.setStyles(\"dark\");");
    }

    void page_document()
    {
        QFETCH(bool, dark);
        QFETCH(QString, theme);
        QString error;
        const std::optional<QString> page = StyleControl::page_document(dark, &error);
        // A failed check returns from the slot, so page is not dereferenced below when it is
        // empty; the error text becomes the failure message.
        QVERIFY2(page.has_value(), qPrintable(error));
        for (const char *placeholder : {"{chartCss}", "{contentJs}"})
            QVERIFY2(!page->contains(QLatin1String(placeholder)), placeholder);
        // The content script begins with the theme and runs in the load handler.
        const qsizetype onload = page->indexOf(QLatin1String("window.onload"));
        QVERIFY(onload > 0);
        const QString handler = page->mid(onload);
        // This check must accompany the next one: a missing theme gives -1, which would pass as
        // being before the locale call.
        QVERIFY(handler.indexOf(theme) > 0);
        QVERIFY(handler.indexOf(theme) < handler.indexOf(QLatin1String("chart.setLocale(\"zh-CN\");")));
        // The page fetches nothing: no script or style comes from an address.
        QVERIFY(!page->contains(QRegularExpression(QStringLiteral("<(script|link)[^>]+(src|href)"))));
        QVERIFY(page->contains(QStringLiteral("数据加载中")));
    }

    void page_script_holds_library_page_tools_and_channel()
    {
        QString error;
        const std::optional<QString> script = StyleControl::page_script(&error);
        QVERIFY2(script.has_value(), qPrintable(error));
        // In order: the library, the page's functions, the drawing tools that register
        // themselves with the library, and the web-channel client.
        qsizetype at = -1;
        // Each search starts just past the previous match, so a part found only earlier in the
        // script does not count. Starting from -1 lets the first part sit at index 0.
        for (const char *part : {"klinecharts", "function realToKline", "function applyHistory", "name:\"xabcd\"",
                                 "QWebChannel = function"}) {
            const qsizetype next = script->indexOf(QLatin1String(part), at + 1);
            // A missing part gives -1, which is never greater than at, so one comparison covers
            // both absence and wrong order.
            QVERIFY2(next > at, part);
            at = next;
        }
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestChartScript)
#include "tst_chart_script.moc"
