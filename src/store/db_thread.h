#pragma once

#include <memory>

#include <QThread>

class DataConverter;

// The store-opener thread: it owns the store (`client`), opens it once on its own
// thread and ends. Operations that come before or during the opening wait for it
// (DataConverter), so nothing needs to wait for this thread.
class DBThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBThread)
public:
    explicit DBThread(const QString &data_path, QObject *parent = nullptr);
    ~DBThread() override;

    DataConverter &client() const { return *m_client; }

    // Closes the store when it is open; does nothing otherwise.
    void stop();

protected:
    void run() override;

private:
    std::unique_ptr<DataConverter> m_client;
};
