/*
 * Runs one update from the press of the confirm button to the restart of the main program, as a
 * chain of steps joined by network signals. download_file makes the package file and asks for the
 * package, on_package_data writes it as it arrives, handle_reply asks for the signature, and
 * on_signature_reply leads into unzip_file and replace_file, which run straight through. m_reply
 * names the one request that counts at the moment, and m_running keeps a second run from starting.
 * A run that fails before the restart goes through end_run; after a finished copy, a timer calls
 * run_exe.
 */
#include "updater/download_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "core/config.h"
#include "fluent/label.h"
#include "fluent/progress_bar.h"
#include "fluent/push_buttons.h"
#include "settings/theme.h"
#include "platform/platform.h"
#include "updater/copy_and_replace.h"
#include "updater/package_signature.h"
#include "updater/package_unpacker.h"

Q_LOGGING_CATEGORY(lcUpdater, "vorn.updater")

namespace {

// Each text heads a failure message. The callers add the cause after a line break, or on the same
// line after kCopyFailed; kStillRunning is shown alone.
const QString kNoPackage = QStringLiteral("下载文件不存在，请检查是否有写入权限");
const QString kBadSignature = QStringLiteral("更新包签名校验失败");
const QString kDamaged = QStringLiteral("解压文件失败，请检查是否有写入权限");
const QString kCopyFailed = QStringLiteral("复制文件失败. Reason: ");
const QString kStillRunning = QStringLiteral("客户端仍在运行，请关闭后再点击确认");
// A signature has 64 bytes, so this bound just cuts off an answer that is something else. Anything
// up to it is kept and left to verify_package, which accepts the exact length alone.
constexpr qint64 kMaxSignatureBytes = 1024;

} // namespace

DownloadFile::DownloadFile(QWidget *parent)
    : DownloadFile(UpdateSettings::defaults(), parent)
{
}

// initWindow shows the window before its contents exist; the widgets made afterwards appear
// through the layouts they are added to. The two buttons start as children of the window and move
// to `widget` when its layout takes them.
DownloadFile::DownloadFile(const UpdateSettings &settings, QWidget *parent)
    : fluent::FramelessWindow(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("DownloadFile"));
    initWindow();

    network_manager = new QNetworkAccessManager(this);
    layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 80, 40, 40);
    layout->setSpacing(9);
    label = new fluent::SubtitleLabel(QStringLiteral("准备"), this);
    // Set directly because show_status measures progress_bar and widget, which are not made yet.
    m_status = label->text();
    push_button = new fluent::PrimaryPushButton(QStringLiteral("确认"), this);
    push_button->setMaximumWidth(150);
    connect(push_button, &QPushButton::clicked, this, &DownloadFile::download_file);
    widget = new QWidget(this);
    widget_layout = new QHBoxLayout(widget);
    button = new fluent::PrimaryPushButton(QStringLiteral("退出"), this);
    connect(button, &QPushButton::clicked, this, &DownloadFile::onbuttonclicked);
    button->setMaximumWidth(150);
    progress_bar = new fluent::ProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    label->setScaledContents(false);
    // Failure texts carry paths and system messages; they wrap instead of widening the window.
    label->setWordWrap(true);
    // They also carry entry names from the package: never taken for markup.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addWidget(progress_bar);
    layout->addWidget(widget);
    spacer = new QSpacerItem(20, 40, QSizePolicy::Expanding, QSizePolicy::Minimum);
    widget_layout->addItem(spacer);
    widget_layout->addWidget(push_button, 0, Qt::AlignRight);
    widget_layout->addWidget(button, 0, Qt::AlignLeft);

    // No margins of its own around the button row: the status line needs the room.
    widget_layout->setContentsMargins(0, 0, 0, 0);

    // Taken once, so a later change of the process's working directory does not move the target of
    // the copy.
    m_current_dir = QDir::currentPath();
    // A subfolder of its own: clear_directory empties this folder completely at each run, so it
    // must not be the configured download folder itself, where other files may lie.
    m_update_dir = QDir(cfg().get(cfg().downloadFolder).toString()).filePath(QStringLiteral("download"));
    // mkpath also succeeds when the folder is already there.
    m_ready = QDir().mkpath(m_update_dir);
    outFile = QDir(m_update_dir).filePath(QStringLiteral("updatefile.zip"));
    url = m_settings.package_url;
    if (!m_ready)
        qCWarning(lcUpdater) << "the work folder cannot be made:" << m_update_dir;
}

DownloadFile::~DownloadFile() = default;

QString DownloadFile::status_text() const
{
    return m_status;
}

void DownloadFile::show_status(const QString &text)
{
    m_status = text;
    // A long path has no blanks to wrap at: a zero-width space after each separator gives it
    // break chances, so it wraps within the window instead of being cut.
    QString shown = text;
    // The added characters go into the label alone. m_status keeps the plain text, so a path taken
    // from status_text can still be used.
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200b")).replace(QLatin1Char('\\'), QStringLiteral("\\\u200b"));
    label->setText(shown);
    const QMargins margins = layout->contentsMargins();
    const int text_width = width() - margins.left() - margins.right();
    // What is left for the text between the margins, above the bar and the button row. At 400 by
    // 250 with margins of 40, 80, 40 and 40, the text is 320 px wide, and its height is 250 - 80 -
    // 40 = 130 px less the bar, the buttons and two gaps of 9 px.
    const int room = height() - margins.top() - margins.bottom() - progress_bar->sizeHint().height()
        - widget->sizeHint().height() - 2 * layout->spacing();
    QFont font = label->font();
    // The largest size is tried first and the first that fits is kept. When none fits, the loop
    // runs out with 10 px set. Each call starts again at 20, so a short text after a long one
    // grows back.
    for (const int size : {20, 16, 14, 13, 12, 11, 10}) {
        font.setPixelSize(size);
        // The height of 10000 puts no limit on the wrapped text, so the result is the height it
        // really needs at this width.
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, text_width, 10000), Qt::TextWordWrap, shown);
        if (needed.height() <= room)
            break;
    }
    label->setFont(font);
}

int DownloadFile::progress() const
{
    return progress_bar->value();
}

QPushButton *DownloadFile::confirm_button() const
{
    return push_button;
}

QPushButton *DownloadFile::quit_button() const
{
    return button;
}

void DownloadFile::initWindow()
{
    resize(400, 250);
    const ThemeSetting theme = init_theme();
    // A missing mode and any value other than "Dark" give the light theme.
    const bool dark = theme.mode.value_or(QString()) == QStringLiteral("Dark");
    const QColor background = fluent::window_background(dark);
    fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
    const QColor color(theme.color.value_or(QStringLiteral("#fe7241")));
    // A colour in the settings that QColor cannot read falls back to the same value as a missing
    // one, #fe7241.
    fluent::setThemeColor(color.isValid() ? color : QColor(0xfe, 0x72, 0x41));
    // The selector is the class name, so renaming the class or moving it into a namespace would
    // lose the background. A QWidget subclass also needs WA_StyledBackground to paint a background
    // from a style sheet.
    setStyleSheet(QStringLiteral("DownloadFile{background: ") + background.name() + QStringLiteral("}"));
    setAttribute(Qt::WA_StyledBackground);

    // value(0) gives a null pointer for an empty list, and the window then stays where the
    // platform puts it.
    if (const QScreen *screen = QGuiApplication::screens().value(0)) {
        const QRect area = screen->availableGeometry();
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    setTitleBar(new fluent::SplitTitleBar(this));
    titleBar()->raise();
    setWindowIcon(QIcon(ICON_URL()));
    setWindowTitle(QStringLiteral("升级程序"));
    titleBar()->minBtn->hide();
    titleBar()->maxBtn->hide();
    show();
}

void DownloadFile::onbuttonclicked()
{
    close();
}

// Starts a run and returns as soon as the request is under way; the rest happens in the slots of
// the reply.
void DownloadFile::download_file()
{
    // One run at a time: a second press while a run is under way (its restart included)
    // would only start a second download and schedule a second restart.
    if (m_running)
        return;
    m_running = true;
    button->setEnabled(false);
    // Must come before the package file is made, since that file lies in the folder being emptied,
    // as do the folders unpacked by earlier runs.
    clear_directory(m_update_dir);
    // The bar moves by stages and does not count bytes: 30 during the transfers, 60 when they are
    // over or have failed, 90 after unpacking, 100 after the copy.
    progress_bar->setValue(30);
    show_status(QStringLiteral("正在下载..."));

    // Only bytes this run receives are ever checked: they go into a file made new here.
    m_package.close();
    // QFile takes a new name only while it is closed, hence the close before it.
    m_package.setFileName(outFile);
    QFile::remove(outFile);
    // NewOnly fails if something still has this name, a link included, instead of writing through
    // it. ReadWrite is needed because unzip_file reads the package back through this same open
    // file.
    if (!m_package.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        qCWarning(lcUpdater) << "the package file cannot be made:" << outFile << m_package.errorString();
        progress_bar->setValue(60);
        end_run(kNoPackage + QStringLiteral("\n原因：") + m_package.errorString());
        return;
    }
    // These three still hold the values of the previous run. An old m_download_error would make
    // on_package_data ignore all data, and old signature bytes would be put in front of the new
    // ones.
    m_received = 0;
    m_download_error.clear();
    m_signature.clear();

    QNetworkRequest request(url);
    // This limits the time without any data, not the length of the download: a slow transfer that
    // keeps moving is not cut off.
    request.setTransferTimeout(m_settings.stall_ms);
    m_reply = network_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadFile::on_package_data);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadFile::handle_reply);
}

// Empties the folder but keeps the folder itself. An entry that cannot be removed is reported and
// the loop goes on; if it is the old package file, the NewOnly open in download_file stops the
// run.
void DownloadFile::clear_directory(const QString &directory_path)
{
    show_status(QStringLiteral("正在设置目录..."));
    // Hidden and System are needed to see dot files and links whose target is gone, which the
    // plain filter leaves out.
    QDirIterator it(directory_path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        bool removed = false;
        QString reason;
        // Links are tested first because isDir follows them: a link to a folder would otherwise
        // reach removeRecursively, which would empty the folder it points to. QFile::remove takes
        // away the link itself.
        if (entry.isSymLink() || entry.isFile()) {
            QFile file(entry.absoluteFilePath());
            removed = file.remove();
            reason = file.errorString();
        } else if (entry.isDir()) {
            removed = QDir(entry.absoluteFilePath()).removeRecursively();
            reason = QStringLiteral("not everything inside could be removed");
        } else {
            // Neither link, file nor folder, for instance a socket; it is left in place.
            continue;
        }
        if (!removed)
            show_status(QStringLiteral("设置目录失败 ") + entry.absoluteFilePath() + QStringLiteral(". Reason: ") + reason);
    }
}

void DownloadFile::on_package_data()
{
    if (m_reply == nullptr || !m_download_error.isEmpty())
        return;
    const QByteArray data = m_reply->readAll();
    // Checked before the write, so the file does not grow past the limit. m_received is at most
    // the limit here, so the subtraction cannot go negative: with a limit of 100 and 90 received,
    // a block of 10 passes and one of 11 stops the download.
    if (data.size() > m_settings.max_package_bytes - m_received) {
        // Set before abort, because abort makes the reply emit finished, and handle_reply must
        // find this reason there to show it in place of a plain cancellation.
        m_download_error = QStringLiteral("原因：更新包大于 %1 字节").arg(m_settings.max_package_bytes);
        m_reply->abort();
        return;
    }
    if (m_package.write(data) != data.size()) {
        m_download_error = QStringLiteral("原因：") + m_package.errorString();
        m_reply->abort();
        return;
    }
    m_received += data.size();
}

// Callers rely on the text starting with "原因：": on_signature_reply replaces that beginning with a
// longer one.
QString DownloadFile::network_cause(QNetworkReply *reply) const
{
    // Without an HTTP answer the attribute is missing and the status is 0, so a status above 0
    // means that the server did reply.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("原因：服务器拒绝连接");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("原因：连接被服务器关闭");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("原因：找不到服务器 %1").arg(reply->url().host());
    // Dividing by 1000.0 keeps fractions: a limit of 1500 ms is shown as 1.5 seconds.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Only the stall limit cancels a reply that this window did not abort itself.
        return QStringLiteral("原因：%1 秒内没有收到数据").arg(m_settings.stall_ms / 1000.0);
    default:
        // A reply such as 404 arrives as an error with a status and is named by its number; errors
        // without a status fall through to Qt's own text.
        if (status > 0)
            return QStringLiteral("原因：服务器回答 HTTP %1").arg(status);
        return QStringLiteral("原因：") + reply->errorString();
    }
    return status > 0 && status != 200 ? QStringLiteral("原因：服务器回答 HTTP %1").arg(status) : QString();
}

void DownloadFile::handle_reply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // A signal from a reply that is no longer the current one must not touch the state of this
    // run.
    if (reply == nullptr || reply != m_reply)
        return;
    // Bytes can still be waiting when finished arrives; without this last read the end of the
    // package could be missing.
    if (reply->error() == QNetworkReply::NoError && m_download_error.isEmpty())
        on_package_data();
    // m_download_error is tested again because the last read can itself hit the size limit or a
    // write error.
    if (reply->error() != QNetworkReply::NoError || !m_download_error.isEmpty()) {
        const QString why = m_download_error.isEmpty() ? network_cause(reply) : m_download_error;
        // The query part of the address is kept out of the log.
        qCWarning(lcUpdater) << "download failed:" << url.toString(QUrl::RemoveQuery) << reply->errorString() << why;
        show_status(QStringLiteral("下载失败: ") + reply->errorString());
        // Not deleted at once: this slot runs inside a signal of the reply, possibly within the
        // abort call in on_package_data.
        reply->deleteLater();
        m_reply = nullptr;
        // Whatever arrived is not used; the run ends here.
        drop_package();
        progress_bar->setValue(60);
        end_run(kNoPackage + QLatin1Char('\n') + why);
        return;
    }
    reply->deleteLater();
    m_reply = nullptr;
    // QFile buffers writes, so a full disk may show up here first. Caught here, it is reported as
    // a write error and not as a wrong signature.
    if (!m_package.flush()) {
        qCWarning(lcUpdater) << "the package cannot be written:" << m_package.errorString();
        const QString why = QStringLiteral("原因：") + m_package.errorString();
        drop_package();
        progress_bar->setValue(60);
        end_run(kNoPackage + QLatin1Char('\n') + why);
        return;
    }
    fetch_signature();
}

void DownloadFile::fetch_signature()
{
    QUrl address = url;
    // The suffix goes on the path, so a query stays behind it: "/a.zip?x=1" becomes
    // "/a.zip.sig?x=1".
    address.setPath(address.path() + QStringLiteral(".sig"));
    QNetworkRequest request(address);
    request.setTransferTimeout(m_settings.stall_ms);
    m_reply = network_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reply == nullptr)
            return;
        m_signature += m_reply->readAll();
        // Nothing follows the abort, since on_signature_reply may already have run and cleared
        // m_reply when it returns. The oversized m_signature tells that method why the reply was
        // cancelled.
        if (m_signature.size() > kMaxSignatureBytes)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &DownloadFile::on_signature_reply);
}

// A failed fetch does not end the run here. It leaves an empty signature and a reason, and
// unzip_file refuses the package with that reason, so a package without a signature and one with a
// wrong signature take the same way out.
void DownloadFile::on_signature_reply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply == nullptr || reply != m_reply)
        return;
    m_signature_error.clear();
    if (reply->error() == QNetworkReply::NoError) {
        m_signature += reply->readAll();
    } else {
        // The size is looked at first, because an abort for size would otherwise be reported by
        // network_cause as a stall.
        m_signature_error = m_signature.size() > kMaxSignatureBytes
            ? QStringLiteral("原因：签名文件大于 %1 字节").arg(kMaxSignatureBytes)
            : network_cause(reply).replace(QStringLiteral("原因："), QStringLiteral("原因：签名下载失败，"));
        m_signature.clear(); // no signature: the package is refused below
        qCWarning(lcUpdater) << "signature download failed:" << reply->errorString();
    }
    reply->deleteLater();
    m_reply = nullptr;
    progress_bar->setValue(60);
    unzip_file();
}

void DownloadFile::unzip_file()
{
    show_status(QStringLiteral("正在解压..."));
    if (!m_package.isOpen() || m_package.size() == 0) {
        drop_package();
        end_run(kNoPackage + QStringLiteral("\n原因：服务器送来的更新包是空的"));
        return;
    }
    // The check and the unpacking read the same open file, so nothing can be put in its
    // place between them.
    if (!m_package.seek(0) || !update::verify_package(m_package, m_signature, m_settings.public_key)) {
        qCWarning(lcUpdater) << "the package's signature does not verify" << m_signature_error;
        drop_package();
        end_run(kBadSignature + QLatin1Char('\n')
                + (m_signature_error.isEmpty() ? QStringLiteral("原因：签名与更新包不符") : m_signature_error));
        return;
    }
    // Into a folder made new for this run: nothing another process put in the work folder
    // meanwhile is written through or read back.
    const update::UnpackResult result = update::unpack_package(m_package, m_update_dir, m_settings.max_package_bytes);
    if (result.status != update::UnpackResult::Status::Done) {
        qCWarning(lcUpdater) << "unpacking failed:" << result.error;
        drop_package();
        end_run(kDamaged + QLatin1Char('\n') + result.error);
        return;
    }
    // replace_file works from this list and not from what lies in the folder, so it must be set
    // before that call.
    m_tree = result.tree;
    progress_bar->setValue(90);
    replace_file();
    // The zip file goes whatever the copy's outcome; the copy needs just the unpacked files.
    drop_package();
}

void DownloadFile::replace_file()
{
    show_status(QStringLiteral("正在复制文件..."));
    const QString program = QDir(m_current_dir).filePath(platform::executable_name(m_settings.program_stem));
    // Enabled ahead of the checks, so that the window can be closed after every outcome of this
    // method.
    button->setEnabled(true);
    // The working directory need not be an installation. Without the main program in it, nothing
    // is copied there.
    if (!QFileInfo(program).isFile()) {
        end_run(kCopyFailed + QStringLiteral("main program not found in ") + m_current_dir);
        return;
    }
    // Only this installation's main program counts; a list that cannot be had is a failure.
    QString list_error;
    // Three answers: no value when the list of programs could not be had, true when the program
    // runs, false when the copy may go ahead.
    const std::optional<bool> running = platform::is_program_file_running(program, &list_error);
    if (!running) {
        end_run(kCopyFailed + list_error);
        return;
    }
    // Nothing waits for the program to close. The next press of the confirm button starts a whole
    // new run, download included.
    if (*running) {
        end_run(kStillRunning);
        return;
    }
    if (const std::optional<QString> error = update::copy_and_replace(m_tree, m_current_dir)) {
        qCWarning(lcUpdater) << "copy failed, the installation is unchanged:" << *error;
        end_run(kCopyFailed + *error);
        return;
    }
    progress_bar->setValue(100);
    show_status(QStringLiteral("更新完成，正在重新启动..."));
    QTimer::singleShot(m_settings.restart_delay_ms, this, &DownloadFile::run_exe);
    emit runEndedSignal(true);
}

void DownloadFile::run_exe()
{
    QString error;
    if (!platform::start_program_by_bare_name(m_settings.program_stem, &error)) {
        // No signal here: replace_file has already emitted runEndedSignal(true) for this run.
        // Clearing m_running lets the user press confirm again.
        m_running = false;
        show_status(QStringLiteral("启动客户端失败. Reason: ") + error);
        return;
    }
    show_status(QStringLiteral("更新完成"));
    m_running = false;
    close();
}

// m_running is cleared before the signal goes out, so a slot connected to it already sees
// is_running() as false.
void DownloadFile::end_run(const QString &text)
{
    show_status(text);
    m_running = false;
    emit runEndedSignal(false);
}

void DownloadFile::drop_package()
{
    // Closed first because Windows does not delete an open file. A file that is already closed or
    // gone does no harm, and one that cannot be removed is tried again by the next run.
    m_package.close();
    if (QFileInfo::exists(outFile) && !QFile::remove(outFile))
        qCWarning(lcUpdater) << "the package file cannot be removed:" << outFile;
}
