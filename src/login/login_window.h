#pragma once

#include <memory>

#include <QString>

#include "fluent/frameless_window.h"
#include "login/ui_form.h"

class MainWindow;
class SettingUser;
class SharedScope;

// The first window of the program. It applies the theme, offers the last stored user,
// checks what was typed, runs one login attempt at a time on a SettingUser and acts on
// the attempt's one report: open the main window, offer an update and hand over to the
// updater, or show the failure and let the user try again. Before a login, closing it
// ends the program through a short quit path; after a login it stays hidden and keeps
// the main window.
class LoginWindow final : public fluent::FramelessWindow, public Ui_Form
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginWindow)
public:
    explicit LoginWindow(QWidget *parent = nullptr);
    ~LoginWindow() override;

    // The account name of the latest accepted attempt (before one: the stored name).
    const QString &username() const { return m_username; }
    SettingUser *thread() const { return m_thread.get(); }
    QWidget *home_window() const;

    // "admin", the build's further exempt names, or a mainland mobile number
    // (1, then 3 to 9, then nine digits) or "+1" and ten digits; whole-text matches.
    static bool is_valid_phone_number(const QString &username);

    void login_from();
    void setting_finished(const QString &text);
    void showDialog(const QString &title, const QString &content);
    void updateDialog(const QString &title, const QString &content);
    void login_success();
    void stop_thread();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initWindows();
    void get_user_data();
    // Starts the updater and ends the event loop, without a logout. When the updater
    // cannot be started, says why and goes on as if the offer had been declined.
    void hand_over_to_updater();
    // Logout (bounded), stop the attempt, the feed and the request service, close the
    // store. Runs once.
    void shut_down();
    // Waits, bounded, for the current worker's thread to end; a worker still running
    // after that is left to end by itself and deleted then.
    void retire_worker();

    QString m_username;
    QString m_password;
    std::unique_ptr<SettingUser> m_thread;
    std::unique_ptr<SharedScope> m_session;
    std::unique_ptr<MainWindow> m_home_window;
    bool m_main_started = false;
    bool m_shut_down = false;
    bool m_handed_over = false;
};
