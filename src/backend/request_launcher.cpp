/*
 * Runs each named backend operation on a DataRequest thread of its own, blocks the caller until
 * that thread has ended and hands back its result. Both request calls take a copy of the settings
 * under the mutex and go through run(), which lists the worker in m_running so that stop(), called
 * from another thread, can cancel it. The mutex guards the settings and that set, and is released
 * before the wait: held across it, it would block stop() until the operation was over.
 */
#include "backend/request_launcher.h"

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QMutexLocker>

#include "backend/backend_log.h"
#include "core/logger.h"
#include "settings/shared_scope.h"

RequestLauncher::RequestLauncher(BackendSettings settings, RequestServices services,
                                 std::function<QString()> data_folder)
    : m_settings(std::move(settings))
    , m_services(services)
    , m_data_folder(std::move(data_folder))
{
}

RequestLauncher::RequestLauncher(BackendSettings settings, RequestServices services, const QString &data_folder)
    : RequestLauncher(std::move(settings), services, [data_folder] { return data_folder; })
{
}

RequestLauncher::~RequestLauncher() = default;

BackendSettings RequestLauncher::settings() const
{
    const QMutexLocker lock(&m_mutex);
    return m_settings;
}

void RequestLauncher::set_settings(const BackendSettings &settings)
{
    const QMutexLocker lock(&m_mutex);
    m_settings = settings;
}

QString RequestLauncher::images_path() const
{
    return QDir(m_data_folder()).filePath(QStringLiteral("images"));
}

QVariant RequestLauncher::request(const QString &method_name, const QVariantList &args, const QVariantMap &kwargs)
{
    return run(settings(), method_name, args, kwargs);
}

QVariant RequestLauncher::request_within(std::chrono::milliseconds admin_limit, const QString &method_name,
                                         const QVariantList &args, const QVariantMap &kwargs)
{
    // A copy, so the tighter limits apply to this one request and the stored settings stay as they
    // are.
    BackendSettings bounded = settings();
    // A configured 10 s with an admin_limit of 3 s gives 3 s; a configured 2 s stays 2 s.
    bounded.admin_timeout = std::min(bounded.admin_timeout, admin_limit);
    // Also the calls bounded by silence and pace, which a trickling peer keeps alive.
    bounded.call_limit = bounded.call_limit.count() > 0 ? std::min(bounded.call_limit, admin_limit) : admin_limit;
    return run(bounded, method_name, args, kwargs);
}

QVariant RequestLauncher::run(const BackendSettings &settings, const QString &method_name, const QVariantList &args,
                              const QVariantMap &kwargs)
{
    std::fprintf(stdout, "%s\n", DataRequest::diagnostic_line(method_name, args, kwargs).toUtf8().constData());
    std::fflush(stdout);

    // Made on every request, so a folder removed while the program runs comes back. A
    // folder that cannot be made fails only the image download.
    const QString images = images_path();
    if (!QDir().mkpath(images))
        logger::error(lcBackend, QStringLiteral("cannot create the images folder ") + images);

    // The worker lives on this stack frame, so its pointer must leave m_running before the
    // function returns.
    DataRequest worker(method_name, args, kwargs, settings, m_services, images);
    {
        const QMutexLocker lock(&m_mutex);
        m_running.insert(&worker);
    }
    worker.start();
    worker.wait();
    {
        // stop() holds this mutex while it cancels, so the worker cannot be destroyed in the
        // middle of a cancel() call.
        const QMutexLocker lock(&m_mutex);
        m_running.remove(&worker);
    }
    return worker.result();
}

void RequestLauncher::stop()
{
    const QMutexLocker lock(&m_mutex);
    for (DataRequest *worker : std::as_const(m_running))
        worker->cancel();
}

RequestLauncher &QX()
{
    return shared::get<RequestLauncher>("QX");
}
