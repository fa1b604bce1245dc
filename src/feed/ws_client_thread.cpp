#include "feed/ws_client_thread.h"

#include <QThread>

#include "feed/feed_protocol.h"

namespace {

constexpr int kJoinTimeoutMs = 2000;

} // namespace

WSClientThread::WSClientThread(const QUrl &url, WebSocketClient::RestoreHook on_connected,
                               int reconnect_interval_ms)
    : m_thread(std::make_unique<QThread>())
    , m_client(new WebSocketClient(url, std::move(on_connected), reconnect_interval_ms))
{
    m_thread->setObjectName(QStringLiteral("feed"));
    m_client->moveToThread(m_thread.get());
    // The client's last act on its thread is to close its connection; then the loop may end.
    QObject::connect(m_client, &WebSocketClient::stopped, m_thread.get(), &QThread::quit, Qt::DirectConnection);
}

WSClientThread::~WSClientThread()
{
    stop();
    if (!wait(kJoinTimeoutMs)) {
        // Freeing a running thread would abort the program: leave both to the process's end.
        qCCritical(lcFeed).noquote() << QStringLiteral("ws线程未能按时结束");
        (void)m_thread.release();
        return;
    }
    delete m_client;
}

void WSClientThread::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread->start();
    m_client->start_client();
}

void WSClientThread::stop()
{
    m_client->stop();
}

bool WSClientThread::wait(int timeout_ms)
{
    if (!m_started)
        return true;
    return m_thread->wait(QDeadlineTimer(timeout_ms));
}

bool WSClientThread::is_running() const
{
    return m_started && m_client->is_running() && m_thread->isRunning();
}
