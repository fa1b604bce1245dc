#include "teaching/video_player.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "backend/web_server.h"
#include "core/config.h"
#include "core/logger.h"
#include "teaching/arriving_file.h"
#include "teaching/teaching_log.h"
#include "settings/theme.h"
#include "store/user_info.h"
#include "platform/platform.h"
#include "teaching/video_widget.h"

std::optional<QUrl> playable_video_url(const QVariant &cell)
{
    if (cell.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = cell.toString().trimmed();
    // Course addresses are typed by people: a space, "|", "{" or "}" is taken as it is meant
    // (sent percent-encoded), as a browser would.
    const QUrl url(text, QUrl::TolerantMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QRect video_player_geometry(const QSize &available)
{
    // As double arithmetic with the fraction dropped, so 1366 gives 1092, not 1093.
    const int width = int(double(available.width()) * 0.8);
    const int height = int(double(available.height()) * 0.8);
    const auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return {floor_div(available.width() - width, 2), floor_div(available.height() - height, 4), width, height};
}

VideoPlayer::VideoPlayer(const QString &title, const QString &url)
    : fluent::FramelessWindow(nullptr)
    , m_title(title)
    , m_url(url)
{
    // The program sets it at start; a player made elsewhere (a test, the harness) too.
    platform::use_ffmpeg_media_backend();
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);

    m_v_box_layout = new QVBoxLayout(this);
    m_video_widget = new VideoWidget(this);

    setTitleBar(new fluent::SplitTitleBar(this));
    titleBar()->raise();
    setWindowTitle(m_title);

    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    connect(m_delay, &QTimer::timeout, this, [this] {
        m_delay_over = true;
        try_play();
    });
    m_delay->start(kPlayDelayMs);

    m_video_widget->setVolume(100);
    m_v_box_layout->setContentsMargins(0, 35, 0, 0);
    m_v_box_layout->addWidget(m_video_widget);

    if (isWin11())
        platform::set_mica_effect(quintptr(winId()), false);

    const QColor background = fluent::window_background();
    setStyleSheet(QStringLiteral("VideoPlayer{background: ") + background.name() + QLatin1Char('}'));

    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        const QRect place = video_player_geometry(screens.first()->availableGeometry().size());
        resize(place.size());
        move(place.topLeft());
    }

    // A window still open when the program ends takes its file with it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &VideoPlayer::shut_down);

    if (const std::optional<QUrl> address = playable_video_url(m_url))
        start_fetch(*address);
    else
        logger::error(lcTeaching, QStringLiteral("课程视频地址不可用，不播放：") + loggable_address(m_url));
}

VideoPlayer::~VideoPlayer()
{
    shut_down();
}

void VideoPlayer::start_fetch(const QUrl &url)
{
    // The video's own suffix helps the back end guess the container; anything odd is dropped.
    QString suffix = QFileInfo(url.path()).suffix();
    if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9]{1,5}$")).match(suffix).hasMatch())
        suffix = QStringLiteral("mp4");
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vorn-video-XXXXXX.") + suffix);
    file.setAutoRemove(false);
    if (!file.open()) {
        logger::error(lcTeaching, QStringLiteral("课程视频无法保存：") + file.errorString());
        return;
    }
    m_file_path = file.fileName();
    file.close();

    const BackendSettings settings = QX().settings();
    m_server = std::make_shared<WebServer>(settings, USER_INFO());
    m_fetch_ok = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<WebServer> server = m_server;
    const std::shared_ptr<std::atomic<bool>> ok = m_fetch_ok;
    const QString address = url.toString(QUrl::FullyEncoded);
    const QString path = m_file_path;
    const std::chrono::milliseconds stall = settings.admin_timeout;
    m_arrived = std::make_shared<ArrivingBytes>();
    m_progress_posted = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<ArrivingBytes> arrived = m_arrived;
    const std::shared_ptr<std::atomic<bool>> posted = m_progress_posted;
    // The window outlives the fetch (closing it waits for the fetch), and a notice still
    // queued when the window goes is dropped with it.
    const auto progress = [arrived, posted, this](qint64 written, qint64 total) {
        arrived->report(written, total);
        // One notice at a time: the window reads the newest count when it gets to it.
        if (!posted->exchange(true))
            QMetaObject::invokeMethod(this, &VideoPlayer::on_progress, Qt::QueuedConnection);
    };
    m_fetch_thread = QThread::create([server, ok, address, path, stall, progress, arrived] {
        const bool complete = server->fetch_file(address, path, stall, progress);
        ok->store(complete);
        // Here, not on the window's thread: a read waiting there for bytes must learn that
        // none will come.
        arrived->finish(complete);
    });
    m_fetch_thread->setObjectName(QStringLiteral("video fetch"));
    connect(m_fetch_thread, &QThread::finished, this, &VideoPlayer::on_fetch_finished);
    m_fetch_thread->start();
}

void VideoPlayer::on_fetch_finished()
{
    if (!m_fetch_thread)
        return;
    m_fetch_thread->wait();
    delete m_fetch_thread;
    m_fetch_thread = nullptr;
    const bool ok = m_fetch_ok && m_fetch_ok->load();
    m_server.reset();
    m_arrived->finish(ok);
    if (!ok) {
        logger::error(lcTeaching, m_has_source ? QStringLiteral("课程视频获取中断，播放到已收到的部分为止：") + m_title
                                               : QStringLiteral("课程视频获取失败，不播放：") + m_title);
        emit fetchedSignal(false);
        return;
    }
    m_fetched = true;
    m_video_widget->retry_seek(); // all is in: a waiting move goes through
    if (!m_has_source) {
        m_has_source = true;
        m_video_widget->setVideo(QUrl::fromLocalFile(m_file_path));
    }
    emit fetchedSignal(true);
    try_play();
}

void VideoPlayer::on_progress()
{
    m_progress_posted->store(false);
    if (m_shut_down || m_fetched || !m_fetch_thread)
        return;
    if (m_has_source) {
        m_video_widget->retry_seek();
        return;
    }
    const qint64 total = m_arrived->total();
    if (total <= 0)
        return; // no length announced: it plays once it is all in
    const qint64 written = m_arrived->written();
    QFile file(m_file_path);
    qint64 index_end = 0;
    if (!file.open(QIODevice::ReadOnly) || video_index_state(file, written, &index_end) != VideoIndex::Ready)
        return;
    file.close();
    // Opening the video reads a little past its index, on this thread: that much is let in
    // first (a quarter of the media, at most 2 MiB), so the window is not held waiting.
    if (written < index_end + std::min<qint64>(2 << 20, (total - index_end) / 4))
        return;
    auto device = std::make_unique<ArrivingFileDevice>(m_file_path, m_arrived);
    if (!device->open_for_reading()) {
        logger::error(lcTeaching, QStringLiteral("课程视频无法边下载边播放：") + device->errorString());
        return;
    }
    m_device = std::move(device);
    m_has_source = true;
    // Qt's player reads for a seek on the caller's thread: a seek to bytes not yet in would
    // hold the window until they came. The move waits instead until the download has
    // passed the place, taken as the position's share of the file with a margin for an
    // uneven bit rate (a short read may still wait for the last bytes).
    m_video_widget->setSeekGate([arrived = m_arrived, media = m_video_widget->player()](qint64 position) {
        const qint64 length = arrived->total();
        const qint64 in = arrived->written();
        const qint64 duration = media->duration();
        if (in >= length)
            return true;
        if (duration <= 0)
            return false;
        const double share = std::clamp(double(position) / double(duration), 0.0, 1.0);
        const qint64 margin = std::max<qint64>(1 << 20, length / 50);
        return in >= std::min(length, qint64(share * double(length)) + margin);
    });
    m_video_widget->setVideoDevice(m_device.get(), QUrl::fromLocalFile(m_file_path));
    try_play();
}

void VideoPlayer::try_play()
{
    if (m_shut_down || m_started || !m_delay_over || !m_has_source || !isVisible())
        return;
    m_started = true;
    m_video_widget->play();
}

void VideoPlayer::resizeEvent(QResizeEvent *event)
{
    fluent::FramelessWindow::resizeEvent(event);
}

void VideoPlayer::showEvent(QShowEvent *event)
{
    fluent::FramelessWindow::showEvent(event);
    // Ready while it was hidden: it starts when shown.
    try_play();
}

void VideoPlayer::closeEvent(QCloseEvent *event)
{
    shut_down();
    fluent::FramelessWindow::closeEvent(event);
}

void VideoPlayer::shut_down()
{
    if (m_shut_down)
        return;
    m_shut_down = true;
    m_delay->stop();
    // First wake the player's reads waiting for bytes, so that stopping it cannot hang.
    if (m_arrived)
        m_arrived->abort();
    if (m_fetch_thread) {
        // The cancel aborts the transfer on the fetch thread, so the wait is short.
        m_server->cancel();
        disconnect(m_fetch_thread, nullptr, this, nullptr);
        m_fetch_thread->wait();
        delete m_fetch_thread;
        m_fetch_thread = nullptr;
    }
    m_server.reset();
    m_video_widget->release();
    m_device.reset();
    if (!m_file_path.isEmpty() && QFile::exists(m_file_path) && !QFile::remove(m_file_path))
        logger::error(lcTeaching, QStringLiteral("临时视频文件无法删除：") + m_file_path);
}
