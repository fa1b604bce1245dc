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

const QString kNoPackage = QStringLiteral("下载文件不存在，请检查是否有写入权限");
const QString kBadSignature = QStringLiteral("更新包签名校验失败");
const QString kDamaged = QStringLiteral("解压文件失败，请检查是否有写入权限");
const QString kCopyFailed = QStringLiteral("复制文件失败. Reason: ");
const QString kStillRunning = QStringLiteral("客户端仍在运行，请关闭后再点击确认");
constexpr qint64 kMaxSignatureBytes = 1024;

} // namespace

DownloadFile::DownloadFile(QWidget *parent)
    : DownloadFile(UpdateSettings::defaults(), parent)
{
}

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
    layout->addWidget(label);
    layout->addWidget(progress_bar);
    layout->addWidget(widget);
    spacer = new QSpacerItem(20, 40, QSizePolicy::Expanding, QSizePolicy::Minimum);
    widget_layout->addItem(spacer);
    widget_layout->addWidget(push_button, 0, Qt::AlignRight);
    widget_layout->addWidget(button, 0, Qt::AlignLeft);

    m_current_dir = QDir::currentPath();
    m_update_dir = QDir(cfg().get(cfg().downloadFolder).toString()).filePath(QStringLiteral("download"));
    m_ready = QDir().mkpath(m_update_dir);
    // The package unpacks into a folder of its own, so no entry can land on the package
    // file it is read from.
    m_unpack_dir = QDir(m_update_dir).filePath(QStringLiteral("unpacked"));
    outFile = QDir(m_update_dir).filePath(QStringLiteral("updatefile.zip"));
    url = m_settings.package_url;
    if (!m_ready)
        qCWarning(lcUpdater) << "the work folder cannot be made:" << m_update_dir;
}

DownloadFile::~DownloadFile() = default;

QString DownloadFile::status_text() const
{
    return label->text();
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
    const bool dark = theme.mode.value_or(QString()) == QStringLiteral("Dark");
    const QColor background = fluent::window_background(dark);
    fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
    const QColor color(theme.color.value_or(QStringLiteral("#fe7241")));
    fluent::setThemeColor(color.isValid() ? color : QColor(0xfe, 0x72, 0x41));
    setStyleSheet(QStringLiteral("DownloadFile{background: ") + background.name() + QStringLiteral("}"));
    setAttribute(Qt::WA_StyledBackground);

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

void DownloadFile::download_file()
{
    // One run at a time: a second press while a run is under way (its restart included)
    // would only start a second download and schedule a second restart.
    if (m_running)
        return;
    m_running = true;
    button->setEnabled(false);
    clear_directory(m_update_dir);
    progress_bar->setValue(30);
    label->setText(QStringLiteral("正在下载..."));

    // Only bytes this run receives are ever checked: they go into a file made new here.
    m_package.close();
    m_package.setFileName(outFile);
    QFile::remove(outFile);
    if (!m_package.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        qCWarning(lcUpdater) << "the package file cannot be made:" << outFile << m_package.errorString();
        progress_bar->setValue(60);
        end_run(kNoPackage);
        return;
    }
    m_received = 0;
    m_download_error.clear();
    m_signature.clear();

    QNetworkRequest request(url);
    request.setTransferTimeout(m_settings.stall_ms);
    m_reply = network_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadFile::on_package_data);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadFile::handle_reply);
}

void DownloadFile::clear_directory(const QString &directory_path)
{
    label->setText(QStringLiteral("正在设置目录..."));
    QDirIterator it(directory_path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        bool removed = false;
        QString reason;
        if (entry.isSymLink() || entry.isFile()) {
            QFile file(entry.absoluteFilePath());
            removed = file.remove();
            reason = file.errorString();
        } else if (entry.isDir()) {
            removed = QDir(entry.absoluteFilePath()).removeRecursively();
            reason = QStringLiteral("not everything inside could be removed");
        } else {
            continue;
        }
        if (!removed)
            label->setText(QStringLiteral("设置目录失败 ") + entry.absoluteFilePath() + QStringLiteral(". Reason: ") + reason);
    }
}

void DownloadFile::on_package_data()
{
    if (m_reply == nullptr || !m_download_error.isEmpty())
        return;
    const QByteArray data = m_reply->readAll();
    if (data.size() > m_settings.max_package_bytes - m_received) {
        m_download_error = QStringLiteral("the package is larger than %1 bytes").arg(m_settings.max_package_bytes);
        m_reply->abort();
        return;
    }
    if (m_package.write(data) != data.size()) {
        m_download_error = m_package.errorString();
        m_reply->abort();
        return;
    }
    m_received += data.size();
}

void DownloadFile::handle_reply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply == nullptr || reply != m_reply)
        return;
    if (reply->error() == QNetworkReply::NoError && m_download_error.isEmpty())
        on_package_data();
    if (reply->error() != QNetworkReply::NoError || !m_download_error.isEmpty()) {
        const QString why = m_download_error.isEmpty() ? reply->errorString() : m_download_error;
        qCWarning(lcUpdater) << "download failed:" << url.toString(QUrl::RemoveQuery) << why;
        label->setText(QStringLiteral("下载失败: ") + why);
        reply->deleteLater();
        m_reply = nullptr;
        // Whatever arrived is not used; the run ends here.
        drop_package();
        progress_bar->setValue(60);
        end_run(kNoPackage);
        return;
    }
    reply->deleteLater();
    m_reply = nullptr;
    if (!m_package.flush()) {
        qCWarning(lcUpdater) << "the package cannot be written:" << m_package.errorString();
        drop_package();
        progress_bar->setValue(60);
        end_run(kNoPackage);
        return;
    }
    fetch_signature();
}

void DownloadFile::fetch_signature()
{
    QUrl address = url;
    address.setPath(address.path() + QStringLiteral(".sig"));
    QNetworkRequest request(address);
    request.setTransferTimeout(m_settings.stall_ms);
    m_reply = network_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reply == nullptr)
            return;
        m_signature += m_reply->readAll();
        if (m_signature.size() > kMaxSignatureBytes)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &DownloadFile::on_signature_reply);
}

void DownloadFile::on_signature_reply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply == nullptr || reply != m_reply)
        return;
    if (reply->error() == QNetworkReply::NoError)
        m_signature += reply->readAll();
    else
        m_signature.clear(); // no signature: the package is refused below
    if (reply->error() != QNetworkReply::NoError)
        qCWarning(lcUpdater) << "signature download failed:" << reply->errorString();
    reply->deleteLater();
    m_reply = nullptr;
    progress_bar->setValue(60);
    unzip_file();
}

void DownloadFile::unzip_file()
{
    label->setText(QStringLiteral("正在解压..."));
    if (!m_package.isOpen() || m_package.size() == 0) {
        drop_package();
        end_run(kNoPackage);
        return;
    }
    // The check and the unpacking read the same open file, so nothing can be put in its
    // place between them.
    if (!m_package.seek(0) || !update::verify_package(m_package, m_signature, m_settings.public_key)) {
        qCWarning(lcUpdater) << "the package's signature does not verify";
        drop_package();
        end_run(kBadSignature);
        return;
    }
    if (!m_package.seek(0)) {
        drop_package();
        end_run(kDamaged);
        return;
    }
    QDir().mkpath(m_unpack_dir);
    const update::UnpackResult result = update::unpack_package(m_package, m_unpack_dir, m_settings.max_package_bytes);
    if (result.status != update::UnpackResult::Status::Done) {
        qCWarning(lcUpdater) << "unpacking failed:" << result.error;
        drop_package();
        end_run(kDamaged);
        return;
    }
    progress_bar->setValue(90);
    replace_file();
    drop_package();
}

void DownloadFile::replace_file()
{
    label->setText(QStringLiteral("正在复制文件..."));
    const QString program = platform::executable_name(m_settings.program_stem);
    button->setEnabled(true);
    if (!QFileInfo(QDir(m_current_dir).filePath(program)).isFile()) {
        end_run(kCopyFailed + QStringLiteral("main program not found in ") + m_current_dir);
        return;
    }
    if (platform::is_program_running(m_settings.program_stem)) {
        end_run(kStillRunning);
        return;
    }
    if (const std::optional<QString> error = update::copy_and_replace(m_unpack_dir, m_current_dir)) {
        qCWarning(lcUpdater) << "copy failed, the installation is unchanged:" << *error;
        end_run(kCopyFailed + *error);
        return;
    }
    progress_bar->setValue(100);
    label->setText(QStringLiteral("更新完成，正在重新启动..."));
    QTimer::singleShot(m_settings.restart_delay_ms, this, &DownloadFile::run_exe);
    emit runEndedSignal(true);
}

void DownloadFile::run_exe()
{
    QString error;
    if (!platform::start_program_by_bare_name(m_settings.program_stem, &error)) {
        m_running = false;
        label->setText(QStringLiteral("启动客户端失败. Reason: ") + error);
        return;
    }
    label->setText(QStringLiteral("更新完成"));
    m_running = false;
    close();
}

void DownloadFile::end_run(const QString &text)
{
    label->setText(text);
    m_running = false;
    emit runEndedSignal(false);
}

void DownloadFile::drop_package()
{
    m_package.close();
    if (QFileInfo::exists(outFile) && !QFile::remove(outFile))
        qCWarning(lcUpdater) << "the package file cannot be removed:" << outFile;
}
