// The video player window: its place and colours, a real video played on the ffmpeg back
// end (also without any sound device), and every way a window plays nothing: closed
// before its start or mid-download, refused addresses, an untrusted peer, a stalled
// download. Each leaves no file behind.

#include <atomic>

#include <QAudioOutput>
#include <QFile>
#include <QScreen>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "fluent/frameless_window.h"
#include "settings/theme.h"
#include "teaching/video_widget.h"
#include "teach_page_fixture.h"

using namespace teachingtest;
using testsupport::TestEnv;
using namespace std::chrono_literals;

namespace {

QByteArray course_video()
{
    QFile file(TestEnv::course_video());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVideoPlayer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Teaching> t;
    QString address(const QString &route) const { return t->admin.base_url() + route; }

private slots:
    void init() { t = std::make_unique<Teaching>(); }
    void cleanup()
    {
        fluent::setTheme(fluent::Theme::Light);
        t.reset();
    }

    void geometry_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QRect>("place");
        QTest::newRow("1920 x 1040") << QSize(1920, 1040) << QRect(192, 52, 1536, 832);
        QTest::newRow("1366 x 728") << QSize(1366, 728) << QRect(137, 36, 1092, 582);
        QTest::newRow("1280 x 800") << QSize(1280, 800) << QRect(128, 40, 1024, 640);
        QTest::newRow("odd") << QSize(1001, 333) << QRect(100, 16, 800, 266);
    }
    void geometry()
    {
        QFETCH(QSize, available);
        QFETCH(QRect, place);
        QCOMPARE(video_player_geometry(available), place);
    }

    void window_set_up_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("light") << false << "VideoPlayer{background: #f9f9f9}";
        QTest::newRow("dark") << true << "VideoPlayer{background: #272727}";
    }
    void window_set_up()
    {
        QFETCH(bool, dark);
        QFETCH(QString, sheet);
        fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
        t->admin.set_reply(QStringLiteral("v.mp4"), PeerReply::never_answer());
        auto *player = new VideoPlayer(QStringLiteral("起点理论（一）"), address(QStringLiteral("v.mp4")));
        QPointer<VideoPlayer> alive = player;
        QCOMPARE(player->parent(), nullptr);
        QCOMPARE(player->windowTitle(), QStringLiteral("起点理论（一）"));
        QCOMPARE(player->styleSheet(), sheet);
        QVERIFY(qobject_cast<fluent::SplitTitleBar *>(player->titleBar()));
        QCOMPARE(player->vBoxLayout()->contentsMargins(), QMargins(0, 35, 0, 0));
        QCOMPARE(player->vBoxLayout()->itemAt(0)->widget(), player->videoWidget());
        QCOMPARE(player->videoWidget()->volume(), 100);
        if (QAudioOutput *audio = player->videoWidget()->audioOutput())
            QCOMPARE(audio->volume(), 1.0F);
        const QRect place = video_player_geometry(QGuiApplication::screens().first()->availableGeometry().size());
        QCOMPARE(player->geometry().size(), place.size());
        QCOMPARE(player->pos(), place.topLeft());
        player->close(); // never shown: closing still frees it
        QTRY_VERIFY(!alive);
    }

    // The build's video, served by the peer, plays from one second after the window was
    // made: the position advances. Addresses as people type them (a space, "|", "{", "}")
    // reach the peer percent-encoded.
    void plays_a_video_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain") << "profile/course/1.mp4" << "profile/course/1.mp4";
        QTest::newRow("space") << "profile/course/第 1 课.mp4" << "profile/course/第 1 课.mp4";
        QTest::newRow("bar and braces") << "profile/course/a|b{1}.mp4" << "profile/course/a|b{1}.mp4";
        QTest::newRow("already encoded") << "profile/course/第 2 课.mp4" << "profile/course/%E7%AC%AC%202%20%E8%AF%BE.mp4";
    }
    void plays_a_video()
    {
        QFETCH(QString, route);
        QFETCH(QString, typed);
        const QByteArray video = course_video();
        QVERIFY(!video.isEmpty());
        t->admin.set_reply(route, PeerReply::bytes(video, 200, "video/mp4"));
        QElapsedTimer clock;
        clock.start();
        auto *player = new VideoPlayer(QStringLiteral("课程"), address(typed + QStringLiteral("?sig=secret")));
        QPointer<VideoPlayer> alive = player;
        QSignalSpy fetched(player, &VideoPlayer::fetchedSignal);
        player->show();
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 30000);
        QCOMPARE(fetched.first().first().toBool(), true);
        const QString file = player->video_file();
        QFile copy(file);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), video);
        QTRY_VERIFY_WITH_TIMEOUT(player->has_started(), 30000);
        QVERIFY(clock.elapsed() >= VideoPlayer::kPlayDelayMs);
        QMediaPlayer *media = player->videoWidget()->player();
        QTRY_VERIFY_WITH_TIMEOUT(media->position() > 300, 30000);
        QCOMPARE(media->playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(!t->admin.last_request(route)->has_header("Authorization"));

        // Hidden: it pauses.
        player->hide();
        QCOMPARE(media->playbackState(), QMediaPlayer::PausedState);
        player->show();
        player->close();
        QTRY_VERIFY(!alive);
        QVERIFY(!QFile::exists(file));
    }

    // The video plays while the peer still holds back the second half of it, goes on once
    // the rest is in, and the whole file is kept.
    void plays_while_it_arrives()
    {
        const QByteArray video = course_video();
        QVERIFY(!video.isEmpty());
        const auto release = std::make_shared<std::atomic<bool>>(false);
        t->admin.set_reply(QStringLiteral("v.mp4"),
                           PeerReply::bytes(video, 200, "video/mp4").held_back_after(video.size() / 2, release));
        auto *player = new VideoPlayer(QStringLiteral("课程"), address(QStringLiteral("v.mp4")));
        QPointer<VideoPlayer> alive = player;
        QSignalSpy fetched(player, &VideoPlayer::fetchedSignal);
        player->show();
        QMediaPlayer *media = player->videoWidget()->player();
        QTRY_VERIFY_WITH_TIMEOUT(media->position() > 300, 10000);
        QCOMPARE(media->playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(player->is_fetching());
        QVERIFY(fetched.isEmpty());

        release->store(true);
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 10000);
        QCOMPARE(fetched.first().first().toBool(), true);
        QFile copy(player->video_file());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), video);
        // It plays on past the half that was there at first (6 s of video).
        QTRY_VERIFY_WITH_TIMEOUT(media->position() > 4000, 15000);
        player->close();
        QTRY_VERIFY(!alive);
    }

    // A window closed before its start, whether its download is done or still running,
    // plays nothing, goes at once and takes its file along.
    void closed_early_plays_nothing_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("before the one second") << true;
        QTest::newRow("mid-download") << false;
    }
    void closed_early_plays_nothing()
    {
        QFETCH(bool, answer);
        t->admin.set_reply(QStringLiteral("v.mp4"),
                           answer ? PeerReply::bytes(course_video(), 200, "video/mp4") : PeerReply::never_answer());
        // A limit far beyond the waits below: the window goes because it is closed, not
        // because the download ran out of time.
        BackendSettings settings = t->settings();
        settings.admin_timeout = 120s;
        t->qx.set_settings(settings);
        auto *player = new VideoPlayer(QStringLiteral("课程"), address(QStringLiteral("v.mp4")));
        QPointer<VideoPlayer> alive = player;
        // The start mark is held, so the close comes before it however busy the machine.
        QTimer *start_mark = nullptr;
        for (QTimer *timer : player->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            if (timer->isSingleShot() && timer->interval() == VideoPlayer::kPlayDelayMs)
                start_mark = timer;
        QVERIFY(start_mark && start_mark->isActive());
        start_mark->stop();
        QPointer<QMediaPlayer> media = player->videoWidget()->player();
        QSignalSpy states(media.data(), &QMediaPlayer::playbackStateChanged);
        const QString file = player->video_file();
        player->show();
        QVERIFY(t->admin.wait_for_requests(1, QStringLiteral("v.mp4")));
        if (answer)
            QTRY_VERIFY_WITH_TIMEOUT(player->is_fetched(), 30000);
        else
            QVERIFY(player->is_fetching());
        QVERIFY(!player->has_started());
        QElapsedTimer clock;
        clock.start();
        player->close();
        QVERIFY(clock.elapsed() < 60000); // without waiting for the download's limit
        QTRY_VERIFY_WITH_TIMEOUT(!alive && !media, 30000);
        QVERIFY(!QFile::exists(file));
        QTest::qWait(VideoPlayer::kPlayDelayMs + 200); // past the start mark: nothing wakes up
        QVERIFY(states.isEmpty());
    }

    // A move past the bytes that are in does not hold the window: it waits, and goes
    // through once they are in.
    void seek_ahead_waits_for_the_bytes()
    {
        // 20 s of video, large enough that the player has read ahead all it wants of the
        // third that is in when the move comes.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(TestEnv::ffmpeg_program(),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=duration=20:size=640x360:rate=25"), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-movflags"),
                      QStringLiteral("+faststart"), path});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray video = file.readAll();
        const auto release = std::make_shared<std::atomic<bool>>(false);
        t->admin.set_reply(QStringLiteral("v.mp4"),
                           PeerReply::bytes(video, 200, "video/mp4").held_back_after(video.size() / 3, release));
        auto *player = new VideoPlayer(QStringLiteral("课程"), address(QStringLiteral("v.mp4")));
        QPointer<VideoPlayer> alive = player;
        QSignalSpy fetched(player, &VideoPlayer::fetchedSignal);
        player->show();
        QMediaPlayer *media = player->videoWidget()->player();
        QTRY_VERIFY_WITH_TIMEOUT(media->position() > 2000 && media->duration() > 15000, 10000);
        player->videoWidget()->seek(15000);
        // Had the move held this thread until the bytes came, the peer would never have
        // been told to send them, and the download would have stalled out.
        QVERIFY(player->is_fetching());
        release->store(true);
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 10000);
        QCOMPARE(fetched.first().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(media->position() >= 15000, 10000);
        player->close();
        QTRY_VERIFY(!alive);
    }

    // Closed while it plays from a download the peer holds back (the player waits for
    // bytes not yet in): the window goes, the download is cancelled, the file removed.
    void closed_while_playing_mid_download()
    {
        const QByteArray video = course_video();
        const auto release = std::make_shared<std::atomic<bool>>(false);
        t->admin.set_reply(QStringLiteral("v.mp4"),
                           PeerReply::bytes(video, 200, "video/mp4").held_back_after(video.size() / 3, release));
        auto *player = new VideoPlayer(QStringLiteral("课程"), address(QStringLiteral("v.mp4")));
        QPointer<VideoPlayer> alive = player;
        QPointer<QMediaPlayer> media = player->videoWidget()->player();
        const QString file = player->video_file();
        player->show();
        QTRY_VERIFY_WITH_TIMEOUT(media->position() > 300, 10000);
        QVERIFY(player->is_fetching());
        player->close();
        QTRY_VERIFY(!alive && !media);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(t->errors_with(QStringLiteral("cancelled")).size(), 1);
    }

    // Refused addresses start no download and are logged without their query; an untrusted
    // peer and a stalled download are logged and play nothing.
    void plays_nothing_data()
    {
        QTest::addColumn<QString>("url"); // "@route": the route on the peer
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("logged");
        QTest::newRow("file") << "file:///etc/passwd?k=secret" << "" << "地址不可用";
        QTest::newRow("relative") << "profile/course/1.mp4?k=secret" << "" << "地址不可用";
        QTest::newRow("javascript") << "javascript:alert(1)" << "" << "地址不可用";
        QTest::newRow("empty") << "" << "" << "地址不可用";
        QTest::newRow("untrusted peer") << "@v.mp4?k=secret" << "untrusted" << "获取失败";
        QTest::newRow("stalled") << "@v.mp4?k=secret" << "stall" << "获取失败";
        QTest::newRow("not found") << "@gone.mp4?k=secret" << "" << "获取失败";
    }
    void plays_nothing()
    {
        QFETCH(QString, url);
        QFETCH(QString, mode);
        QFETCH(QString, logged);
        t->admin.set_reply(QStringLiteral("v.mp4"),
                           mode == QLatin1String("stall") ? PeerReply::never_answer() : PeerReply::bytes(course_video()));
        t->admin.set_reply(QStringLiteral("gone.mp4"), PeerReply::bytes("no such video", 404));
        BackendSettings settings = t->settings();
        // Short only where the limit is what ends the download.
        settings.admin_timeout = mode == QLatin1String("stall") ? 300ms : 30000ms;
        if (mode == QLatin1String("untrusted"))
            settings.ca_path.clear();
        t->qx.set_settings(settings);
        const QString address = url.startsWith(QLatin1Char('@')) ? t->admin.base_url() + url.mid(1) : url;

        auto *player = new VideoPlayer(QStringLiteral("课程"), address);
        QPointer<VideoPlayer> alive = player;
        QSignalSpy fetched(player, &VideoPlayer::fetchedSignal);
        const QString file = player->video_file();
        player->show();
        if (url.startsWith(QLatin1Char('@'))) {
            QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 30000);
            QCOMPARE(fetched.first().first().toBool(), false);
        } else {
            QVERIFY(file.isEmpty());
            QVERIFY(!player->is_fetching());
        }
        QTest::qWait(VideoPlayer::kPlayDelayMs + 100);
        QVERIFY(!player->has_started());
        QCOMPARE(player->videoWidget()->player()->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!t->errors_with(logged).isEmpty());
        for (const QString &line : t->log.lines())
            QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
        player->close();
        QTRY_VERIFY(!alive);
        QVERIFY(file.isEmpty() || !QFile::exists(file));
    }
};

QTEST_MAIN(TestVideoPlayer)
#include "tst_video_player.moc"
