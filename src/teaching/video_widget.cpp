/*
 * Joins Qt's media player to a video surface and a control bar. The button and the slider call
 * play, pause and seek, and the player's own signals come back to redraw the bar, so it shows what
 * the player does and not what was asked of it. A seek first passes an optional gate; a refused
 * position is kept in m_waiting_seek until a retry gets through, a newer seek replaces it or the
 * video is released.
 */
#include "teaching/video_widget.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSlider>
#include <QPainter>
#include <QPolygonF>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "fluent/label.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace {

// Negative times count as zero and a part of a second is dropped. Hours appear only when there are
// some, without padding: 65000 gives 01:05 and 3723000 gives 1:02:03.
QString clock_text(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutes_seconds = QStringLiteral("%1:%2")
                                        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutes_seconds : minutes_seconds;
}

// The play or pause glyph in the theme's text colour (the style's own icons are black,
// unreadable on the dark theme).
QIcon media_icon(bool playing)
{
    const QColor color = fluent::isDarkTheme() ? Qt::white : Qt::black;
    QPixmap pixmap(32, 32);
    // A new pixmap's content is undefined, so it is cleared before the glyph is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (playing) {
        painter.drawRoundedRect(QRectF(8, 6, 6, 20), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(18, 6, 6, 20), 1.5, 1.5);
    } else {
        painter.drawPolygon(QPolygonF{QPointF(9, 5), QPointF(26, 16), QPointF(9, 27)});
    }
    return QIcon(pixmap);
}

} // namespace

VideoWidget::VideoWidget(QWidget *parent)
    : QWidget(parent)
    , m_player(new QMediaPlayer(this))
    , m_video(new QVideoWidget(this))
{
    // Asked once: with no device at this moment m_audio stays null for the widget's whole life,
    // and setVolume() then only stores the level.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
    m_player->setVideoOutput(m_video);
    m_video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_bar = new QWidget(this);
    m_bar->setFixedHeight(40);
    m_play_button = new QToolButton(m_bar);
    m_play_button->setAutoRaise(true);
    m_play_button->setFixedSize(32, 32);
    m_play_button->setIconSize(QSize(16, 16));
    m_slider = new QSlider(Qt::Horizontal, m_bar);
    // The range stays empty until durationChanged brings the length, so there is nothing to drag
    // to before that.
    m_slider->setRange(0, 0);
    m_time_label = new fluent::CaptionLabel(m_bar);
    m_time_label->setMinimumWidth(90);
    m_time_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *bar_layout = new QHBoxLayout(m_bar);
    bar_layout->setContentsMargins(12, 4, 12, 4);
    bar_layout->setSpacing(8);
    bar_layout->addWidget(m_play_button);
    bar_layout->addWidget(m_slider, 1);
    bar_layout->addWidget(m_time_label);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_video, 1);
    layout->addWidget(m_bar);

    // The choice follows the player's real state, so a video that is paused, stopped or at its end
    // is played.
    connect(m_play_button, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            pause();
        else
            play();
    });
    // sliderMoved comes only from the user's dragging, not from setValue(), so the position
    // updates below do not turn into seeks.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int position) { seek(position); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts in int: a length above 2147483647 ms, about 24 days, is cut to that.
        m_slider->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
        update_time();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // The handle is left alone while it is dragged and while a seek waits; otherwise playback
        // would pull it back from the place the user chose.
        if (!m_slider->isSliderDown() && !m_waiting_seek)
            m_slider->setValue(int(std::min<qint64>(position, std::numeric_limits<int>::max())));
        update_time();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VideoWidget::update_play_button);
    // The colour is painted into the icon, so a theme change needs a new one.
    connect(&fluent::qconfig(), &fluent::QConfig::themeChanged, this, &VideoWidget::update_play_button);
    update_play_button();
    update_time();
}

VideoWidget::~VideoWidget()
{
    // The player is a child and is deleted only by the base class, after this body. Stopped here,
    // its state signal still finds a whole VideoWidget.
    m_player->stop();
}

void VideoWidget::setVideo(const QUrl &url)
{
    m_player->setSource(url);
}

void VideoWidget::setVideoDevice(QIODevice *device, const QUrl &url)
{
    m_player->setSourceDevice(device, url);
}

void VideoWidget::play()
{
    m_player->play();
}

void VideoWidget::pause()
{
    m_player->pause();
}

void VideoWidget::release()
{
    // Dropped first, so that a later retry_seek() does not move the emptied player. Stopping alone
    // would keep the source; the empty address is what lets it go.
    m_waiting_seek.reset();
    m_player->stop();
    m_player->setSource(QUrl());
}

void VideoWidget::seek(qint64 position)
{
    if (m_seek_gate && !m_seek_gate(position)) {
        m_waiting_seek = position;
        return;
    }
    // A move that goes through also cancels an older waiting one, which a later retry would
    // otherwise jump to.
    m_waiting_seek.reset();
    m_player->setPosition(position);
}

void VideoWidget::setSeekGate(std::function<bool(qint64 position)> gate)
{
    m_seek_gate = std::move(gate);
    // The new gate may admit what the old one refused; an empty function removes the gate and lets
    // the waiting move through.
    retry_seek();
}

void VideoWidget::retry_seek()
{
    // Harmless to call often: seek() either clears the waiting position or stores the same one
    // again.
    if (m_waiting_seek)
        seek(*m_waiting_seek);
}

void VideoWidget::setVolume(int level)
{
    // Out-of-range levels are cut, 150 to 100 and -5 to 0. The audio output takes 0.0 to 1.0, so
    // 40 is passed on as 0.4.
    m_volume = std::clamp(level, 0, 100);
    if (m_audio)
        m_audio->setVolume(float(m_volume) / 100.0F);
}

void VideoWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Showing the widget again does not resume the video; it stays paused until play() is called.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}

void VideoWidget::update_play_button()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_play_button->setIcon(media_icon(playing));
    m_play_button->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

void VideoWidget::update_time()
{
    m_time_label->setText(clock_text(m_player->position()) + QStringLiteral(" / ") + clock_text(m_player->duration()));
}
