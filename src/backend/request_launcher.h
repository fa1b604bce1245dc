#pragma once

#include <chrono>
#include <functional>

#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariant>

#include "backend/data_request.h"
#include "backend/web_server.h"

// The one door to the backend services. request() runs the named operation (see
// DataRequest for the names, arguments and results) on a new thread, joins it and hands
// the operation's result back; it never throws, and a failed operation gives an invalid
// QVariant. The calling thread is blocked meanwhile, bounded by the transport's time
// limits (BackendSettings).
//
//   const QString text = QX().request(QStringLiteral("login")).toString();
//   const QVariant frame = QX().request(QStringLiteral("list_tech_me"), {QString(), code, market});
//   QX().request(QStringLiteral("update_study"), {}, {{QStringLiteral("symbol"), record}});
class RequestLauncher final
{
public:
    // data_folder: gives the folder the images folder goes in, asked on every request (the
    // program's follows the settings' download folder).
    RequestLauncher(BackendSettings settings, RequestServices services, std::function<QString()> data_folder);
    // A fixed data folder.
    RequestLauncher(BackendSettings settings, RequestServices services, const QString &data_folder);
    ~RequestLauncher();
    RequestLauncher(const RequestLauncher &) = delete;
    RequestLauncher &operator=(const RequestLauncher &) = delete;

    QVariant request(const QString &method_name, const QVariantList &args = {}, const QVariantMap &kwargs = {});
    // As request(), with every call bounded by `admin_limit` as a whole (also an image
    // download or an upload, otherwise bounded by silence and pace only) when that is
    // shorter than the configured limit: the logout on the way out, the avatar at start-up.
    QVariant request_within(std::chrono::milliseconds admin_limit, const QString &method_name,
                            const QVariantList &args = {}, const QVariantMap &kwargs = {});

    // At exit: aborts the calls of requests still running (their callers get the
    // operations' failure results at once) and returns without waiting. Later requests
    // run normally.
    void stop();

    BackendSettings settings() const;
    void set_settings(const BackendSettings &settings);

private:
    QString images_path() const;
    QVariant run(const BackendSettings &settings, const QString &method_name, const QVariantList &args,
                 const QVariantMap &kwargs);

    mutable QMutex m_mutex;
    BackendSettings m_settings;
    RequestServices m_services;
    std::function<QString()> m_data_folder;
    QSet<DataRequest *> m_running;
};

// The limit of the logout made while the program ends: a service that does not answer
// keeps the program from ending for no longer than this.
inline constexpr std::chrono::milliseconds QUIT_LOGOUT_LIMIT{3000};

// The one request service, created by the start-up code.
RequestLauncher &QX();
