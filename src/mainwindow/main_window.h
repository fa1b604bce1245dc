#pragma once

#include <memory>

#include <QString>
#include <QSystemTrayIcon>

#include "fluent/fluent_window.h"

class HeartbeatWorker;
class QMenu;
class SettingWindow;
class TableWindow;
class TeachWindow;
class ViewWindow;

namespace fluent {
class SplashScreen;
}

// The working window after a login: title bar with the account menu, the navigation bar
// ("首页", "教学", "自选", the four boards, "设置" at the foot), the page stack (chart view,
// teaching page, quote board, settings page), a splash while the pages are built and the
// chart loads, the tray icon and the heartbeat.
//
// Every way out (the tray's "退出", closing the window, a heartbeat status) runs one quit
// path: logout (bounded), feed, store, request service, heartbeat (bounded wait), board
// timer, tray icon, event loop; each step skips what is not built yet, so "退出" during
// construction ends the program too, and construction stops once quitting.
//
// Pages reach the window as their top-level window: properties "username" and
// "view_window", invokable show_chart() and close_splash(). A close_splash() that comes
// while the window is still being built takes effect when construction has finished.
class MainWindow final : public fluent::MSFluentWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
    Q_PROPERTY(QString username READ get_username CONSTANT)
    Q_PROPERTY(QObject *view_window READ view_window_object CONSTANT)
public:
    explicit MainWindow(const QString &username, QWidget *parent = nullptr);
    ~MainWindow() override;

    void start_heartbeat();
    void on_heartbeat_status(const QString &msg);
    void connectSignalToSlot();
    void initNavigation();
    Q_INVOKABLE void show_chart();
    void show_teach();
    void show_select();
    // label: the market button's text ("股票", "期货", "外盘", "指数").
    void show_table(const QString &label);
    void initWindow();
    Q_INVOKABLE void close_splash();
    void set_win_tray();
    void hide_window();
    void quit_and_hide_tray();
    void on_tray_icon_activated(QSystemTrayIcon::ActivationReason reason);
    void showMaximized();
    void showNormal();
    void showDialog(const QString &title, const QString &content);

    void maximize_window() override { showMaximized(); }
    void restore_window() override { showNormal(); }

    // Construction has run to its end (not cut short by quitting).
    bool is_constructed() const { return m_constructed; }
    bool is_quitting() const { return m_quitting; }
    // How many times the quit path ran its steps (once at most).
    int quit_count() const { return m_quit_count; }

    QString username;
    fluent::SplashScreen *splashScreen = nullptr;
    std::unique_ptr<HeartbeatWorker> heartbeat;
    QSystemTrayIcon *tray_icon = nullptr;
    QMenu *tray_menu = nullptr;
    QAction *max_action = nullptr;
    QAction *hide_action = nullptr;
    QAction *quit_action = nullptr;
    TeachWindow *teach_window = nullptr;
    ViewWindow *view_window = nullptr;
    TableWindow *table_window = nullptr;
    SettingWindow *setting_window = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString get_username() const { return username; }
    QObject *view_window_object() const;
    void release_left_page();

    bool m_constructed = false;
    bool m_splash_pending = false;
    bool m_quitting = false;
    int m_quit_count = 0;
    std::unique_ptr<QMenu> m_tray_menu;
};
