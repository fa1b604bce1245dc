// The case image viewer: the box and position rule, the picture, the grid and the
// background. Registered twice: on the default offscreen screen and under Xvfb at
// 1920x1080, where the exact figures of a full-HD screen are checked.

#include <QtTest>
#include <QLayout>

#include <QGuiApplication>
#include <QScreen>

#include "fluent/strong_body_label.h"
#include "settings/theme.h"
#include "fluent/label.h"
#include "support/log_capture.h"
#include "teaching/image_viewer.h"
#include "teaching_fixture.h"

using namespace teachingtest;
using testsupport::PeerReply;

namespace {

// A complete case whose sole variable is the picture address, so the tests differ in the picture
// and not in the text. The viewer takes its window title from "title" and shows "method" in label
// 4 of the grid.
CaseRow viewer_row(const QString &url)
{
    return {
        {QStringLiteral("id"), 3},
        {QStringLiteral("symbol"), QStringLiteral("IF2406")},
        {QStringLiteral("name"), QStringLiteral("沪深主连")},
        {QStringLiteral("prion"), QStringLiteral("D1")},
        {QStringLiteral("method"), QStringLiteral("箱体测量法")},
        {QStringLiteral("imageUrl"), url},
        {QStringLiteral("startTime"), QStringLiteral("2024-01-02 00:00")},
        {QStringLiteral("endTime"), QStringLiteral("2024-06-01 00:00")},
        {QStringLiteral("userRole"), QStringLiteral("讲师")},
        {QStringLiteral("title"), QStringLiteral("IF2406 - 沪深主连 - 日K线   2024-01-02 00:00 至 2024-06-01 00:00")},
    };
}

// The viewer places itself by the primary screen, so expected positions are computed from the same
// size and hold on both registered screens.
QSize screen_size()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

// Guards the checks with literal pixel figures, which hold on a 1920x1080 screen and would fail on
// another size.
bool full_hd()
{
    return screen_size() == QSize(1920, 1080);
}

} // namespace

// The rule is first checked alone, with a fixed screen size passed in, then through real viewers
// that download their picture from the admin peer. A fault in the rule therefore shows in
// placement() before the window tests.
class TestImageViewer : public QObject
{
    Q_OBJECT

private slots:
    // The figures follow 70% of the picture, capped per side at 70% of the screen, centred across,
    // with a sixth of the free height above. For 1000x800 that is 700 x 560, x = (1920 - 700) / 2
    // = 610 and y = 520 / 6 = 86.67, cut to 86.
    void placement_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<double>("bw");
        QTest::addColumn<double>("bh");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("1000x800") << QSize(1000, 800) << 700.0 << 560.0 << QPoint(610, 86);
        // Both sides hit the cap: 1750 and 840 become 1344 and 756. The box thus loses the
        // picture's proportions.
        QTest::newRow("2500x1200") << QSize(2500, 1200) << 1344.0 << 756.0 << QPoint(288, 54);
        // The box keeps its fraction while the position is cut to whole pixels: (1920 - 700.7) / 2
        // = 609.65 gives 609.
        QTest::newRow("1001x801") << QSize(1001, 801) << 700.7 << 560.7 << QPoint(609, 86);
        QTest::newRow("small: never enlarged") << QSize(200, 100) << 140.0 << 70.0 << QPoint(890, 168);
        // An empty picture gives an empty box, so the position falls to half the width and a sixth
        // of the height of the screen.
        QTest::newRow("no picture") << QSize(0, 0) << 0.0 << 0.0 << QPoint(960, 180);
    }

    void placement()
    {
        QFETCH(QSize, image);
        QFETCH(double, bw);
        QFETCH(double, bh);
        QFETCH(QPoint, pos);
        const ViewerPlacement p = viewer_placement(image, QSize(1920, 1080));
        // The sides are doubles from a multiplication such as 1001 * 0.7, hence a tolerance
        // instead of an exact comparison.
        QVERIFY(qAbs(p.box_width - bw) < 1e-9);
        QVERIFY(qAbs(p.box_height - bh) < 1e-9);
        QCOMPARE(p.position, pos);
    }

    void shows_picture_above_grid_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("pixmap");
        QTest::newRow("1000x800") << QSize(1000, 800) << QSize(700, 560);
        // The picture keeps its proportions inside the 1344 x 756 box: 1344 * 1200 / 2500 =
        // 645.12, cut to 645.
        QTest::newRow("2500x1200") << QSize(2500, 1200) << QSize(1344, 645);
        QTest::newRow("1001x801") << QSize(1001, 801) << QSize(699, 560); // fitted inside 700 x 560
    }

    void shows_picture_above_grid()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, pixmap);
        TeachingEnv t;
        // The reply must be in place before the viewer is built, because the checks right after
        // construction already expect the downloaded file and the scaled picture.
        t.admin.set_reply(QStringLiteral("/profile/upload/shot.png"), PeerReply::bytes(png_of(image.width(), image.height()), 200, "image/png"));
        ImageViewer viewer(viewer_row(QStringLiteral("/profile/upload/shot.png")));
        QCOMPARE(viewer.objectName(), QStringLiteral("ImageViewer"));
        QCOMPARE(viewer.windowTitle(), viewer_row({}).value(QStringLiteral("title")).toString());
        QCOMPARE(viewer.image_path().toString(), t.images_dir() + QStringLiteral("/shot.png"));
        QCOMPARE(t.admin.last_request(QStringLiteral("/profile/upload/shot.png"))->method, QByteArray("GET"));
        const ViewerPlacement p = viewer_placement(image, screen_size());
        // The label has whole pixels, so the fractions are cut: 700.7 x 560.7 becomes 700 x 560.
        const QSize box(int(p.box_width), int(p.box_height));
        QCOMPARE(viewer.image_label()->size(), box);
        QCOMPARE(viewer.widget()->maximumWidth(), box.width());
        QCOMPARE(viewer.pos(), p.position);
        QVERIFY(viewer.image_label()->hasScaledContents());
        // The checks above take their expected values from viewer_placement() itself. Here fixed
        // numbers are compared, so a change of that rule can't pass by agreeing with itself.
        if (full_hd()) {
            QCOMPARE(viewer.image_label()->pixmap().size(), pixmap);
            if (image == QSize(1000, 800))
                QCOMPARE(viewer.pos(), QPoint(610, 86));
            if (image == QSize(2500, 1200))
                QCOMPARE(viewer.pos(), QPoint(288, 54));
            if (image == QSize(1001, 801))
                QCOMPARE(viewer.pos().x(), 609);
        }
        QCOMPARE(viewer.content()->label(4)->text(), QStringLiteral("箱体测量法"));
        const QLayout *column = viewer.widget()->layout();
        QCOMPARE(column->itemAt(0)->widget(), viewer.image_label());
        QCOMPARE(column->itemAt(1)->widget(), viewer.content());
        QCOMPARE(viewer.layout()->contentsMargins(), QMargins(10, 40, 10, 10));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // Showing the window activates the layout, which could stretch the label to the grid's
        // width. The label must still not exceed its box.
        QVERIFY(viewer.image_label()->width() <= box.width());
    }

    void no_picture_keeps_grid_readable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("logged");
        // Both rows end without a picture, but they differ in the log: the refused download adds
        // no line naming ImageViewer, the undecodable file adds one.
        QTest::newRow("refused download") << "/profile/upload/missing.png" << false;
        QTest::newRow("not a picture") << "/profile/upload/garbage.png" << true;
    }

    void no_picture_keeps_grid_readable()
    {
        QFETCH(QString, url);
        QFETCH(bool, logged);
        TeachingEnv t;
        t.admin.set_reply(QStringLiteral("/profile/upload/missing.png"), PeerReply::bytes("no", 404));
        // The PNG signature takes 8 bytes and the rubbish another 8. The explicit length of 16
        // leaves out the terminating zero.
        t.admin.set_reply(QStringLiteral("/profile/upload/garbage.png"),
                          PeerReply::bytes(QByteArray("\x89PNG\r\n\x1a\n garbage", 16), 200, "image/png"));
        testsupport::LogCapture log(QtCriticalMsg, true);
        ImageViewer viewer(viewer_row(url));
        QVERIFY(viewer.image_label()->pixmap().isNull());
        const QSize screen = screen_size();
        // The same spot as the "no picture" row of placement_data(), worked out for the current
        // screen.
        QCOMPARE(viewer.pos(), QPoint(screen.width() / 2, screen.height() / 6));
        QCOMPARE(log.lines().filter(QStringLiteral("ImageViewer")).size(), logged ? 1 : 0);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // The grid keeps its own width: its lines are readable.
        QVERIFY(viewer.content()->width() >= viewer.content()->label(4)->sizeHint().width());
        QVERIFY(viewer.content()->label(2)->width() > 100);
    }

    void background_per_theme()
    {
        TeachingEnv t;
        t.admin.set_reply(QStringLiteral("/profile/upload/x.png"), PeerReply::bytes(png_of(1000, 800), 200, "image/png"));
        for (const fluent::Theme theme : {fluent::Theme::Light, fluent::Theme::Dark}) {
            // The theme is set before the viewer is built, since the style sheet is read straight
            // after construction.
            fluent::setTheme(theme);
            ImageViewer viewer(viewer_row(QStringLiteral("/profile/upload/x.png")));
            const QString colour = theme == fluent::Theme::Dark ? QStringLiteral("#272727") : QStringLiteral("#f9f9f9");
            QCOMPARE(viewer.styleSheet(), QStringLiteral("ImageViewer{background: ") + colour + QLatin1Char('}'));
            const QImage shot = viewer.grab().toImage();
            // Four pixels in from the corner lies within the 10 pixel right and bottom margins, so
            // the sample hits the window's background and not the grid.
            QCOMPARE(shot.pixelColor(shot.width() - 4, shot.height() - 4).name(), colour);
            // Pictures are written on request: without the variable the window is not shown and no
            // file is left behind.
            if (qEnvironmentVariableIsSet("VORN_VIEWER_SCREENSHOT_DIR")) {
                viewer.show();
                QVERIFY(QTest::qWaitForWindowExposed(&viewer));
                viewer.grab().save(qEnvironmentVariable("VORN_VIEWER_SCREENSHOT_DIR") + QStringLiteral("/image_viewer_")
                                   + (theme == fluent::Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                   + QStringLiteral(".png"));
            }
        }
        // The theme belongs to the whole process, so the light one is put back for whatever runs
        // next.
        fluent::setTheme(fluent::Theme::Light);
    }
};

QTEST_MAIN(TestImageViewer)
#include "tst_image_viewer.moc"
