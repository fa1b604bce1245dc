#pragma once

#include <memory>

#include <QUrl>

#include "feed/web_socket_client.h"

class QThread;

// The feed thread: a named QThread running its own event loop, and the WebSocketClient
// that lives on it. start() begins connecting at once; stop() returns at once and the
// client closes its connection on its own thread; the destructor waits for the thread
// (at most two seconds) before anything is freed, so the program's exit never finds a
// running thread.
class WSClientThread final
{
public:
    WSClientThread(const QUrl &url, WebSocketClient::RestoreHook on_connected, int reconnect_interval_ms);
    ~WSClientThread();
    WSClientThread(const WSClientThread &) = delete;
    WSClientThread &operator=(const WSClientThread &) = delete;

    // The client, for sending and for connecting message_received; owned here.
    WebSocketClient *client() const { return m_client; }

    void start();
    void stop();
    // True once the thread has ended (or was never started), within the time limit.
    bool wait(int timeout_ms);
    // Started, not stopped, and the thread still runs.
    bool is_running() const;

private:
    std::unique_ptr<QThread> m_thread;
    WebSocketClient *m_client = nullptr;
    bool m_started = false;
};
