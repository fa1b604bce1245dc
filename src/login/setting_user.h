#pragma once

#include <atomic>

#include <QString>
#include <QThread>

namespace login {

// The client version the update check compares with the server's (versions are not
// ordered: any difference is an update). Apart from the display version of the settings.
inline const QString VERSION = QStringLiteral("2.5");

// What an attempt reports besides the backend's own texts.
inline const QString kLoginOk = QStringLiteral("登陆成功");
inline const QString kUpdate = QStringLiteral("版本更新");
inline const QString kCodesWriteFailed = QStringLiteral("写入码表失败，请检查网络和写入权限，再重试");
inline const QString kCodesUpdateFailed = QStringLiteral("码表更新失败，请检查网络和写入权限");

} // namespace login

// One login attempt on its own thread: log in, bring the four code lists up to date
// (once a day per account, or when tables are missing), fetch and store the user record,
// send one heartbeat and compare the server's client version with ours. The attempt ends
// with exactly one text on `finished` ("登陆成功", "版本更新" or the failure's text), or
// with none once stop() has been called: a stopped worker starts no further request or
// store access and reports nothing.
//
// The constructor binds the store to the user and puts name and password into the user
// record (on the calling, GUI, thread); start() runs the sequence.
class SettingUser final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingUser)
public:
    SettingUser(const QString &username, const QString &password, QObject *parent = nullptr);
    ~SettingUser() override;

    const QString &username() const { return m_username; }
    bool running() const { return m_running.load(); }

    // Ends the attempt without waiting: nothing after the step in progress runs and
    // nothing is reported. The step in progress (a backend request) is left to end.
    void stop();

signals:
    // The attempt's one result; emitted on the worker thread.
    void finished(const QString &text);

protected:
    void run() override;

private:
    // How a step left the attempt: go on, ended (reported or stopped), or failed in a way
    // the caller reports.
    enum class Step { Next, Ended, Failed };

    // Each gives true to go on with the sequence; false once the attempt has ended
    // (reported, or stopped).
    bool log_in();
    bool check_tables();
    // Failed: the stored row or the tables could not be read, or the stored update time
    // is not a "yyyy-MM-dd HH:mm:ss" text.
    Step refresh_code_lists();
    QString request_text(const QString &operation);
    void log_out();
    void report(const QString &text);

    QString m_username;
    QString m_password;
    std::atomic<bool> m_running{true};
};
