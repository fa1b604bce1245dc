#pragma once

#include <atomic>
#include <chrono>

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include "backend/web_server.h"

class UserInfo;

// Tells the administration service once an interval that this client still runs, and
// reports on `status` when the service no longer accepts the login. The first beat goes
// out as soon as the thread starts; each further one follows the previous reply after the
// interval.
//
// A status ends the login (the main window shows it and quits), so the worker reports at
// most one and then ends. stop() aborts a beat in flight and cuts the wait short, so the
// thread has ended within milliseconds; each beat is bounded by the administration time
// limit as well. The destructor stops and joins, so a running thread is never destroyed.
class HeartbeatWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeartbeatWorker)
public:
    static constexpr std::chrono::milliseconds kInterval{60000};

    // user: where the token is read; it must outlive the worker. The program beats every
    // 60 s (kInterval).
    HeartbeatWorker(const BackendSettings &settings, const UserInfo &user,
                    std::chrono::milliseconds interval = kInterval, QObject *parent = nullptr);
    ~HeartbeatWorker() override;

    // Thread-safe; returns at once.
    void stop();
    bool running() const { return m_running.load(); }

signals:
    // A message that ends the user's login; emitted on the worker thread, once at most.
    void status(const QString &text);

protected:
    void run() override;

private:
    void beat();

    std::chrono::milliseconds m_interval;
    std::atomic_bool m_running{true};
    WebServer m_server;
    QMutex m_mutex;
    QWaitCondition m_wake;
};
