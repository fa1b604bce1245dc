// The case detail grid: captions, value rows, the role rows and what missing or odd values show.

#include <QtTest>
#include <QLayout>

#include "fluent/label.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "teaching/symbol_detail.h"

namespace {

// Checks the texts and visibility of the sixteen labels in a SymbolDetail grid. One full case row
// serves as the base: tests copy it, replace or remove single keys, hand it to set_data and read
// the labels back by number. Settings are installed once before the first test, since the widgets
// follow them, while each test builds its own grid, so no label state passes between tests. In the
// rows checked, odd labels hold captions and even ones values, and userRole decides whether labels
// 11 to 14, author and score, are hidden.
CaseRow sample_case()
{
    // 812.0 is a double and must keep its decimal in label 6, the empty score must leave label 14
    // blank, and no expected text uses title.
    return {
        {QStringLiteral("id"), 41},
        {QStringLiteral("symbol"), QStringLiteral("IF2406")},
        {QStringLiteral("prion"), QStringLiteral("D1")},
        {QStringLiteral("name"), QStringLiteral("沪深主连")},
        {QStringLiteral("market"), QStringLiteral("future")},
        {QStringLiteral("method"), QStringLiteral("箱体测量法")},
        {QStringLiteral("imageUrl"), QStringLiteral("/profile/upload/a.png")},
        {QStringLiteral("content"), QStringLiteral("<b>看涨</b>")},
        {QStringLiteral("pointATime"), QStringLiteral("2024-05-06 00:00:00")},
        {QStringLiteral("pointAValue"), 812.0},
        {QStringLiteral("pointBTime"), QStringLiteral("2024-05-08 00:00:00")},
        {QStringLiteral("pointBValue"), 3650.35},
        {QStringLiteral("startTime"), QStringLiteral("2024-01-02 00:00")},
        {QStringLiteral("endTime"), QStringLiteral("2024-06-01 00:00")},
        {QStringLiteral("score"), QString()},
        {QStringLiteral("username"), QStringLiteral("演示用户")},
        {QStringLiteral("userRole"), QStringLiteral("普通角色")},
        {QStringLiteral("title"), QStringLiteral("ignored")},
    };
}

} // namespace

class TestSymbolDetail : public QObject
{
    Q_OBJECT

private:
    // Labels count from 1, so n must lie in 1 to 16; the returned pointer is used directly.
    static QString text(const SymbolDetail &grid, int n) { return grid.label(n)->text(); }
    SharedScope m_shared; // the settings the widgets follow

private slots:
    // QtTest calls this once ahead of the other slots; m_shared is a member, so the settings
    // outlast the grids, which are locals.
    void initTestCase() { m_shared.install(std::make_unique<fluent::QConfig>()); }
    void new_grid_is_sixteen_empty_plain_labels()
    {
        SymbolDetail grid;
        QCOMPARE(grid.labels().size(), 16);
        for (int n = 1; n <= 16; ++n) {
            QVERIFY(grid.label(n)->text().isEmpty());
            // The grid is not shown here, so isVisible() would be false; isHidden() on a child
            // tells only whether it was hidden explicitly.
            QVERIFY(!grid.label(n)->isHidden());
            // With QLabel's default automatic format, text that looks like markup would be
            // rendered instead of shown literally.
            QCOMPARE(grid.label(n)->textFormat(), Qt::PlainText);
            QCOMPARE(grid.label(n)->alignment(), Qt::Alignment(Qt::AlignLeft));
        }
        QCOMPARE(grid.label(1)->size(), QSize(80, 30));
        QCOMPARE(grid.layout()->contentsMargins(), QMargins(0, 12, 0, 12));
    }

    void student_case_fills_every_row()
    {
        SymbolDetail grid;
        grid.set_data(sample_case());
        QCOMPARE(text(grid, 1), QStringLiteral("品种："));
        // Three keys make this line: name, symbol, and prion turned into its period name, D1 to
        // 日K线.
        QCOMPARE(text(grid, 2), QStringLiteral("沪深主连 | 代码：IF2406 | 周期：日K线"));
        QCOMPARE(text(grid, 3), QStringLiteral("测量方法："));
        QCOMPARE(text(grid, 4), QStringLiteral("箱体测量法"));
        QCOMPARE(text(grid, 6), QStringLiteral("时间：2024-05-06 00:00:00 | 值：812.0"));
        QCOMPARE(text(grid, 8), QStringLiteral("时间：2024-05-08 00:00:00 | 值：3650.35"));
        QCOMPARE(text(grid, 9), QStringLiteral("起始时间："));
        QCOMPARE(text(grid, 10), QStringLiteral("2024-01-02 00:00 至 2024-06-01 00:00"));
        QCOMPARE(text(grid, 11), QStringLiteral("作者："));
        QCOMPARE(text(grid, 12), QStringLiteral("演示用户"));
        QCOMPARE(text(grid, 13), QStringLiteral("分数："));
        QCOMPARE(text(grid, 14), QString());
        QCOMPARE(text(grid, 15), QStringLiteral("评论："));
        // Another user's markup is shown as the characters typed.
        QCOMPARE(text(grid, 16), QStringLiteral("<b>看涨</b>"));
        for (int n = 11; n <= 14; ++n)
            QVERIFY(!grid.label(n)->isHidden());
    }

    // One grid takes several records in turn, so set_data must set the visibility anew and not
    // inherit it from the record before.
    void role_rows_follow_each_case()
    {
        SymbolDetail grid;
        CaseRow teacher = sample_case();
        teacher.insert(QStringLiteral("userRole"), QStringLiteral("讲师"));
        grid.set_data(sample_case());
        grid.set_data(teacher);
        for (int n = 11; n <= 14; ++n)
            QVERIFY(grid.label(n)->isHidden());
        QCOMPARE(text(grid, 12), QStringLiteral("演示用户")); // hidden, text kept

        grid.init_data(); // empties, visibility kept
        for (int n = 1; n <= 16; ++n)
            QVERIFY(text(grid, n).isEmpty());
        QVERIFY(grid.label(12)->isHidden());

        // The teacher record left the rows hidden, so a role other than the sample's must bring
        // them back.
        CaseRow other = sample_case();
        other.insert(QStringLiteral("userRole"), QStringLiteral("市级代理"));
        other.insert(QStringLiteral("username"), QStringLiteral("乙"));
        other.insert(QStringLiteral("score"), 95);
        grid.set_data(other);
        QVERIFY(!grid.label(12)->isHidden());
        QCOMPARE(text(grid, 12), QStringLiteral("乙"));
        QCOMPARE(text(grid, 14), QStringLiteral("95"));

        CaseRow no_role = sample_case();
        no_role.remove(QStringLiteral("userRole"));
        grid.set_data(no_role);
        QVERIFY(grid.label(11)->isHidden());
    }

    void odd_values_data()
    {
        // A key with a leading '-' is removed from the row, any other is set; this tells a missing
        // key from a null one.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unknown period") << "prion" << QVariant(QStringLiteral("X9")) << 2
                                        << "沪深主连 | 代码：IF2406 | 周期：None";
        QTest::newRow("null period") << "prion" << QVariant() << 2 << "沪深主连 | 代码：IF2406 | 周期：None";
        QTest::newRow("missing period") << "-prion" << QVariant() << 2 << "沪深主连 | 代码：IF2406 | 周期：None";
        QTest::newRow("null method") << "method" << QVariant() << 4 << "None";
        QTest::newRow("missing method") << "-method" << QVariant() << 4 << "None";
        // The integer 812 prints without a decimal, while the sample's double prints as 812.0.
        QTest::newRow("whole value") << "pointAValue" << QVariant(812) << 6 << "时间：2024-05-06 00:00:00 | 值：812";
        QTest::newRow("null time") << "pointBTime" << QVariant() << 8 << "时间：None | 值：3650.35";
        QTest::newRow("missing end") << "-endTime" << QVariant() << 10 << "2024-01-02 00:00 至 None";
        // Comment and author fall back to an empty text, unlike period, method and times, which
        // show None.
        QTest::newRow("null comment") << "content" << QVariant() << 16 << "";
        QTest::newRow("missing comment") << "-content" << QVariant() << 16 << "";
        QTest::newRow("number comment") << "content" << QVariant(12.5) << 16 << "12.5";
        QTest::newRow("number author") << "username" << QVariant(13800) << 12 << "13800";
        QTest::newRow("missing author") << "-username" << QVariant() << 12 << "";
        QTest::newRow("float score") << "score" << QVariant(88.0) << 14 << "88.0";
    }

    void odd_values()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, label);
        QFETCH(QString, shown);
        CaseRow row = sample_case();
        if (key.startsWith(QLatin1Char('-')))
            row.remove(key.mid(1));
        else
            row.insert(key, value);
        SymbolDetail grid;
        grid.set_data(row);
        QCOMPARE(text(grid, label), shown);
        QCOMPARE(text(grid, 15), QStringLiteral("评论：")); // the rest is still shown
    }

    void empty_record_shows_every_row()
    {
        SymbolDetail grid;
        // An empty row also lacks userRole, so label 11 is hidden while the joined lines keep
        // their fixed words around None.
        grid.set_data({});
        QCOMPARE(text(grid, 2), QStringLiteral("None | 代码：None | 周期：None"));
        QCOMPARE(text(grid, 10), QStringLiteral("None 至 None"));
        QCOMPARE(text(grid, 16), QString());
        QVERIFY(grid.label(11)->isHidden());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after the
// class.
QTEST_MAIN(TestSymbolDetail)
#include "tst_symbol_detail.moc"
