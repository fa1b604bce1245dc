// The chart tool bar's tables: menus and period buttons in their display order, a chosen
// label mapped to its id and back, and nothing for a text a table does not hold.

#include <QTest>

#include "chart/chart_vocabulary.h"
#include "core/format_helpers.h"

namespace {

// Data rows hold a table's name as text, and this turns it back into the table. It hands out a
// reference to the table itself, not a copy.
const Vocabulary &table_named(const QString &name)
{
    // Built once, on the first call, and holding only addresses: each table function has to return
    // a reference to an object that lives on after the call, or the pointers would dangle.
    static const QList<std::pair<QString, const Vocabulary *>> tables{
        {QStringLiteral("CHART_TYPE"), &CHART_TYPE()},   {QStringLiteral("VORN_TYPE"), &VORN_TYPE()},
        {QStringLiteral("RUXI_TYPE"), &RUXI_TYPE()},     {QStringLiteral("LINE_TYPE"), &LINE_TYPE()},
        {QStringLiteral("CHANNEL_TYPE"), &CHANNEL_TYPE()}, {QStringLiteral("SHAPE_TYPE"), &SHAPE_TYPE()},
        {QStringLiteral("FIBO_TYPE"), &FIBO_TYPE()},     {QStringLiteral("WAVE_TYPE"), &WAVE_TYPE()},
        {QStringLiteral("DEL_TYPE"), &DEL_TYPE()},       {QStringLiteral("BASE_PRION"), &BASE_PRION()},
    };
    for (const auto &[n, t] : tables)
        if (n == name)
            return *t;
    // qFatal ends the process, so a misspelt table name in a data row stops the whole run, and no
    // return is needed after it.
    qFatal("no table %s", qPrintable(name));
}

QStringList split(const char *words)
{
    // Splitting keeps empty parts, so two spaces in a row would add an empty entry, and a label or
    // id with a space inside cannot be written this way. The words are decoded as UTF-8 because
    // labels are Chinese.
    return QString::fromUtf8(words).split(QLatin1Char(' '));
}

} // namespace

class TstChartVocabulary final : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void round_trip_data();
    void round_trip();
    void unknown_text_data();
    void unknown_text();
};

void TstChartVocabulary::order_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("ids");

    // Labels and ids pair by position: in CHART_TYPE the third label, 折线图, belongs to the third
    // id, ohlc. The table's name doubles as the row's name.
    auto row = [](const char *name, const char *labels, const char *ids) {
        QTest::newRow(name) << QString::fromLatin1(name) << split(labels) << split(ids);
    };
    row("CHART_TYPE", "K线图 分时图 折线图", "candle_solid area ohlc");
    row("VORN_TYPE", "单K线 影线 箱体", "tamkDan tamkYing tamkXiang");
    row("RUXI_TYPE", "数列 节气 时间之窗", "iSHI iNong shijian");
    // The first id string ends in a space because the two literals are joined as they stand;
    // without it verticalStraightLine and verticalRayLine would run together and ten labels would
    // face nine ids.
    row("LINE_TYPE", "水平直线 水平射线 水平线段 垂直直线 垂直射线 垂直线段 直线 射线 线段 价格线",
        "horizontalStraightLine horizontalRayLine horizontalSegment verticalStraightLine "
        "verticalRayLine verticalSegment straightLine rayLine segment priceLine");
    row("CHANNEL_TYPE", "价格通道线 平行通道线", "priceChannelLine parallelStraightLine");
    row("SHAPE_TYPE", "圆形 矩形 平行四边形 三角形", "circle rect parallelogram triangle");
    row("FIBO_TYPE", "斐波那契回调直线 斐波那契回调线段 斐波那契圆环 斐波那契趋势扩展 江恩箱",
        "fibonacciLine fibonacciSegment fibonacciCircle fibonacciExtension gannBox");
    row("WAVE_TYPE", "XABCD形态 ABCD形态 三浪 五浪 八浪 任意浪",
        "xabcd abcd threeWaves fiveWaves eightWaves anyWaves");
    row("DEL_TYPE", "删除全部 删除本周期", "all prion");
    row("BASE_PRION", "1分 5分 15分 30分 1时 4时 日K 周K 月K", "M1 M5 M15 M30 H1 H4 D1 W1 N1");
}

// Walking a table gives the menu (or the period buttons) in display order.
void TstChartVocabulary::order()
{
    QFETCH(QString, table);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, ids);

    // Comparing whole lists also catches a missing, extra or swapped entry, which looking up
    // single labels would not.
    QStringList seen_labels;
    QStringList seen_ids;
    for (const Vocabulary::Entry &e : table_named(table)) {
        seen_labels << e.first;
        seen_ids << e.second;
    }
    QCOMPARE(seen_labels, labels);
    QCOMPARE(seen_ids, ids);
}

void TstChartVocabulary::round_trip_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("id");

    QTest::newRow("month is N1") << "BASE_PRION" << QStringLiteral("月K") << "N1";
    QTest::newRow("one minute is M1") << "BASE_PRION" << QStringLiteral("1分") << "M1";
    QTest::newRow("line chart is the OHLC type") << "CHART_TYPE" << QStringLiteral("折线图") << "ohlc";
    QTest::newRow("time window") << "RUXI_TYPE" << QStringLiteral("时间之窗") << "shijian";
    QTest::newRow("delete this period") << "DEL_TYPE" << QStringLiteral("删除本周期") << "prion";
    QTest::newRow("last of the line menu") << "LINE_TYPE" << QStringLiteral("价格线") << "priceLine";
}

// The tool bar maps a chosen label to its id, and an id back to its label.
void TstChartVocabulary::round_trip()
{
    QFETCH(QString, table);
    QFETCH(QString, label);
    QFETCH(QString, id);

    const Vocabulary &t = table_named(table);
    QCOMPARE(t.value(label), std::optional<QString>(id));
    QCOMPARE(get_key(t, id), std::optional<QString>(label));
}

void TstChartVocabulary::unknown_text_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("as_label");
    QTest::addColumn<QString>("text");

    // Codes and labels must not be confused: a code is no label and a label no code.
    QTest::newRow("code as label") << "BASE_PRION" << true << "M1";
    QTest::newRow("label as code") << "BASE_PRION" << false << QStringLiteral("月K");
    // One hour is in the table as H1, so its minute spelling finds nothing.
    QTest::newRow("period not offered") << "BASE_PRION" << false << "M60";
    // fibonacciLine is an id of FIBO_TYPE; a lookup must stay inside the one table it was asked
    // about.
    QTest::newRow("other menu's id") << "SHAPE_TYPE" << false << "fibonacciLine";
    QTest::newRow("time-window group is no tool") << "RUXI_TYPE" << true << QStringLiteral("上半月");
    QTest::newRow("empty label") << "DEL_TYPE" << true << "";
    QTest::newRow("empty id") << "DEL_TYPE" << false << "";
}

// A text the table lacks gives no value, never an empty id or label.
void TstChartVocabulary::unknown_text()
{
    QFETCH(QString, table);
    QFETCH(bool, as_label);
    QFETCH(QString, text);

    const Vocabulary &t = table_named(table);
    // std::nullopt differs from an optional holding an empty string, so a lookup that answered
    // with an empty text would fail here. as_label picks the direction: true looks for an id,
    // false for a label.
    QCOMPARE(as_label ? t.value(text) : get_key(t, text), std::nullopt);
}

QTEST_GUILESS_MAIN(TstChartVocabulary)
#include "tst_chart_vocabulary.moc"
