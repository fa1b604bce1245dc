/*
 * Builds the working window in steps, switches its pages and shuts the program down. A click on a
 * page or board item lands in one of the show_ methods, which brings the page forward and ends the
 * messages of what was left. The flags m_constructed, m_splash_pending and m_quitting tie the
 * phases together, because events are let through during construction and a quit or a splash
 * request can arrive before the pages exist. Quitting can be requested repeatedly, but its steps
 * run once, in an order that keeps the request service up until the logout has been tried.
 */
#include "mainwindow/main_window.h"

#include <chrono>
#include <exception>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "backend/heartbeat_worker.h"
#include "backend/request_launcher.h"
#include "chart/chart_interface.h"
#include "core/config.h"
#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "fluent/fluent_icon.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"
#include "fluent/splash_screen.h"
#include "mainwindow/main_pages.h"
#include "mainwindow/setting_window.h"
#include "mainwindow/title_bar.h"
#include "mainwindow/view_window.h"
#include "platform/platform.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "style/icon.h"

namespace {

using namespace std::chrono_literals;

// One step of the quit path: whatever goes wrong in it, the next one runs.
void quit_step(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &) {
    } catch (...) {
    }
}

const QMap<QString, QString> &market_of_label()
{
    // The keys are the button texts, so show_table() uses the map both to translate a label and to
    // reject an unknown one.
    static const QMap<QString, QString> map{{QStringLiteral("股票"), QStringLiteral("stock")},
                                            {QStringLiteral("期货"), QStringLiteral("future")},
                                            {QStringLiteral("外盘"), QStringLiteral("foreign")},
                                            {QStringLiteral("指数"), QStringLiteral("index")}};
    return map;
}

} // namespace

MainWindow::MainWindow(const QString &name, QWidget *parent)
    : fluent::MSFluentWindow(parent)
    , username(name)
{
    // Each step that lets events through may have run the quit path ("退出" in the tray):
    // construction then stops where it is.
    initWindow();
    if (m_quitting)
        return;
    tray_icon = new QSystemTrayIcon(this);
    set_win_tray();
    teach_window = new TeachWindow(this);
    if (m_quitting)
        return;
    view_window = new ViewWindow(this);
    // Connected before the remaining pages are built: a signal raised meanwhile is remembered in
    // m_splash_pending instead of being lost.
    connect(view_window->chart, &ChartInterface::closeSplashSignal, this, &MainWindow::close_splash);
    if (m_quitting)
        return;
    table_window = new TableWindow(this);
    setting_window = new SettingWindow(this);
    // Needs all the pages to exist, since it puts their pointers into the stack and the
    // navigation.
    initNavigation();
    connectSignalToSlot();
    start_heartbeat();
    // Must be set before the deferred call below, because close_splash() only records the request
    // while this is false.
    m_constructed = true;
    // The chart may have drawn its first history while the pages were still being built.
    if (m_splash_pending)
        close_splash();
}

MainWindow::~MainWindow()
{
    // The heartbeat's destructor stops it and joins its thread.
    heartbeat.reset();
}

void MainWindow::start_heartbeat()
{
    if (m_quitting)
        return;
    if (heartbeat && heartbeat->isRunning())
        return;
    // Reached with no worker or a finished one; the assignment destroys the finished one.
    heartbeat = std::make_unique<HeartbeatWorker>(QX().settings(), USER_INFO());
    // Queued, so the slot runs in the window's thread, where it may open a dialog and touch
    // widgets. Connecting before start() keeps an early status from being missed.
    connect(heartbeat.get(), &HeartbeatWorker::status, this, &MainWindow::on_heartbeat_status, Qt::QueuedConnection);
    heartbeat->start();
}

void MainWindow::on_heartbeat_status(const QString &msg)
{
    // An empty message quits silently. Otherwise the modal box holds this call until the user
    // closes it, and only then does the quit path run.
    if (!msg.isEmpty())
        showDialog(QStringLiteral("登录提示"), msg);
    quit_and_hide_tray();
}

void MainWindow::connectSignalToSlot()
{
    // The settings page's Mica switch reaches the window through the bus, so neither needs a
    // pointer to the other.
    connect(&signalBus(), &SignalBus::micaEnableChanged, this, &MainWindow::setMicaEffectEnabled);
}

void MainWindow::initNavigation()
{
    stackedWidget->addWidget(view_window);
    stackedWidget->addWidget(teach_window);
    stackedWidget->addWidget(table_window);
    using fluent::FluentIcon;
    navigationInterface->addItem(QStringLiteral("Home"), FluentIcon(FluentIcon::HOME), QStringLiteral("首页"),
                                 [this] { show_chart(); });
    navigationInterface->addItem(QStringLiteral("Study"), Icon(Icon::STUDY), QStringLiteral("教学"),
                                 [this] { show_teach(); });
    navigationInterface->addItem(QStringLiteral("Select"), Icon(Icon::SET), QStringLiteral("自选"),
                                 [this] { show_select(); });
    const QList<std::pair<QString, Icon>> boards{{QStringLiteral("Stock"), Icon::STOCK},
                                                 {QStringLiteral("Future"), Icon::FUTURE},
                                                 {QStringLiteral("Foreign"), Icon::FOREIGN},
                                                 {QStringLiteral("Index"), Icon::STAR}};
    // Runs parallel to boards, and each text must also be a key of market_of_label(). For i = 1
    // the item "Future" gets the text "期货", and its click calls show_table("期货"), which selects
    // the market "future".
    const QStringList labels{QStringLiteral("股票"), QStringLiteral("期货"), QStringLiteral("外盘"), QStringLiteral("指数")};
    for (int i = 0; i < boards.size(); ++i) {
        const QString label = labels.at(i);
        // The label is captured by value because the click comes long after the loop variable is
        // gone.
        navigationInterface->addItem(boards.at(i).first, boards.at(i).second, label, [this, label] { show_table(label); });
    }
    addSubInterface(setting_window, FluentIcon(FluentIcon::SETTING), QStringLiteral("设置"),
                    fluent::NavigationItemPosition::BOTTOM);
}

void MainWindow::show_chart()
{
    // Pages can invoke this by name while the window is still being built, when later pages are
    // null.
    if (view_window == nullptr || table_window == nullptr)
        return;
    switchTo(view_window);
    SYMBOL().set_chart_symbol();
    table_window->end_table_msg();
    release_left_page();
}

void MainWindow::show_teach()
{
    if (teach_window == nullptr || view_window == nullptr || table_window == nullptr)
        return;
    switchTo(teach_window);
    view_window->chart->end_real_msg();
    table_window->end_table_msg();
    release_left_page();
}

void MainWindow::show_select()
{
    if (view_window == nullptr || table_window == nullptr)
        return;
    switchTo(view_window);
    view_window->show_select();
    table_window->end_table_msg();
    release_left_page();
}

void MainWindow::show_table(const QString &label)
{
    // An unknown label returns before anything changes, leaving the current page and its messages
    // running.
    if (table_window == nullptr || view_window == nullptr || !market_of_label().contains(label))
        return;
    switchTo(table_window);
    T_SYMBOL().set_table_symbol(market_of_label().value(label));
    view_window->chart->end_real_msg();
    release_left_page();
}

// What the page left behind (a board's rows, the objects deleted once the events of the
// switch have run) is freed by then; the heap hands it back to the system instead of
// keeping it for later, so a client that runs all day does not hold the peak of every
// page it has shown.
void MainWindow::release_left_page()
{
    // With this as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [] { platform::release_free_heap(); });
}

void MainWindow::initWindow()
{
    resize(960, 780);
    setMinimumWidth(960);
    setTitleBar(new CustomTitleBar(this));
    setMicaEffectEnabled(cfg().get(cfg().micaEnabled).toBool());
    setWindowIcon(QIcon(ICON_URL()));
    setWindowTitle(APP_NAME);
    // Takes windowIcon(), so the icon has to be set before this line.
    splashScreen = new fluent::SplashScreen(windowIcon(), this);
    splashScreen->setIconSize(QSize(144, 144));
    splashScreen->raise();
    const QRect desktop = QApplication::primaryScreen()->availableGeometry();
    const int w = desktop.width();
    const int h = desktop.height();
    // Centres the window: on an available area of 1920 × 1040, a 960 × 780 window goes to x = 960
    // - 480 = 480 and y = 520 - 390 = 130.
    move(w / 2 - width() / 2, h / 2 - height() / 2);
    show();
    // Lets the splash paint before the constructor goes on to build the pages. User events are
    // handled here as well, so the window can be closed at this point, with the tray icon and all
    // pages still null.
    QApplication::processEvents();
}

void MainWindow::close_splash()
{
    if (m_quitting)
        return;
    if (!m_constructed) {
        m_splash_pending = true;
        return;
    }
    m_splash_pending = false;
    // The key must match the one given in initNavigation(). This only marks the item; the page
    // itself is switched by the next line.
    navigationInterface->setCurrentItem(QStringLiteral("Study"));
    switchTo(teach_window);
    if (platform::is_win7()) {
        // Changing the window flags hides a visible window; showMaximized() below brings it back.
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    showMaximized();
    splashScreen->close();
}

void MainWindow::set_win_tray()
{
    tray_icon->setIcon(QIcon(ICON_URL()));
    max_action = new QAction(QStringLiteral("最大化"), this);
    hide_action = new QAction(QStringLiteral("隐藏"), this);
    quit_action = new QAction(QStringLiteral("退出"), this);
    connect(max_action, &QAction::triggered, this, &MainWindow::showMaximized);
    connect(hide_action, &QAction::triggered, this, &MainWindow::hide_window);
    connect(quit_action, &QAction::triggered, this, &MainWindow::quit_and_hide_tray);
    // The menu has no parent and setContextMenu() takes no ownership, so the unique_ptr owns it
    // and tray_menu is just a plain pointer to it.
    m_tray_menu = std::make_unique<QMenu>();
    tray_menu = m_tray_menu.get();
    tray_menu->addAction(max_action);
    tray_menu->addAction(hide_action);
    tray_menu->addAction(quit_action);
    tray_icon->setContextMenu(tray_menu);
    tray_icon->show();
    connect(tray_icon, &QSystemTrayIcon::activated, this, &MainWindow::on_tray_icon_activated);
}

void MainWindow::hide_window()
{
    hide();
}

void MainWindow::quit_and_hide_tray()
{
    // Set before any step runs, so that construction, start_heartbeat() and close_splash() stop if
    // a step lets events through.
    m_quitting = true;
    if (m_quit_count == 0) {
        // Counted before the steps, not after: a second request arriving during them, such as a
        // close event after "退出", skips straight to the tray icon and quit().
        ++m_quit_count;
        // A service that does not answer delays the end by the logout's limit at most.
        quit_step([] {
            // The logout goes first because it needs the request service, which is stopped three
            // steps later. The installed checks let a quit during construction pass over services
            // that are not set up yet.
            if (shared::installed<RequestLauncher>())
                QX().request_within(QUIT_LOGOUT_LIMIT, QStringLiteral("logout"));
        });
        quit_step([] {
            if (shared::installed<WSMain>())
                WS().stop();
        });
        quit_step([] {
            if (shared::installed<DBMain>())
                DB().stop_db();
        });
        quit_step([] {
            if (shared::installed<RequestLauncher>())
                QX().stop();
        });
        // stop() aborts a beat in flight, so the wait is short; a thread still running
        // after it is joined when the worker is destroyed, never destroyed running.
        if (heartbeat && heartbeat->isRunning()) {
            quit_step([this] {
                heartbeat->stop();
                heartbeat->wait(2000);
            });
        }
        quit_step([this] {
            if (table_window != nullptr)
                table_window->timer().stop();
        });
    }
    if (tray_icon != nullptr)
        tray_icon->hide();
    QApplication::quit();
}

void MainWindow::on_tray_icon_activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Context) {
        const QPoint global_pos = tray_icon->geometry().center();
        const int menu_height = tray_menu->sizeHint().height();
        // popup() takes the top-left corner, so the menu's height is subtracted to make it end at
        // the icon's centre. With the centre at y = 1060 and a height of 90, it opens at y = 970.
        tray_menu->popup(QPoint(global_pos.x(), global_pos.y() - menu_height));
    } else if (reason == QSystemTrayIcon::DoubleClick) {
        // A window that is merely minimised does not count as hidden and is left as it is.
        if (isHidden())
            showMaximized();
    }
}

void MainWindow::showMaximized()
{
    fluent::MSFluentWindow::showMaximized();
    if (!platform::is_win7())
        return;
    const QRect desktop = QApplication::primaryScreen()->availableGeometry();
    // On an area of 1920 × 1040 at the origin this gives 1928 × 1048 at (-8, -8): the right and
    // bottom edges meet the area's, while 8 pixels hang off at the left and top. The margins below
    // push the title bar and the navigation back into view by the same 8 pixels, so the numbers
    // must change together.
    resize(desktop.width() + 8, desktop.height() + 8);
    move(-8, -8);
    if (auto *bar = qobject_cast<fluent::MSFluentTitleBar *>(titleBar()))
        bar->layout_box()->setContentsMargins(0, 8, 0, 0);
    navigationInterface->vBoxLayout->setContentsMargins(8, 0, 0, 0);
    setWindowState(Qt::WindowMaximized);
}

void MainWindow::showNormal()
{
    fluent::MSFluentWindow::showNormal();
    if (!platform::is_win7())
        return;
    // Takes back the margins that showMaximized() set; otherwise the restored window would keep an
    // 8-pixel gap.
    navigationInterface->vBoxLayout->setContentsMargins(0, 0, 0, 0);
    if (auto *bar = qobject_cast<fluent::MSFluentTitleBar *>(titleBar()))
        bar->layout_box()->setContentsMargins(0, 0, 0, 0);
}

void MainWindow::showDialog(const QString &title, const QString &content)
{
    fluent::MessageBox box(title, content, this);
    box.cancelButton->hide();
    box.exec();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    fluent::MSFluentWindow::resizeEvent(event);
    // The splash is no part of a layout, so it is resized by hand to keep covering the window. The
    // pointer is null until initWindow() creates it.
    if (splashScreen != nullptr)
        splashScreen->resize(size());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the program; only hide_window() leaves it running behind the tray
    // icon.
    quit_and_hide_tray();
    event->accept();
}

QObject *MainWindow::view_window_object() const
{
    // Defined here because the conversion to QObject needs the full ViewWindow type, which the
    // header only declares.
    return view_window;
}
