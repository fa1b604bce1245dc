/*
 * Checks that icon and style sheet paths follow the theme, that the bundled pictures match the
 * icon members, and that word lookups give the expected entries. Resources are registered once
 * before the tests, since the icon paths point into the ":/tamk" bundle. Tests that depend on the
 * applied theme first install a configuration through SharedScope and then switch themes with
 * setTheme. The style sheet tests look under the TestEnv base path, where one of them writes its
 * own small sheets to read back.
 */
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "core/config.h"
#include "style/icon.h"
#include "core/resources.h"
#include "core/vocabulary.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "support/test_env.h"

using fluent::Theme;

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the first test function, so each later lookup finds the bundle
    // in place.
    void initTestCase()
    {
        register_resources();
        register_resources(); // once per process, however often it is asked
    }

    void icon_paths_data()
    {
        // Both enums travel through the table as int and are cast back in icon_paths(), which
        // spares registering them with the meta-type system.
        QTest::addColumn<int>("member");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("path");
        // The file stem need not match the member's name: FOREIGN maps to "For" and ETF to "etf".
        // The light theme takes the black picture, the dark theme the white one.
        QTest::newRow("study light") << int(Icon::STUDY) << int(Theme::Light) << ":/tamk/icons/Study_black.svg";
        QTest::newRow("foreign dark") << int(Icon::FOREIGN) << int(Theme::Dark) << ":/tamk/icons/For_white.svg";
        QTest::newRow("etf lower case") << int(Icon::ETF) << int(Theme::Light) << ":/tamk/icons/etf_black.svg";
        QTest::newRow("drawing tool") << int(Icon::priceLine) << int(Theme::Dark) << ":/tamk/icons/priceLine_white.svg";
    }

    void icon_paths()
    {
        QFETCH(int, member);
        QFETCH(int, theme);
        QFETCH(QString, path);
        QCOMPARE(Icon(Icon::Member(member)).path(Theme(theme)), path);
    }

    void bundle_resolves_exact_names()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/tamk/icons/Study_black.svg")));
        QVERIFY(QFile::exists(QStringLiteral(":/tamk/icons/Study_white.svg")));
        QVERIFY(QFile::exists(QStringLiteral(":/tamk/icons/Stopwatch_black.svg")));
        QVERIFY(!QFile::exists(QStringLiteral(":/tamk/icons/StopWatch_black.svg"))); // names are case-sensitive
        QVERIFY(!QFile::exists(QStringLiteral(":/tamk/icons/Grid_black.svg")));
        QVERIFY(QFile::exists(QStringLiteral(":/tamk/images/background.jpg")));
        QVERIFY(!QImage(QStringLiteral(":/tamk/images/background.jpg")).isNull());
    }

    void every_icon_has_both_variants_or_none()
    {
        // An icon with just one of its two pictures would vanish on a theme switch, so a lone
        // variant fails here with the member's value as the message.
        int with_files = 0;
        for (Icon::Member m : Icon::members()) {
            const bool black = QFile::exists(Icon(m).path(Theme::Light));
            const bool white = QFile::exists(Icon(m).path(Theme::Dark));
            QVERIFY2(black == white, qPrintable(Icon(m).value()));
            with_files += black ? 1 : 0;
        }
        // Adding a member without pictures, or pictures for a member that had none, changes this
        // difference, and the number must change with it.
        QCOMPARE(Icon::members().size() - with_files, 21); // the members the bundle has no picture for
    }

    void icon_without_file_draws_nothing()
    {
        SharedScope shared; // icon() draws in the applied theme
        shared.install(std::make_unique<fluent::QConfig>());
        QImage image(32, 32, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Clearing it to transparent lets any non-zero alpha
        // below count as proof of drawing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // GRID has no file, so it goes first: the same painter must still be usable for STUDY
        // afterwards.
        Icon(Icon::GRID).render(&painter, QRectF(0, 0, 32, 32), Theme::Light);
        QVERIFY(Icon(Icon::GRID).icon().isNull());
        Icon(Icon::STUDY).render(&painter, QRectF(0, 0, 32, 32), Theme::Light);
        // The painter is ended before the pixels are read, so that drawing on the image is
        // complete.
        painter.end();
        bool drawn = false;
        for (int y = 0; y < 32 && !drawn; ++y)
            for (int x = 0; x < 32 && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        QVERIFY(drawn); // STUDY drew, GRID did not fail
    }

    void theme_switch_changes_icons_and_sheets()
    {
        testsupport::TestEnv env;
        Config config;
        config.load(CONFIG_PATH());
        // Locals are destroyed in reverse order, so the scope ends before the config it was given,
        // and the environment goes last.
        SharedScope shared;
        shared.install(config);
        fluent::setTheme(Theme::Light);
        QCOMPARE(Icon(Icon::STUDY).path(), QStringLiteral(":/tamk/icons/Study_black.svg"));
        QCOMPARE(StyleSheet(StyleSheet::SETTING_INTERFACE).path(),
                 env.base_path() + QStringLiteral("/assets/qss/light/setting_interface.qss"));
        fluent::setTheme(Theme::Dark);
        QCOMPARE(Icon(Icon::STUDY).path(), QStringLiteral(":/tamk/icons/Study_white.svg"));
        QCOMPARE(StyleSheet(StyleSheet::SETTING_INTERFACE).path(),
                 env.base_path() + QStringLiteral("/assets/qss/dark/setting_interface.qss"));
        fluent::setTheme(Theme::Auto); // follows the system: a real folder, never "auto"
        const QString path = StyleSheet(StyleSheet::VIEW_WINDOW).path();
        QVERIFY(path.contains(QStringLiteral("/qss/light/")) || path.contains(QStringLiteral("/qss/dark/")));
    }

    void style_sheet_applies_and_follows_theme()
    {
        testsupport::TestEnv env;
        // Each sheet carries its theme's name in the selector, "QLabel#light" or "QLabel#dark", so
        // the widget's text shows which file was read.
        for (const char *theme : {"light", "dark"}) {
            const QString dir = env.base_path() + QStringLiteral("/assets/qss/") + QLatin1String(theme);
            QDir().mkpath(dir);
            QFile f(dir + QStringLiteral("/setting_interface.qss"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The placeholder stands for the theme colour and must come out replaced, as #fe7241
            // until the colour is changed below.
            f.write(QByteArray("QLabel#") + theme + " { color: --ThemeColorPrimary; }");
        }
        Config config;
        config.load(CONFIG_PATH());
        SharedScope shared;
        shared.install(config);
        fluent::setTheme(Theme::Light);
        QWidget widget;
        // Applied just once. The checks after setTheme and setThemeColor pass only if the widget's
        // sheet is refreshed without another call.
        StyleSheet(StyleSheet::SETTING_INTERFACE).apply(&widget);
        QCOMPARE(widget.styleSheet(), QStringLiteral("QLabel#light { color: #fe7241; }"));
        fluent::setTheme(Theme::Dark);
        QCOMPARE(widget.styleSheet(), QStringLiteral("QLabel#dark { color: #fe7241; }"));
        fluent::setThemeColor(QColor(QStringLiteral("#123456")));
        QCOMPARE(widget.styleSheet(), QStringLiteral("QLabel#dark { color: #123456; }"));

        QWidget other; // a sheet file that is not there reads as empty
        // The widget starts with a sheet of its own, so an empty result proves that apply()
        // replaced it and did not merely leave it alone.
        other.setStyleSheet(QStringLiteral("QWidget { color: red; }"));
        StyleSheet(StyleSheet::TEACH_WINDOW).apply(&other);
        QCOMPARE(other.styleSheet(), QString());
    }

    void vocabulary_lookups()
    {
        // A hit is compared as a filled optional and a miss as nullopt, so an unknown key stays
        // distinct from an entry with empty text.
        QCOMPARE(PRION_NAME().value(QStringLiteral("J1")), std::optional<QString>(QStringLiteral("季线")));
        QCOMPARE(PRION_NAME().value(QStringLiteral("M2")), std::nullopt);
        QCOMPARE(NAME_MAP().value(QStringLiteral("Turbo Stocks")), std::optional<QString>(QStringLiteral("股指")));
        QCOMPARE(METHOD_NAME().value(QStringLiteral("tamkXiang")), std::optional<QString>(QStringLiteral("箱体测量法")));
        QCOMPARE(METHOD_NAME().value(QStringLiteral("fibonacciLine")), std::nullopt);
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
