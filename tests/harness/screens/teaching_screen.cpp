// "teach": the teaching page on the demo service: the course and case cards with their
// first lists. Once the page is up, --arg case=FILE double-clicks the first teacher case
// and saves the screen with its viewer to FILE; --arg play=FILE double-clicks the first
// course and, when its video has played for two seconds, saves the screen (video included)
// to FILE. The page's own picture is taken after that. The harness ends with status 3 when
// no viewer or player opens or the video does not play within 20 s.

#include <cstdio>
#include <memory>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "../screen_registry.h"
#include "fluent/table_view.h"
#include "settings/theme.h"
#include "support/screens/clicks.h"
#include "teaching/teach_window.h"
#include "platform/platform.h"
#include "teaching/video_player.h"
#include "teaching/video_widget.h"

namespace {

// The main window's page background around the page, as the main window gives it.
class TeachHolder final : public QWidget
{
public:
    TeachHolder()
    {
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("teachHolder"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TeachWindow(this);
        layout->addWidget(page);
    }
    void paint_background()
    {
        setStyleSheet(fluent::isDarkTheme() ? QStringLiteral("#teachHolder{background: #272727}")
                                            : QStringLiteral("#teachHolder{background: #f9f9f9}"));
    }
    TeachWindow *page = nullptr;
};

QString g_play_shot;
QString g_case_shot;

void fail_walk(const char *what)
{
    std::fprintf(stderr, "screen_harness: %s\n", what);
    QCoreApplication::exit(3);
}

// Opens the first teacher case, saves the screen with its viewer, closes it, then `next`.
void open_case(TeachHolder &holder, std::function<void()> next)
{
    testsupport::double_click(holder.page->table_3()->tableView(), 0, 0);
    QWidget *viewer = holder.page->table_3()->viewer();
    if (!viewer)
        return fail_walk("the case opened no viewer");
    QTimer::singleShot(800, &holder, [viewer, next] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(g_case_shot);
        viewer->close();
        next();
    });
}

// Plays the first course until two seconds in, saves the screen, closes it, then `next`.
void play_course(TeachHolder &holder, std::function<void()> next)
{
    testsupport::double_click(holder.page->table_1()->tableView(), 0, 0);
    auto *player = qobject_cast<VideoPlayer *>(holder.page->table_1()->viewer());
    if (!player)
        return fail_walk("the course opened no player");
    auto *poll = new QTimer(&holder);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, &holder, [poll, player, next, clock] {
        if (player->videoWidget()->player()->position() < 2000) {
            if (clock->elapsed() > 20000) {
                poll->stop();
                fail_walk("the course video did not play");
            }
            return;
        }
        poll->stop();
        QGuiApplication::primaryScreen()->grabWindow(0).save(g_play_shot);
        player->close();
        next();
    });
    poll->start(100);
}

const harness::ScreenRegistration registration({
    QStringLiteral("teach"),
    QStringLiteral("the teaching page (--arg play=FILE plays a course, --arg case=FILE opens a case)"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        platform::use_ffmpeg_media_backend();
        g_play_shot = world.args.value(QStringLiteral("play"));
        g_case_shot = world.args.value(QStringLiteral("case"));
        auto holder = std::make_unique<TeachHolder>();
        holder->resize(1400, 900);
        return holder;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &holder = static_cast<TeachHolder &>(widget);
        holder.paint_background();
        QTimer::singleShot(800, &holder, [&holder, ready] {
            const auto after_case = [&holder, ready] {
                if (g_play_shot.isEmpty())
                    ready();
                else
                    play_course(holder, ready);
            };
            if (g_case_shot.isEmpty())
                after_case();
            else
                open_case(holder, after_case);
        });
    },
});

} // namespace
