#include "backend/web_server.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include "backend/backend_log.h"
#include "core/config.h"
#include "core/logger.h"
#include "store/user_info.h"

// The cancel state shared between the thread making calls and whoever stops it. The reply
// pointer is set and cleared only by the calling thread under the mutex, and the reply is
// deleted only after it has been cleared, so cancel() never touches a deleted reply.
struct WebServer::Cancel
{
    QMutex mutex;
    QWaitCondition wake;
    bool cancelled = false;
    QNetworkReply *reply = nullptr;

    void cancel()
    {
        const QMutexLocker lock(&mutex);
        cancelled = true;
        if (reply) {
            // The reply lives on the calling thread: abort it there. A reply deleted before
            // the call is delivered takes the call with it.
            QNetworkReply *target = reply;
            QMetaObject::invokeMethod(target, [target] { target->abort(); }, Qt::QueuedConnection);
        }
        wake.wakeAll();
    }
    // False when already cancelled: the caller aborts the reply itself.
    bool attach(QNetworkReply *r)
    {
        const QMutexLocker lock(&mutex);
        if (cancelled)
            return false;
        reply = r;
        return true;
    }
    void detach()
    {
        const QMutexLocker lock(&mutex);
        reply = nullptr;
    }
    bool is_cancelled()
    {
        const QMutexLocker lock(&mutex);
        return cancelled;
    }
    // Sleeps up to `pause`; false when cancelled meanwhile.
    bool pause(std::chrono::milliseconds pause)
    {
        const QMutexLocker lock(&mutex);
        QDeadlineTimer deadline(pause);
        while (!cancelled && !deadline.hasExpired())
            wake.wait(&mutex, deadline);
        return !cancelled;
    }
};

struct WebServer::Exchange
{
    // request
    QByteArray verb;
    QString address;
    Headers headers = Headers::None;
    Body body_kind = Body::None;
    QByteArray body;
    QHttpMultiPart *multipart = nullptr;
    std::chrono::milliseconds limit{0};
    // When set, `limit` bounds connecting and each wait for the next bytes, and `cap` the
    // whole call; otherwise `limit` bounds the whole call.
    bool silence_only = false;
    std::chrono::milliseconds cap{0};
    // reply
    int status = 0;
    QByteArray data;
    QString failure; // for the log line when the call failed
};

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

// The TLS set-up for one trust configuration, made once per process: the system's CAs, or,
// when a CA file is configured, the CAs of that file alone (the service's own CA pinned,
// and no per-connection load of every system CA). Peer verification is always on.
QSslConfiguration tls_configuration(const QString &ca_path)
{
    static QMutex mutex;
    static QHash<QString, QSslConfiguration> cache;
    const QMutexLocker lock(&mutex);
    const auto found = cache.constFind(ca_path);
    if (found != cache.constEnd())
        return *found;

    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!ca_path.isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(ca_path, QSsl::Pem);
        if (cas.isEmpty())
            logger::error(lcBackend, QStringLiteral("no CA certificate could be read from ") + ca_path);
        // An unreadable file trusts nothing rather than falling back to the system's CAs.
        conf.setCaCertificates(cas);
    }
    cache.insert(ca_path, conf);
    return conf;
}

QString error_name(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("UnknownError");
}

// Scalars are JSON too ("false", "0"), which QJsonDocument does not take at the top level.
std::optional<QJsonValue> parse_json(const QByteArray &body, QString *error)
{
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    const QByteArray trimmed = body.trimmed();
    if (!trimmed.isEmpty() && trimmed.front() != '{' && trimmed.front() != '[') {
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + trimmed + ']', &parse_error);
        if (parse_error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().at(0);
    }
    *error = body.isEmpty() ? QStringLiteral("the reply is empty")
                            : QStringLiteral("the reply is not JSON (") + parse_error.errorString() + QLatin1Char(')');
    return std::nullopt;
}

// A file name inside a Content-Disposition header: UTF-8, no quote or line break.
QByteArray disposition_name(const QString &name)
{
    QByteArray out = name.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "");
    out.replace('\n', "");
    return out;
}

} // namespace

BackendSettings BackendSettings::from_build()
{
    BackendSettings s;
    s.web_url = WEB_URL();
    s.data_url = DATA_URL();
    s.ca_path = EXTRA_CA_PATH();
    return s;
}

QString encode_query_value(const QString &value)
{
    // QUrl::toPercentEncoding keeps exactly the unreserved set and writes upper-case hex.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool is_empty_json(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return true;
    case QJsonValue::Bool:
        return !value.toBool();
    case QJsonValue::Double:
        return value.toDouble() == 0;
    case QJsonValue::String:
        return value.toString().isEmpty();
    case QJsonValue::Array:
        return value.toArray().isEmpty();
    case QJsonValue::Object:
        return value.toObject().isEmpty();
    }
    return false;
}

QString loggable_address(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid())
        return address.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

WebServer::WebServer(BackendSettings settings, const UserInfo &user)
    : m_settings(std::move(settings))
    , m_user(user)
    , m_cancel(std::make_shared<Cancel>())
{
}

WebServer::~WebServer() = default;

void WebServer::cancel()
{
    m_cancel->cancel();
}

bool WebServer::cancelled() const
{
    return m_cancel->is_cancelled();
}

bool WebServer::exchange(Exchange &out)
{
    const QString where = QString::fromLatin1(out.verb) + QLatin1Char(' ') + loggable_address(out.address);
    if (m_cancel->is_cancelled()) {
        out.failure = where + QStringLiteral(": cancelled");
        return false;
    }
    const QUrl url(out.address);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        out.failure = where + QStringLiteral(": not a usable address");
        return false;
    }
    // A manager of this call's own, on this thread: nothing outlives the call.
    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    const std::unique_ptr<QNetworkReply> reply(send(manager, build_request(out, url), out));
    const Expiry expiry = wait_for(*reply, out);
    return read_reply(*reply, expiry, out, where);
}

QNetworkRequest WebServer::build_request(const Exchange &out, const QUrl &url) const
{
    QNetworkRequest request(url);
    // The token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(int(out.limit.count()));
    // One exchange per connection: HTTP/2's multiplexing buys nothing, its negotiation costs.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tls_configuration(m_settings.ca_path));
    const auto add_token = [&] {
        const QString token = m_user.token();
        if (!token.isEmpty())
            request.setRawHeader(QByteArrayLiteral("Authorization"), token.toUtf8());
    };
    switch (out.headers) {
    case Headers::Login:
        request.setRawHeader(QByteArrayLiteral("isToken"), QByteArrayLiteral("false"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, kJson);
        break;
    case Headers::TokenJson:
        request.setHeader(QNetworkRequest::ContentTypeHeader, kJson);
        add_token();
        break;
    case Headers::TokenOnly:
        add_token();
        break;
    case Headers::None:
        break;
    }
    return request;
}

QNetworkReply *WebServer::send(QNetworkAccessManager &manager, const QNetworkRequest &request, const Exchange &out)
{
    if (out.verb == "GET")
        return manager.get(request);
    if (out.verb == "PUT")
        return manager.put(request, out.body);
    if (out.body_kind == Body::Multipart)
        return manager.post(request, out.multipart);
    return manager.post(request, out.body);
}

WebServer::Expiry WebServer::wait_for(QNetworkReply &reply, const Exchange &out)
{
    if (!m_cancel->attach(&reply)) {
        reply.abort();
        return Expiry::None;
    }
    Expiry expiry = Expiry::None;
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        expiry = Expiry::WholeCall;
        reply.abort();
    });
    // A long transfer that keeps moving may take up to the cap; silence ends it sooner.
    QTimer silence;
    silence.setSingleShot(true);
    if (out.silence_only) {
        QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
            expiry = Expiry::Silence;
            reply.abort();
        });
        const auto moved = [&] { silence.start(out.limit); };
        QObject::connect(&reply, &QNetworkReply::downloadProgress, &loop, moved);
        QObject::connect(&reply, &QNetworkReply::uploadProgress, &loop, moved);
        silence.start(out.limit);
    }
    deadline.start(out.silence_only ? out.cap : out.limit);
    if (!reply.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_cancel->detach();
    return expiry;
}

bool WebServer::read_reply(QNetworkReply &reply, Expiry expiry, Exchange &out, const QString &where) const
{
    out.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply.error();
    // Errors below 200 are the connection's (refused, TLS, time limit, a redirect to
    // another origin, cancelled); the others come with an HTTP reply whose body counts.
    const bool transport_failed = (error > QNetworkReply::NoError && error < 200) || out.status == 0;
    if (!transport_failed) {
        out.data = reply.readAll();
        return true;
    }
    const bool cancelled = m_cancel->is_cancelled();
    // Qt's own transfer time-out also ends a silent call, as an operation cancelled.
    if (expiry == Expiry::Silence || (out.silence_only && error == QNetworkReply::OperationCanceledError && !cancelled
                                      && expiry == Expiry::None))
        out.failure = where + QStringLiteral(": no data for %1 ms").arg(out.limit.count());
    else if (expiry == Expiry::WholeCall)
        out.failure = where + QStringLiteral(": time limit of %1 ms reached").arg((out.silence_only ? out.cap : out.limit).count());
    else if (cancelled)
        out.failure = where + QStringLiteral(": cancelled");
    else
        out.failure = where + QStringLiteral(": network error %1 (%2)").arg(int(error)).arg(error_name(error));
    return false;
}

QJsonValue WebServer::admin_json(Exchange &call, QByteArray *text)
{
    call.limit = m_settings.admin_timeout;
    call.cap = m_settings.transfer_cap;
    if (!exchange(call)) {
        logger::error(lcBackend, call.failure);
        return QJsonObject();
    }
    QString error;
    std::optional<QJsonValue> value = parse_json(call.data, &error);
    if (!value) {
        logger::error(lcBackend,
                      QString::fromLatin1(call.verb) + QLatin1Char(' ') + loggable_address(call.address)
                          + QStringLiteral(": HTTP %1, ").arg(call.status) + error);
        return QJsonObject();
    }
    if (text)
        *text = std::move(call.data);
    return *value;
}

QJsonValue WebServer::fetch_login(const QString &url, const QByteArray &json, QByteArray *text)
{
    Exchange call;
    call.verb = "POST";
    call.address = m_settings.web_url + url;
    call.headers = Headers::Login;
    call.body_kind = Body::Json;
    call.body = json;
    return admin_json(call, text);
}

QJsonValue WebServer::fetch_post(const QString &url, const QByteArray &json, QByteArray *text)
{
    Exchange call;
    call.verb = "POST";
    call.address = m_settings.web_url + url;
    call.headers = Headers::TokenJson;
    call.body_kind = Body::Json;
    call.body = json;
    return admin_json(call, text);
}

QJsonValue WebServer::fetch_put(const QString &url, QByteArray *text)
{
    return fetch_bodyless("PUT", url, text);
}

QJsonValue WebServer::fetch_get(const QString &url, QByteArray *text)
{
    return fetch_bodyless("GET", url, text);
}

QJsonValue WebServer::fetch_bodyless(const char *verb, const QString &url, QByteArray *text)
{
    Exchange call;
    call.verb = verb;
    call.address = m_settings.web_url + url;
    call.headers = Headers::TokenJson;
    return admin_json(call, text);
}

QJsonValue WebServer::upload(const QString &url, const QString &filepath, bool avatar)
{
    const QString address = m_settings.web_url + url;
    QFile file(filepath);
    if (!QFileInfo(filepath).isFile() || !file.open(QIODevice::ReadOnly)) {
        logger::error(lcBackend,
                      QStringLiteral("POST ") + loggable_address(address) + QStringLiteral(": cannot read the file ")
                          + filepath);
        return QJsonObject();
    }
    QHttpMultiPart multipart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                      QByteArrayLiteral("form-data; name=\"") + (avatar ? "avatarfile" : "file")
                          + QByteArrayLiteral("\"; filename=\"") + disposition_name(QFileInfo(filepath).fileName())
                          + '"');
    if (!avatar)
        part.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/png"));
    part.setBodyDevice(&file); // open until the reply is in; closed when `file` goes
    multipart.append(part);

    Exchange call;
    call.verb = "POST";
    call.address = address;
    call.headers = Headers::TokenOnly;
    call.body_kind = Body::Multipart;
    call.multipart = &multipart;
    call.silence_only = true;
    return admin_json(call, nullptr);
}

QJsonValue WebServer::fetch_upload(const QString &url, const QString &filepath)
{
    return upload(url, filepath, false);
}

QJsonValue WebServer::fetch_avatar(const QString &url, const QString &filepath)
{
    return upload(url, filepath, true);
}

bool WebServer::fetch_image(const QString &url, const QString &image_path)
{
    Exchange call;
    call.verb = "GET";
    call.address = m_settings.web_url + url;
    call.headers = Headers::TokenOnly;
    call.limit = m_settings.admin_timeout;
    call.silence_only = true;
    call.cap = m_settings.transfer_cap;
    const QString where = QStringLiteral("GET ") + loggable_address(call.address);
    if (!exchange(call)) {
        logger::error(lcBackend, call.failure);
        return false;
    }
    if (call.status != 200) {
        logger::error(lcBackend, where + QStringLiteral(": HTTP %1").arg(call.status));
        return false;
    }
    // Written beside and renamed over, so a failed write never leaves half an image.
    QSaveFile file(image_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(call.data) != call.data.size() || !file.commit()) {
        logger::error(lcBackend,
                      where + QStringLiteral(": cannot write ") + image_path + QStringLiteral(" (") + file.errorString()
                          + QLatin1Char(')'));
        return false;
    }
    return true;
}

std::optional<QJsonValue> WebServer::fetch_data(const QString &url, std::chrono::milliseconds timeout, int retries,
                                                QByteArray *text)
{
    return fetch_data(url, timeout, retries, false, text);
}

std::optional<QJsonValue> WebServer::fetch_data(const QString &url, std::chrono::milliseconds timeout, int retries,
                                                bool silence_only, QByteArray *text)
{
    const int tries = std::max(retries, 0) + 1;
    QString last_failure;
    for (int attempt = 0; attempt < tries; ++attempt) {
        Exchange call;
        call.verb = "GET";
        call.address = m_settings.data_url + url;
        call.limit = timeout;
        call.silence_only = silence_only;
        call.cap = m_settings.transfer_cap;
        if (exchange(call)) {
            QString error;
            if (call.status >= 400) {
                last_failure = QStringLiteral("GET ") + loggable_address(call.address)
                    + QStringLiteral(": HTTP %1").arg(call.status);
            } else if (std::optional<QJsonValue> value = parse_json(call.data, &error)) {
                if (text)
                    *text = std::move(call.data);
                return value;
            } else {
                last_failure = QStringLiteral("GET ") + loggable_address(call.address) + QStringLiteral(": ") + error;
            }
        } else {
            last_failure = call.failure;
        }
        if (attempt + 1 < tries && !m_cancel->pause(m_settings.retry_pause))
            break;
    }
    logger::error(lcBackend, last_failure);
    return std::nullopt;
}

std::optional<QJsonValue> WebServer::fetch_data(const QString &url, QByteArray *text)
{
    return fetch_data(url, m_settings.data_timeout, m_settings.data_retries, text);
}

std::optional<QJsonValue> WebServer::fetch_list(const QString &url, QByteArray *text)
{
    return fetch_data(url, m_settings.data_timeout, m_settings.data_retries, true, text);
}

bool WebServer::fetch_file(const QString &address, const QString &file_path, std::chrono::milliseconds stall_limit)
{
    const QString where = QStringLiteral("GET ") + loggable_address(address);
    const auto failed = [&where](const QString &why) {
        logger::error(lcBackend, where + QStringLiteral(": ") + why);
        return false;
    };
    if (m_cancel->is_cancelled())
        return failed(QStringLiteral("cancelled"));
    const QUrl url(address);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return failed(QStringLiteral("not a usable address"));

    QFile file(file_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(QStringLiteral("cannot write ") + file_path + QStringLiteral(" (") + file.errorString()
                      + QLatin1Char(')'));

    QNetworkRequest request(url);
    // Nothing secret travels with this call, so any host may answer a redirect, but never
    // over a weaker scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Qt's transfer timeout restarts with every byte: a limit on silence, not on length.
    request.setTransferTimeout(int(stall_limit.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tls_configuration(m_settings.ca_path));

    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QString write_error;
    const auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        // Only the final answer's body is kept: a redirect's or an error page's is not.
        if (chunk.isEmpty() || !write_error.isEmpty()
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        if (file.write(chunk) != chunk.size()) {
            write_error = file.errorString();
            reply->abort();
        }
    };
    if (!m_cancel->attach(reply.get())) {
        reply->abort();
    } else {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_cancel->detach();
    }
    drain();

    if (!write_error.isEmpty())
        return failed(QStringLiteral("cannot write ") + file_path + QStringLiteral(" (") + write_error
                      + QLatin1Char(')'));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (m_cancel->is_cancelled())
        return failed(QStringLiteral("cancelled"));
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return failed(QStringLiteral("no data for %1 ms").arg(stall_limit.count()));
    if ((error > QNetworkReply::NoError && error < 200) || status == 0)
        return failed(QStringLiteral("network error %1 (%2)").arg(int(error)).arg(error_name(error)));
    if (status != 200)
        return failed(QStringLiteral("HTTP %1").arg(status));
    if (!file.flush())
        return failed(QStringLiteral("cannot write ") + file_path + QStringLiteral(" (") + file.errorString()
                      + QLatin1Char(')'));
    return true;
}
