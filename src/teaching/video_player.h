#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QRect>
#include <QString>
#include <QUrl>

#include "fluent/frameless_window.h"

class ArrivingBytes;
class ArrivingFileDevice;
class QThread;
class QTimer;
class QVBoxLayout;
class QVariant;
class VideoWidget;
class WebServer;

// A course address as the player accepts it: an absolute http or https address with a
// host; no value for anything else (a local path, a file or script address, a relative
// address, an empty text, a cell that is not text). The text is read tolerantly: a space
// or a character such as "|", "{" or "}" in it is percent-encoded, not a reason to refuse.
std::optional<QUrl> playable_video_url(const QVariant &cell);

// The player window's place on a screen whose available area is `available` large: four
// fifths of each side (fraction dropped), centred across and a quarter of the free height
// above. The area's own offset is not added.
QRect video_player_geometry(const QSize &available);

// The pop-up window that plays one course video. The video is fetched, through the
// client's own transport (the services' TLS trust, a limit on silence, no token), into a
// temporary file, and plays while it arrives: an MP4 whose index comes first, with its
// length announced, is handed to the player as soon as the index is in, and the player's
// reads of bytes not yet in wait for them; any other video waits for the end of the fetch.
// It starts playing at the later of one second after the window was made and that moment,
// and only while the window is shown. Closing the window stops everything it started: the
// fetch is cancelled, the timer stopped, the player released, the file removed, and the
// window deletes itself. A failed or stalled fetch is logged; if it fails before the video
// could start, nothing plays, and a video playing from it stops where its bytes end. The
// window has no parent; whoever opens it calls show().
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
    // Whether the player has the video (while it arrives or once it is in).
    bool has_source() const { return m_has_source; }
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
    // More of the video is in: hands it to the player once it can start from what is in.
    void on_progress();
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
    std::shared_ptr<ArrivingBytes> m_arrived;
    std::shared_ptr<std::atomic<bool>> m_progress_posted;
    std::unique_ptr<ArrivingFileDevice> m_device;
    bool m_has_source = false;
    bool m_delay_over = false;
    bool m_fetched = false;
    bool m_started = false;
    bool m_shut_down = false;
};
