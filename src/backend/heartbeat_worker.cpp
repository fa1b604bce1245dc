#include "backend/heartbeat_worker.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QMutexLocker>

#include "backend/backend_log.h"
#include "core/logger.h"

HeartbeatWorker::HeartbeatWorker(const BackendSettings &settings, const UserInfo &user,
                                 std::chrono::milliseconds interval, QObject *parent)
    : QThread(parent)
    , m_interval(interval)
    , m_server(settings, user)
{
    setObjectName(QStringLiteral("heartbeat"));
}

HeartbeatWorker::~HeartbeatWorker()
{
    stop();
    wait();
}

void HeartbeatWorker::stop()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_running = false;
        m_wake.wakeAll();
    }
    m_server.cancel();
}

void HeartbeatWorker::run()
{
    while (m_running) {
        beat();
        const QMutexLocker lock(&m_mutex);
        const QDeadlineTimer next(m_interval);
        while (m_running && !next.hasExpired())
            m_wake.wait(&m_mutex, next);
    }
}

void HeartbeatWorker::beat()
{
    const QJsonValue value = m_server.fetch_post(QStringLiteral("heartbeat"), QByteArrayLiteral("{}"));
    if (!m_running)
        return; // stopped meanwhile: the reply (most likely an abort) is not looked at
    if (!value.isObject()) {
        logger::error(lcBackend, QStringLiteral("heartbeat: the reply is not a JSON object"));
        return;
    }
    const QJsonObject reply = value.toObject();
    QString text;
    const QJsonValue code = reply.value(QLatin1String("code"));
    if (code.isDouble() && code.toDouble() == 200) {
        const QJsonValue data = reply.value(QLatin1String("data"));
        if (is_empty_json(data))
            return;
        if (!data.isObject()) {
            logger::error(lcBackend, QStringLiteral("heartbeat: \"data\" is not a JSON object"));
            return;
        }
        // Only the JSON literal true marks a second login of the account.
        if (data.toObject().value(QLatin1String("duplicate")) != QJsonValue(true))
            return;
        text = QStringLiteral("用户重复登陆，如果上次异常退出请等待2分钟");
    } else {
        // A failed beat (no reply) has no message and passes silently.
        text = reply.value(QLatin1String("msg")).toString();
        if (text.isEmpty())
            return;
    }
    // The receiver ends the login on any status, so one is reported and the worker ends.
    m_running = false;
    emit status(text);
}
