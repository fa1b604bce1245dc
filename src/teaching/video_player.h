#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QRect>
#include <QString>
#include <QUrl>

#include "fluent/frameless_window.h"

class QThread;
class QTimer;
class QVBoxLayout;
class QVariant;
class VideoWidget;
class WebServer;

// A course address as the player accepts it: an absolute http or https address with a
// host; no value for anything else (a local path, a file or script address, a relative
// address, an empty text, a cell that is not text).
std::optional<QUrl> playable_video_url(const QVariant &cell);

// The player window's place on a screen whose available area is `available` large: four
// fifths of each side (fraction dropped), centred across and a quarter of the free height
// above. The area's own offset is not added.
QRect video_player_geometry(const QSize &available);

// The pop-up window that plays one course video. The video is first fetched, through the
// client's own transport (the services' TLS trust, a limit on silence, no token), into a
// temporary file, and starts playing at the later of one second after the window was made
// and the end of the fetch, and only while the window is shown. Closing the window stops
// everything it started: the fetch is cancelled, the timer stopped, the player released,
// the file removed, and the window deletes itself. A failed or stalled fetch is logged and
// plays nothing. The window has no parent; whoever opens it calls show().
class VideoPlayer final : public fluent::FramelessWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoPlayer)
public:
    // The delay before a video may start.
    static constexpr int kPlayDelayMs = 1000;

    VideoPlayer(const QString &title, const QString &url);
    ~VideoPlayer() override;

    const QString &title() const { return m_title; }
    const QString &url() const { return m_url; }
    VideoWidget *videoWidget() const { return m_video_widget; }
    QVBoxLayout *vBoxLayout() const { return m_v_box_layout; }

    // The temporary file the video goes into; empty when the address was refused.
    QString video_file() const { return m_file_path; }
    bool is_fetching() const { return m_fetch_thread != nullptr; }
    bool is_fetched() const { return m_fetched; }
    // Whether play was asked of the video.
    bool has_started() const { return m_started; }

signals:
    // The fetch ended: whether the video is in its file.
    void fetchedSignal(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void start_fetch(const QUrl &url);
    void on_fetch_finished();
    void try_play();
    // Cancels the fetch and waits for it, stops the timer, releases the player and removes
    // the file; safe to run more than once.
    void shut_down();

    QString m_title;
    QString m_url;
    QVBoxLayout *m_v_box_layout = nullptr;
    VideoWidget *m_video_widget = nullptr;
    QTimer *m_delay = nullptr;

    QString m_file_path;
    std::shared_ptr<WebServer> m_server;
    std::shared_ptr<std::atomic<bool>> m_fetch_ok;
    QThread *m_fetch_thread = nullptr;
    bool m_delay_over = false;
    bool m_fetched = false;
    bool m_started = false;
    bool m_shut_down = false;
};
