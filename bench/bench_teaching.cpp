// Teaching page figures, with real widgets against a loopback admin peer (a display is
// needed: without one the program runs itself again under xvfb-run):
//   case_card_999_rows_ms           a case card's list of 999 cases: case columns (titles),
//                                   model reset and column rule (median of 30)
//   teach_page_build_ms             building the teaching page with four 999-row lists
//                                   (median of 21)
//   teach_page_vs_bare_requests     that, against the same four list requests through QX
//                                   alone, in the same run
//   video_first_frame_ms            a 100 MB course video of 24 Mbit/s (made by the ffmpeg
//                                   program when the benchmark runs) served over loopback
//                                   HTTPS: from the double-click on its row until the first
//                                   frame the playing player shows, the one-second start
//                                   delay included
//   video_first_frame_40mbit_ms     the same video through a link of 40 Mbit/s and a 20 ms
//                                   round trip (the slow-link relay): from the double-click
//                                   to the first frame on screen (median of 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include "board/base_pandas_model.h"
#include "figure.h"
#include "gui.h"
#include "fluent/table_view.h"
#include "platform/platform.h"
#include "teaching/teach_table.h"
#include "teaching/teach_window.h"
#include "teaching/video_player.h"
#include "teaching/video_widget.h"
#include "teaching/teaching_fixture.h"
#include "support/slow_link_relay.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;
using testsupport::AdminPeer;
using testsupport::PeerReply;
using testsupport::PeerRequest;

constexpr int kRows = 999;

QJsonArray case_rows(const QString &method)
{
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i) {
        rows.append(QJsonObject{{QStringLiteral("id"), 100000 - i},
                                {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                {QStringLiteral("name"), QStringLiteral("黄金")},
                                {QStringLiteral("market"), QStringLiteral("foreign")},
                                {QStringLiteral("prion"), QStringLiteral("D1")},
                                {QStringLiteral("method"), method},
                                {QStringLiteral("pointATime"), QStringLiteral("2026-01-05 09:00")},
                                {QStringLiteral("pointAValue"), 2031.5 + i},
                                {QStringLiteral("pointBTime"), QStringLiteral("2026-02-05 09:00")},
                                {QStringLiteral("pointBValue"), 2101.25 + i},
                                {QStringLiteral("startTime"), QStringLiteral("2026-01-05 09:00")},
                                {QStringLiteral("endTime"), QStringLiteral("2026-03-05 15:00")},
                                {QStringLiteral("username"), QStringLiteral("老师%1").arg(i % 7)},
                                {QStringLiteral("userRole"), QStringLiteral("普通角色")},
                                {QStringLiteral("imageUrl"), QStringLiteral("/profile/upload/case_%1.png").arg(i)},
                                {QStringLiteral("content"), QStringLiteral("分析内容 %1").arg(i)}});
    }
    return rows;
}

QJsonArray course_rows(const QString &origin)
{
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i)
        rows.append(QJsonObject{{QStringLiteral("id"), 5000 - i},
                                {QStringLiteral("category"), QStringLiteral("1")},
                                {QStringLiteral("title"), QStringLiteral("课程 %1").arg(i)},
                                {QStringLiteral("publishDate"), QStringLiteral("2026-12-01")},
                                {QStringLiteral("url"), origin + QStringLiteral("/profile/course/%1.mp4").arg(i)}});
    return rows;
}

// Every list route answers with its 999 rows.
void serve_lists(teachingtest::TeachingEnv &env)
{
    const QJsonObject courses = AdminPeer::list_reply(course_rows(env.admin.origin()));
    const QJsonObject teacher = AdminPeer::list_reply(case_rows(QStringLiteral("单K线测量法")));
    const QJsonObject student = AdminPeer::list_reply(case_rows(QStringLiteral("单K线测量法")));
    env.admin.set_reply(QStringLiteral("system/course/list"), PeerReply::json(courses));
    env.admin.set_reply(QStringLiteral("system/teachernews/list"), PeerReply::json(teacher));
    env.admin.set_reply(QStringLiteral("system/studentnews/list"), PeerReply::json(student));
}

void case_card_figure()
{
    teachingtest::TeachingEnv env;
    serve_lists(env);
    TeachTable card(QStringLiteral("案例库"), TeachWindow::teacher_map());
    card.resize(700, 420);
    card.show();
    (void)QTest::qWaitForWindowExposed(&card);
    std::vector<double> runs;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        card.update_model_data();
        card.model()->update_data(card.model()->frame());
        card.adjustFirstColumnWidth(0);
        runs.push_back(ms_since(start));
    }
    bench::figure("case_card_999_rows_ms", median(runs), "ms");
}

void page_figures()
{
    teachingtest::TeachingEnv env;
    serve_lists(env);
    std::vector<double> page, bare;
    for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        {
            TeachWindow window;
            page.push_back(ms_since(start));
        }
        QCoreApplication::processEvents();
        start = Clock::now();
        QX().request(QStringLiteral("list_video"), {QStringLiteral("1")});
        QX().request(QStringLiteral("list_video"), {QStringLiteral("5")});
        QX().request(QStringLiteral("list_tech"), {QStringLiteral("单K线测量法")});
        QX().request(QStringLiteral("list_study"), {QStringLiteral("单K线测量法")});
        bare.push_back(ms_since(start));
    }
    const double built = median(page);
    bench::figure("teach_page_build_ms", built, "ms");
    bench::figure("teach_page_vs_bare_requests", built / median(bare), "ratio");
}

// Opens the first course of a course card whose videos are at `origin` and gives the time
// from the double-click to the first frame the playing player shows (-1: none in 60 s).
double first_frame_ms(teachingtest::TeachingEnv &env, const QString &origin)
{
    env.admin.set_reply(QStringLiteral("system/course/list"), PeerReply::json(AdminPeer::list_reply(course_rows(origin))));
    VideoTable card(QStringLiteral("视频课程"), TeachWindow::course_map());
    card.resize(700, 420);
    card.show();
    (void)QTest::qWaitForWindowExposed(&card);

    QAbstractItemView *view = card.tableView();
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    const auto start = Clock::now();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    auto *player = qobject_cast<VideoPlayer *>(card.viewer());
    if (!player) {
        std::fprintf(stderr, "bench_teaching: no player opened\n");
        return -1;
    }
    double first_frame = -1;
    QObject::connect(player->videoWidget()->videoSurface()->videoSink(), &QVideoSink::videoFrameChanged, player,
                     [&](const QVideoFrame &frame) {
                         if (first_frame < 0 && frame.isValid() && player->has_started())
                             first_frame = ms_since(start);
                     });
    (void)QTest::qWaitFor([&] { return first_frame >= 0; }, 60000);
    const QPointer<VideoPlayer> alive = player;
    player->close();
    (void)QTest::qWaitFor([&] { return alive.isNull(); }, 10000);
    return first_frame;
}

void video_figure()
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("big.mp4"));
    // A course as it is published: a bit rate (24 Mbit/s) below the 40 Mbit/s link, so that
    // the download keeps ahead of the playing. A noisy picture holds the encoder at that rate;
    // 34 s of it is about 100 MB, and -fs caps the file there.
    QProcess ffmpeg;
    ffmpeg.start(testsupport::TestEnv::ffmpeg_program(),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=1280x720:rate=25,noise=alls=60:allf=t"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440"), QStringLiteral("-t"),
                  QStringLiteral("34"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-b:v"), QStringLiteral("24M"), QStringLiteral("-maxrate"),
                  QStringLiteral("24M"), QStringLiteral("-bufsize"), QStringLiteral("12M"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-fs"),
                  QStringLiteral("104857600"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), video});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "bench_teaching: ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return;
    }
    QFile file(video);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    std::fprintf(stderr, "bench_teaching: video of %.1f MB\n", double(bytes.size()) / (1 << 20));

    teachingtest::TeachingEnv env;
    serve_lists(env);
    // The course address lies outside the peer's base path: its route is the whole path.
    env.admin.set_reply(QStringLiteral("/profile/course/0.mp4"), PeerReply::bytes(bytes, 200, "video/mp4"));
    bench::figure("video_first_frame_ms", first_frame_ms(env, env.admin.origin()), "ms");

    constexpr int kRoundTripMs = 20;
    constexpr qint64 kLinkBytesPerSecond = 40'000'000 / 8;
    testsupport::SlowLinkRelay link(env.admin.port(), kRoundTripMs, 0, kLinkBytesPerSecond);
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(link.port());
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(first_frame_ms(env, origin));
    bench::figure("video_first_frame_40mbit_ms", median(runs), "ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = bench::start_on_x("bench_teaching", argc, argv))
        return *status;
    platform::use_ffmpeg_media_backend();
    QApplication app(argc, argv);
    case_card_figure();
    page_figures();
    video_figure();
    return 0;
}
