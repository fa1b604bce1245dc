/*
 * Opens the store on a separate thread and ends; destruction waits for run() before the client is
 * freed.
 */
#include "store/db_thread.h"

#include <exception>

#include "core/logger.h"
#include "store/data_converter.h"
#include "store/store_log.h"

DBThread::DBThread(const QString &data_path, QObject *parent)
    : QThread(parent)
    , m_client(std::make_unique<DataConverter>(data_path))
{
    setObjectName(QStringLiteral("store-opener"));
}

DBThread::~DBThread()
{
    wait();
}

void DBThread::run()
{
    try {
        m_client->init_sql();
    } catch (const std::exception &e) {
        logger::error(lcStore, QStringLiteral("启动数据库失败: ") + QString::fromUtf8(e.what()));
    }
    // Also reached after a caught exception, because operations wait for the opening to end.
    m_client->finish_opening();
}

void DBThread::stop()
{
    if (m_client->is_open())
        m_client->close_connection();
}
