// "teach": the teaching page on the demo service: the course and case cards with their
// first lists. With --arg play=FILE the first course is double-clicked once the page is
// up; when its video has played for two seconds the whole screen (video included) is saved
// to FILE before the page's own picture is taken; the harness ends with status 3 when no
// player opens or its video does not play within 20 s.

#include <cstdio>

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

const harness::ScreenRegistration registration({
    QStringLiteral("teach"),
    QStringLiteral("the teaching page: course and case cards (--arg play=FILE plays a course)"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        platform::use_ffmpeg_media_backend();
        g_play_shot = world.args.value(QStringLiteral("play"));
        auto holder = std::make_unique<TeachHolder>();
        holder->resize(1400, 900);
        return holder;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &holder = static_cast<TeachHolder &>(widget);
        holder.paint_background();
        if (g_play_shot.isEmpty()) {
            QTimer::singleShot(800, &holder, ready);
            return;
        }
        QTimer::singleShot(800, &holder, [&holder, ready] {
            QAbstractItemView *view = holder.page->table_1()->tableView();
            const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            auto *player = qobject_cast<VideoPlayer *>(holder.page->table_1()->viewer());
            if (!player) {
                std::fprintf(stderr, "screen_harness: the course opened no player\n");
                QCoreApplication::exit(3);
                return;
            }
            auto *poll = new QTimer(&holder);
            auto *clock = new QElapsedTimer;
            clock->start();
            QObject::connect(poll, &QTimer::timeout, &holder, [poll, player, ready, clock] {
                if (player->videoWidget()->player()->position() < 2000) {
                    if (clock->elapsed() > 20000) {
                        std::fprintf(stderr, "screen_harness: the course video did not play\n");
                        QCoreApplication::exit(3);
                    }
                    return;
                }
                delete clock;
                poll->stop();
                QGuiApplication::primaryScreen()->grabWindow(0).save(g_play_shot);
                player->close();
                ready();
            });
            poll->start(100);
        });
    },
});

} // namespace
