#pragma once

#include <functional>
#include <optional>

#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QIODevice;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

// A video surface with a play bar under it (play/pause, position slider, time). Playback
// pauses whenever the widget is hidden: a closed or hidden window never goes on playing.
//
// Sound goes to the system's default output when there is one. Without any output
// device the player gets no audio output at all, so the video plays silently (Qt 6.4's
// ffmpeg back end crashes when it plays through an audio output that has no device).
class VideoWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoWidget)
public:
    explicit VideoWidget(QWidget *parent = nullptr);
    ~VideoWidget() override;

    void setVideo(const QUrl &url);
    // Plays from `device` (which must outlive the video or its release); `url` names it.
    void setVideoDevice(QIODevice *device, const QUrl &url);
    void play();
    void pause();
    // Stops and lets go of the video (its file is no longer held open).
    void release();

    // Moves playback to `position` (ms), as the position slider does. While the gate says
    // the position cannot be reached yet (its bytes are still on the way), the move waits,
    // the newest one only, and is tried again by retry_seek().
    void seek(qint64 position);
    void setSeekGate(std::function<bool(qint64 position)> gate);
    void retry_seek();
    bool has_waiting_seek() const { return m_waiting_seek.has_value(); }

    // Volume on a scale of 0 to 100; 100 is full volume.
    void setVolume(int level);
    int volume() const { return m_volume; }

    QMediaPlayer *player() const { return m_player; }
    // Null when the system has no audio output device.
    QAudioOutput *audioOutput() const { return m_audio; }
    QVideoWidget *videoSurface() const { return m_video; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void update_play_button();
    void update_time();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    QWidget *m_bar = nullptr;
    QToolButton *m_play_button = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_time_label = nullptr;
    int m_volume = 100;
    std::function<bool(qint64)> m_seek_gate;
    std::optional<qint64> m_waiting_seek;
};
