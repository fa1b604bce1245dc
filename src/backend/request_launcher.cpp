#include "backend/request_launcher.h"

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include "core/config.h"
#include "core/logger.h"
#include "settings/shared_scope.h"

namespace {

// The request's diagnostic line: the name and its arguments, never a password (init
// shows the user name only, update_pwd nothing) and never an address's query.
QString diagnostic_line(const QString &name, const QVariantList &args, const QVariantMap &kwargs)
{
    if (name == QLatin1String("update_pwd"))
        return name;
    QVariantList shown = name == QLatin1String("init") ? args.mid(0, 1) : args;
    if (name == QLatin1String("download_image") && !shown.isEmpty())
        shown[0] = shown.at(0).toString().section(QLatin1Char('?'), 0, 0);
    return name + QLatin1Char(' ')
        + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(shown)).toJson(QJsonDocument::Compact))
        + QLatin1Char(' ')
        + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(name == QLatin1String("init") ? QVariantMap() : kwargs))
                                .toJson(QJsonDocument::Compact));
}

} // namespace

RequestLauncher::RequestLauncher(BackendSettings settings, RequestServices services, QString data_folder)
    : m_settings(std::move(settings))
    , m_services(services)
    , m_data_folder(std::move(data_folder))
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
    const QString folder = m_data_folder.isEmpty() ? cfg().get(cfg().downloadFolder).toString() : m_data_folder;
    return QDir(folder).filePath(QStringLiteral("images"));
}

QVariant RequestLauncher::request(const QString &method_name, const QVariantList &args, const QVariantMap &kwargs)
{
    return run(settings(), method_name, args, kwargs);
}

QVariant RequestLauncher::request_within(std::chrono::milliseconds admin_limit, const QString &method_name,
                                         const QVariantList &args, const QVariantMap &kwargs)
{
    BackendSettings bounded = settings();
    bounded.admin_timeout = std::min(bounded.admin_timeout, admin_limit);
    return run(bounded, method_name, args, kwargs);
}

QVariant RequestLauncher::run(const BackendSettings &settings, const QString &method_name, const QVariantList &args,
                              const QVariantMap &kwargs)
{
    std::fprintf(stdout, "%s\n", diagnostic_line(method_name, args, kwargs).toUtf8().constData());
    std::fflush(stdout);

    // Made on every request, so a folder removed while the program runs comes back. A
    // folder that cannot be made fails only the image download.
    const QString images = images_path();
    if (!QDir().mkpath(images))
        logger::error(QStringLiteral("cannot create the images folder ") + images);

    DataRequest worker(method_name, args, kwargs, settings, m_services, images);
    {
        const QMutexLocker lock(&m_mutex);
        m_running.insert(&worker);
    }
    worker.start();
    worker.wait();
    {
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
