#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QString>

class QDeadlineTimer;
class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;
class UserInfo;

// Where the two remote services are, which extra CA to trust and how long a call may take.
// The defaults come from the build settings; tests point them at loopback peers and
// shorten the limits.
struct BackendSettings
{
    QString web_url;  // the administration service's base address, ends in "api/"
    QString data_url; // the market-data server's base address, ends in "/"
    // A PEM file of the CA certificates the client trusts (the configured services' own CA);
    // empty: the system's CAs.
    QString ca_path;
    // Each administration-service call (and each heartbeat) as a whole; for an upload or
    // an image download, connecting and each wait for the next bytes.
    std::chrono::milliseconds admin_timeout{15000};
    // Each try of a data-server call as a whole; for a code list, connecting and each wait
    // for the next bytes.
    std::chrono::milliseconds data_timeout{10000};
    // A transfer bounded by silence (code list, upload, image) has no limit on its length,
    // only on its pace: a try fails once fewer than low_speed_bytes a second moved, either
    // way, over the last low_speed_window (0 in either: no pace limit).
    qint64 low_speed_bytes = 1024;
    std::chrono::milliseconds low_speed_window{30000};
    // The largest reply body any call takes in, after inflating; a larger one fails it.
    qint64 max_body_bytes = qint64(64) * 1024 * 1024;
    // When above 0, every call as a whole, whatever its kind, also one bounded by silence
    // (the avatar download at start-up, the logout on the way out).
    std::chrono::milliseconds call_limit{0};
    // Further tries of a failed data-server call, and the pause before each.
    int data_retries = 2;
    std::chrono::milliseconds retry_pause{1000};

    // WEB_URL(), DATA_URL(), EXTRA_CA_PATH() and the limits above.
    static BackendSettings from_build();
};

// The HTTP layer of the backend client. Each fetch is one complete exchange on the calling
// thread, on a connection of its own (nothing pooled, no TLS session resumed, no cookies,
// nothing cached between calls and nothing left when the thread ends), the thread blocked
// in a local event loop until the reply is in or the call's time limit is over. The JSON,
// image and data calls speak HTTP/1.1 themselves over one socket on that thread; uploads
// and file downloads, which stream a file, go through a network manager of their own.
// Every failure (no connection, TLS, time limit, a body that is not JSON) is logged as one
// error line and comes back as a plain value; nothing is thrown.
//
// TLS always verifies the server (against ca_path's CAs, or the system's). Redirects are
// followed only within the same origin, so the token never reaches another host. Log lines
// carry the method, the address without its query and the error code, never a header.
// (A request whose connection the server closed before any reply byte is sent again, up
// to twice, on a new connection; every other failure ends the call.)
//
// A WebServer holds settings only and may be used from any thread, one call at a time. cancel() (thread-safe) aborts the call in flight and makes every later call
// fail at once; the heartbeat uses it to stop within a bounded time.
class WebServer final
{
public:
    // user: where the login token is read for every call; it must outlive the server.
    WebServer(BackendSettings settings, const UserInfo &user);
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    const BackendSettings &settings() const { return m_settings; }

    // Administration service. `url` is appended to web_url unchanged; `json` is the body.
    // Each gives the parsed reply whatever its HTTP status, or an empty object on failure.
    QJsonValue fetch_login(const QString &url, const QByteArray &json, QByteArray *text = nullptr);
    QJsonValue fetch_post(const QString &url, const QByteArray &json, QByteArray *text = nullptr);
    QJsonValue fetch_put(const QString &url, QByteArray *text = nullptr);
    QJsonValue fetch_get(const QString &url, QByteArray *text = nullptr);
    // One multipart part "file" (content type image/png) or "avatarfile" (none) with the
    // file's base name and bytes; a missing file fails before anything is sent.
    QJsonValue fetch_upload(const QString &url, const QString &filepath);
    QJsonValue fetch_avatar(const QString &url, const QString &filepath);
    // GET into image_path (through QSaveFile): true only for status 200 with the file
    // written; otherwise a file already there stays as it was.
    bool fetch_image(const QString &url, const QString &image_path);

    // Market-data server: GET data_url + url without a header of its own, up to
    // 1 + max(retries, 0) tries, each bounded by `timeout`, retry_pause apart. A status of
    // 400 or more, or a body that is not JSON, fails the try. Gives the parsed value (and
    // its text in *text), or no value after the last failed try, logged once.
    std::optional<QJsonValue> fetch_data(const QString &url, std::chrono::milliseconds timeout, int retries,
                                         QByteArray *text = nullptr);
    std::optional<QJsonValue> fetch_data(const QString &url, QByteArray *text = nullptr);
    // The same for a reply that may be large (a code list): each try is bounded by
    // data_timeout of silence and by the pace limit (low_speed_bytes over
    // low_speed_window), not by its length.
    std::optional<QJsonValue> fetch_list(const QString &url, QByteArray *text = nullptr);

    // Streams a GET of `address` (an absolute http or https address, of any host) into
    // `file_path`, which is created or emptied: no token and no header of its own, TLS
    // verified as on every call, redirects only to an equally safe scheme. Bytes go to the
    // file as they arrive, so no size is refused and memory stays small; the call is bounded
    // only by `stall_limit` of silence (connecting, and each wait for the next bytes), never
    // by its length. True only for status 200 with every byte written; a failure (also
    // cancel()) is logged once, address without its query, and the file may then hold part
    // of the body: the caller removes it.
    //
    // `progress`, when given, is called on the calling thread after each piece of a status
    // 200 body is in the file (flushed, so another reader sees it), with the bytes written so
    // far and the body's announced length (-1 when the answer gives none, or gives it for an
    // encoded body).
    using FileProgress = std::function<void(qint64 written, qint64 total)>;
    bool fetch_file(const QString &address, const QString &file_path, std::chrono::milliseconds stall_limit,
                    const FileProgress &progress = {});

    // Thread-safe: aborts the call in flight and fails every later one.
    void cancel();
    bool cancelled() const;

private:
    struct Cancel;
    struct Exchange;
    enum class Headers { Login, TokenJson, TokenOnly, None };
    enum class Body { None, Json, Multipart };

    // How a call's wait ended: the reply finished (or was cancelled), or a limit ran out:
    // the whole call's, silence, a pace too slow, or a body too large.
    enum class Expiry { None, WholeCall, Silence, LowSpeed, Oversized };

    // One call; fills `out` and gives whether an HTTP reply arrived.
    bool exchange(Exchange &out);
    // The header fields of a call's kind (token, content type), for either way of sending.
    QList<std::pair<QByteArray, QByteArray>> request_headers(const Exchange &out) const;
    // The call over one socket per connection on this thread (every call but an upload).
    struct Wire;
    bool exchange_direct(Exchange &out, QUrl url, const QString &where);
    Wire send_once(const Exchange &out, const QUrl &url, const QByteArray &verb, const QByteArray &body,
                   const QDeadlineTimer &whole);
    // The same through a network manager of its own (uploads). Its steps:
    bool exchange_with_manager(Exchange &out, const QUrl &url, const QString &where);
    QNetworkRequest build_request(const Exchange &out, const QUrl &url) const;
    static QNetworkReply *send(QNetworkAccessManager &manager, const QNetworkRequest &request, const Exchange &out);
    // Blocks in a local event loop until the reply is in, the call is cancelled or a limit runs out.
    Expiry wait_for(QNetworkReply &reply, const Exchange &out);
    bool read_reply(QNetworkReply &reply, Expiry expiry, Exchange &out, const QString &where) const;
    // The failure line of a call that got no HTTP reply, the same for either way of sending.
    void set_failure(Exchange &out, const QString &where, Expiry expiry, bool cancelled,
                     QNetworkReply::NetworkError error) const;
    std::optional<QJsonValue> fetch_data(const QString &url, std::chrono::milliseconds timeout, int retries,
                                         bool silence_only, QByteArray *text);
    QJsonValue admin_json(Exchange &call, QByteArray *text);
    // A token-carrying admin call without a body (GET, PUT).
    QJsonValue fetch_bodyless(const char *verb, const QString &url, QByteArray *text);
    QJsonValue upload(const QString &url, const QString &filepath, bool avatar);

    BackendSettings m_settings;
    const UserInfo &m_user;
    std::shared_ptr<Cancel> m_cancel;
};

// Percent-encodes one query value: UTF-8, every byte but ASCII letters, digits and
// "-", ".", "_", "~" as "%" and two upper-case hex digits.
QString encode_query_value(const QString &value);
// The JSON values that read as empty: null, false, 0, "", [] and {}.
bool is_empty_json(const QJsonValue &value);
// An address for a log line: scheme, host, port and path, without query or fragment.
QString loggable_address(const QString &address);
