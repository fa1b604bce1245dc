// The Fluent progress bar: a bar in the theme colour as long as the value's share, over a
// hairline track, in both themes.
#include <QTest>

#include "fluent/progress_bar.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"

using namespace fluent;

class TestProgressBar final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shared.install(std::make_unique<QConfig>()); }
    void bar_follows_value_data();
    void bar_follows_value();

private:
    SharedScope m_shared;
};

void TestProgressBar::bar_follows_value_data()
{
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<int>("value");
    QTest::newRow("light, empty") << Theme::Light << 0;
    QTest::newRow("light, 30") << Theme::Light << 30;
    QTest::newRow("dark, 60") << Theme::Dark << 60;
    QTest::newRow("dark, full") << Theme::Dark << 100;
}

void TestProgressBar::bar_follows_value()
{
    QFETCH(Theme, theme);
    QFETCH(int, value);
    setTheme(theme);
    setThemeColor(QColor(0xfe, 0x72, 0x41));
    ProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(value);
    bar.resize(200, bar.sizeHint().height());
    QCOMPARE(bar.height(), 4);
    const QImage image = bar.grab().toImage();
    const int end = 200 * value / 100;
    // Inside the bar (away from its rounded ends): the theme colour; beyond it: the track.
    for (int x = 4; x < 196; x += 8) {
        const bool inside = x < end - 3;
        const bool outside = x > end + 3;
        if (inside)
            QCOMPARE(image.pixelColor(x, 2).rgb(), themeColor().rgb());
        else if (outside)
            QVERIFY(image.pixelColor(x, 2).rgb() != themeColor().rgb());
    }
}

QTEST_MAIN(TestProgressBar)
#include "tst_progress_bar.moc"
