#include "login/login_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/logger.h"
#include "login/login_log.h"
#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "fluent/check_box.h"
#include "fluent/line_edit.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"
#include "login/exempt_accounts.h"
#include "login/setting_user.h"
#include "mainwindow/main_window.h"
#include "platform/platform.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "store/symbol_managers.h"

namespace {

const QString kPicture = QStringLiteral(":/tamk/images/background.jpg");

} // namespace

LoginWindow::LoginWindow(QWidget *parent)
    : fluent::FramelessWindow(parent)
{
    setupUi(this);
    initWindows();
    resize(750, 500);
    connect(pushButton_3, &QAbstractButton::clicked, this, &LoginWindow::login_from);
    // The box was just ticked by the form; it is read here only.
    if (checkBox_3->isChecked())
        get_user_data();
}

LoginWindow::~LoginWindow()
{
    // The main window and the session objects go before the worker; a worker thread
    // still running is never destroyed.
    m_home_window.reset();
    m_session.reset();
    if (m_thread) {
        m_thread->stop();
        retire_worker();
    }
}

QWidget *LoginWindow::home_window() const
{
    return m_home_window.get();
}

void LoginWindow::initWindows()
{
    const ThemeSetting setting = init_theme();
    const bool dark = setting.mode.value_or(QString()) == QStringLiteral("Dark");
    const QColor background = fluent::window_background(dark);
    // The theme of the whole application, applied (not saved) once here.
    fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
    const QColor color(setting.color.value_or(QStringLiteral("#fe7241")));
    if (color.isValid())
        fluent::setThemeColor(color);
    setStyleSheet(QStringLiteral("LoginWindow{background: ") + background.name() + QStringLiteral("}"));

    setWindowIcon(QIcon(ICON_URL()));
    setWindowTitle(APP_NAME);

    // Centred on the first screen's available area (its own offset is not added).
    if (const QList<QScreen *> screens = QGuiApplication::screens(); !screens.isEmpty()) {
        const QRect desktop = screens.first()->availableGeometry();
        move(desktop.width() / 2 - width() / 2, desktop.height() / 2 - height() / 2);
    }

    auto *bar = new fluent::SplitTitleBar(this);
    setTitleBar(bar);
    bar->raise();
    bar->minBtn->hide();
    bar->maxBtn->hide();

    // The picture is scaled by resizeEvent. Its size must not push the window wider, and
    // the picture takes whatever the 360-px entry column leaves.
    label->setScaledContents(false);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    stackedWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // No window effect on this platform layer: the Windows 11 Mica backdrop is the
    // platform's, and isWin11() is false elsewhere.
}

void LoginWindow::get_user_data()
{
    const std::optional<SavedUser> saved = DB().query_save_user();
    if (!saved)
        return;
    m_username = saved->username;
    lineEdit_10->setText(saved->username);
    lineEdit_9->setText(saved->password);
}

bool LoginWindow::is_valid_phone_number(const QString &username)
{
    if (username == QStringLiteral("admin") || exempt_account_names().contains(username))
        return true;
    // ASCII digits only, and the whole text ("\d" and "$" would let other scripts' digits
    // and a trailing line break through).
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("1[3-9][0-9]{9}|\\+1[0-9]{10}")));
    return pattern.match(username).hasMatch();
}

void LoginWindow::login_from()
{
    const QString username = lineEdit_10->text();
    const QString password = lineEdit_9->text();
    if (username.isEmpty() || password.isEmpty()) {
        showDialog(QStringLiteral("错误"), QStringLiteral("请输入用户名密码"));
        return;
    }
    if (!is_valid_phone_number(username)) {
        showDialog(QStringLiteral("错误"), QStringLiteral("请输入正确的手机号"));
        return;
    }
    // Characters as the user sees them: code points, not UTF-16 units.
    if (password.toUcs4().size() < 6) {
        showDialog(QStringLiteral("错误"), QStringLiteral("密码不能少于6位"));
        return;
    }
    m_username = username;
    m_password = password;

    // The previous worker has reported; its thread may still be finishing run().
    if (m_thread) {
        m_thread->stop();
        m_thread->wait();
        m_thread.reset();
    }
    m_thread = std::make_unique<SettingUser>(username, password);
    SettingUser *worker = m_thread.get();
    connect(
        worker, &SettingUser::finished, this,
        [this, worker](const QString &text) {
            // A report that crossed a stop on its way is dropped: after stop, nothing.
            if (worker != m_thread.get() || !worker->running())
                return;
            setting_finished(text);
        },
        Qt::QueuedConnection);
    stackedWidget->setCurrentIndex(1);
    worker->start();
}

void LoginWindow::setting_finished(const QString &text)
{
    if (text.isEmpty()) {
        showDialog(QStringLiteral("网络连接失败"), QStringLiteral("请检查网络"));
        stackedWidget->setCurrentIndex(0);
    } else if (text == login::kLoginOk) {
        showDialog(QStringLiteral("登陆提示"), login::kLoginOk);
        login_success();
    } else if (text == login::kUpdate) {
        updateDialog(login::kUpdate, QStringLiteral("有新版本，是否更新？"));
    } else {
        showDialog(QStringLiteral("错误"), text);
        stackedWidget->setCurrentIndex(0);
    }
}

void LoginWindow::showDialog(const QString &title, const QString &content)
{
    fluent::MessageBox::show_dialog(title, content, this);
}

void LoginWindow::updateDialog(const QString &title, const QString &content)
{
    fluent::MessageBox box(title, content, this);
    box.cancelButton->setText(QStringLiteral("取消"));
    if (box.exec() == QDialog::Accepted)
        hand_over_to_updater();
    else
        login_success();
}

void LoginWindow::hand_over_to_updater()
{
    stop_thread();
    QString error;
    if (!platform::start_program_by_bare_name(QStringLiteral("updater"), &error)) {
        logger::error(lcLogin, QStringLiteral("cannot start the updater: ") + error);
        showDialog(QStringLiteral("错误"), QStringLiteral("无法启动更新程序：") + error);
        login_success();
        return;
    }
    // No logout and no quit path: the updater restarts the program, which logs in again.
    // Ending the event loop also asks the windows to close; this one then only closes.
    m_handed_over = true;
    QApplication::quit();
}

void LoginWindow::login_success()
{
    if (m_main_started)
        return;
    hide();
    WS().init_ws(m_username);
    // The shared objects of a logged-in session, just before the main window; the scope
    // takes them down in reverse order with this window.
    m_session = std::make_unique<SharedScope>();
    m_session->install(std::make_unique<ChartSymbolManager>(DB()));
    m_session->install(std::make_unique<TableSymbolManager>());
    m_session->install(std::make_unique<SelectSymbolManager>(DB()));
    m_session->install(std::make_unique<SignalBus>());
    stop_thread();
    // From here on the main window owns the way out (its quit path), also while it is
    // still being built. With the window hidden in the tray, closing some other window
    // (a dialog, a picture, the video player) must not end the program behind the quit
    // path's back: only the quit path ends it now.
    m_main_started = true;
    QApplication::setQuitOnLastWindowClosed(false);
    m_home_window = std::make_unique<MainWindow>(m_username);
}

void LoginWindow::stop_thread()
{
    if (m_thread && m_thread->running())
        m_thread->stop();
}

void LoginWindow::retire_worker()
{
    if (!m_thread)
        return;
    // A worker blocked in a request ends when the request does: cancel requests until
    // it has (a request it starts after one cancel is caught by the next).
    const QDeadlineTimer deadline(2000);
    while (!m_thread->wait(50) && !deadline.hasExpired()) {
        if (shared::installed<RequestLauncher>())
            QX().stop();
    }
    if (m_thread->isRunning()) {
        SettingUser *worker = m_thread.release();
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        return;
    }
    m_thread.reset();
}

void LoginWindow::resizeEvent(QResizeEvent *event)
{
    fluent::FramelessWindow::resizeEvent(event);
    // Covers the whole label, aspect kept; what lies beyond its edges is cut off.
    label->setPixmap(QPixmap(kPicture).scaled(label->size(), Qt::KeepAspectRatioByExpanding,
                                              Qt::SmoothTransformation));
}

void LoginWindow::shut_down()
{
    if (m_shut_down)
        return;
    m_shut_down = true;
    // Each step runs whatever the others did. The logout is bounded, so a service that
    // does not answer cannot keep the program from ending.
    const QString token = USER_INFO().token();
    QX().request_within(QUIT_LOGOUT_LIMIT, QStringLiteral("logout"));
    stop_thread();
    WS().stop();
    QX().stop();
    // The attempt's own store reads end before the store closes.
    retire_worker();
    // A login that was answered while the window closed has left a session behind.
    if (USER_INFO().token() != token)
        QX().request_within(QUIT_LOGOUT_LIMIT, QStringLiteral("logout"));
    DB().stop_db();
}

void LoginWindow::closeEvent(QCloseEvent *event)
{
    if (!m_handed_over && !m_main_started)
        shut_down();
    event->accept();
}
