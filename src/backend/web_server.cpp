/*
 * Makes the blocking HTTP calls to the administration and data services and turns the replies into
 * JSON values or files. The JSON and image calls fill an Exchange and hand it to exchange(), which
 * works out the whole call's limit and sends it over a socket of its own (send_once, with
 * ReplyReader parsing the bytes) or, for a multipart upload, through QNetworkAccessManager.
 * fetch_file goes its own way and streams to disk. While a call waits, a local event loop runs on
 * the calling thread. The Cancel state is what another thread uses to end that wait, so whatever
 * waits must be attached to it first and detached before it is destroyed.
 */
#include "backend/web_server.h"

#include <functional>
#include <iterator>

#include <zlib.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include "backend/backend_log.h"
#include "core/config.h"
#include "core/logger.h"
#include "store/user_info.h"

// The cancel state shared between the thread making calls and whoever stops it. The target
// (a reply, or the socket of a direct exchange) is set and cleared only by the calling
// thread under the mutex, and deleted only after it has been cleared, so cancel() never
// touches a deleted object.
struct WebServer::Cancel
{
    QMutex mutex;
    QWaitCondition wake;
    // Set by cancel() and not cleared again, so a cancelled WebServer refuses its later calls too.
    bool cancelled = false;
    QObject *target = nullptr;
    std::function<void()> abort;

    void cancel()
    {
        // The lock is held until the abort is posted. detach() needs the same mutex, so the target
        // cannot be cleared and deleted between the test and the posting.
        const QMutexLocker lock(&mutex);
        cancelled = true;
        if (target) {
            // The target lives on the calling thread: abort it there. A target deleted
            // before the call is delivered takes the call with it.
            QMetaObject::invokeMethod(target, abort, Qt::QueuedConnection);
        }
        wake.wakeAll();
    }
    // False when already cancelled: the caller aborts the reply itself.
    bool attach(QObject *t, std::function<void()> how)
    {
        // The test and the registration share one lock: a cancel() comes either before it and is
        // seen here, or after it and finds the target. Without that, a cancel() in between would
        // be lost and the call would wait for its full limit.
        const QMutexLocker lock(&mutex);
        if (cancelled)
            return false;
        target = t;
        abort = std::move(how);
        return true;
    }
    bool attach(QNetworkReply *reply)
    {
        return attach(reply, [reply] { reply->abort(); });
    }
    void detach()
    {
        const QMutexLocker lock(&mutex);
        target = nullptr;
        abort = nullptr;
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
        // The deadline is fixed once, so a spurious wake-up goes back to sleep for the time left
        // and does not start the pause anew.
        QDeadlineTimer deadline(pause);
        while (!cancelled && !deadline.hasExpired())
            wake.wait(&mutex, deadline);
        return !cancelled;
    }
};

// One call from end to end: the caller fills in the request part, exchange() the rest. The failure
// text is meaningful only when exchange() returned false; an HTTP error status is not a failure at
// this level.
struct WebServer::Exchange
{
    // request
    QByteArray verb;
    QString address;
    Headers headers = Headers::None;
    Body body_kind = Body::None;
    QByteArray body;
    // Not owned. Qt reads it while the upload runs, so it must outlive the reply.
    QHttpMultiPart *multipart = nullptr;
    std::chrono::milliseconds limit{0};
    // When set, `limit` bounds connecting and each wait for the next bytes, and the pace
    // limit the transfer; otherwise `limit` bounds the whole call.
    bool silence_only = false;
    // The whole call's limit, 0 for none; exchange() sets it from the above and the
    // settings' call_limit.
    std::chrono::milliseconds whole{0};
    // reply
    int status = 0;
    // The body after a gzip or deflate coding has been undone.
    QByteArray data;
    QString failure; // for the log line when the call failed
};

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

// Judges the pace of a transfer: fed the bytes moved so far, now and then, it tells when
// fewer than `bytes_per_second` moved over the last `window` (never before a whole window
// has passed since it started).
class PaceWatch
{
public:
    PaceWatch(qint64 bytes_per_second, std::chrono::milliseconds window)
        : m_rate(bytes_per_second)
        , m_window(window.count())
    {
        m_clock.start();
        // The start counts as a sample of zero bytes, so the first full window can be judged as
        // soon as it has passed.
        m_samples.append({0, 0});
    }

    // A rate or a window of zero or less switches the pace limit off.
    bool enabled() const { return m_rate > 0 && m_window > 0; }
    // How often to look: a tenth of the window, so a stalled transfer ends soon after it.
    std::chrono::milliseconds interval() const { return std::chrono::milliseconds(std::max<qint64>(m_window / 10, 10)); }

    // `moved` is the running total, not the bytes since the last call. With 1000 bytes a second
    // over 10000 ms, a look at 10000 ms that finds 8000 bytes compares 8000 * 1000 = 8000000 with
    // 1000 * 10000 = 10000000 and answers true.
    bool too_slow(qint64 moved)
    {
        const qint64 now = m_clock.elapsed();
        m_samples.append({now, moved});
        // The latest sample a whole window old is where the span begins.
        qsizetype base = -1;
        // Samples are in time order, so the loop can stop at the first one younger than the
        // window; the last match is the youngest sample that is old enough.
        for (qsizetype i = 0; i < m_samples.size() && now - m_samples.at(i).at >= m_window; ++i)
            base = i;
        if (base < 0)
            return false;
        // Dropping what lies before the base keeps the list to about one window of samples,
        // however long the transfer runs. The base itself stays, as it may serve again next time.
        m_samples.remove(0, base);
        const Sample &from = m_samples.first();
        // Both sides are multiplied out (bytes times 1000 against bytes a second times
        // milliseconds), which avoids the rounding of an integer division.
        return (moved - from.moved) * 1000 < m_rate * (now - from.at);
    }

private:
    struct Sample
    {
        qint64 at;
        qint64 moved;
    };
    qint64 m_rate;
    qint64 m_window;
    QElapsedTimer m_clock;
    QList<Sample> m_samples;
};

// The TLS set-up for one trust configuration, made once per process: the system's CAs, or,
// when a CA file is configured, the CAs of that file alone (the service's own CA pinned,
// and no per-connection load of every system CA). Peer verification is always on.
QSslConfiguration tls_configuration(const QString &ca_path)
{
    // Shared by every WebServer in the process, which may call from different threads, hence the
    // lock. It is held while the CA file is read, so two first calls do not both load it.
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
    // Stored also when no certificate could be read, so a path is read once and the error logged
    // once for the life of the process.
    cache.insert(ca_path, conf);
    return conf;
}

QString error_name(QNetworkReply::NetworkError error)
{
    // valueToKey() gives null for a number that the enumeration does not name.
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("UnknownError");
}

// Scalars are JSON too ("false", "0"), which QJsonDocument does not take at the top level.
std::optional<QJsonValue> parse_json(const QByteArray &body, QString *error)
{
    // Returns the parsed value, or nullopt with *error set. A bare scalar is wrapped to get it
    // through the parser: the body `false` becomes `[false]`, whose single element is the result.
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    const QByteArray trimmed = body.trimmed();
    // A body that starts with a brace or a bracket has already had its chance above. Wrapping it
    // could not mend it and would replace the parse error with one about the wrapped text.
    if (!trimmed.isEmpty() && trimmed.front() != '{' && trimmed.front() != '[') {
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + trimmed + ']', &parse_error);
        // The size test refuses a body such as `1,2`, which is no JSON value but turns into a
        // valid array of two once wrapped.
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
    // The name ends up between quotes in a header line: a quote in it would end the value early
    // and a line break would end the header. For example `a"b.png` becomes `a%22b.png`.
    QByteArray out = name.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "");
    out.replace('\n', "");
    return out;
}

} // namespace

BackendSettings BackendSettings::from_build()
{
    // Only these three fields come from the build configuration; the limits keep the defaults of
    // BackendSettings.
    BackendSettings s;
    s.web_url = WEB_URL();
    s.data_url = DATA_URL();
    s.ca_path = EXTRA_CA_PATH();
    return s;
}

// Encodes one value, not a whole query: separators are escaped as well, so `a b&c` becomes
// `a%20b%26c`. The result is plain ASCII, which makes the Latin-1 conversion lossless.
QString encode_query_value(const QString &value)
{
    // QUrl::toPercentEncoding keeps exactly the unreserved set and writes upper-case hex.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// True for null, a missing value, false, 0, "", [] and {}. The string "0" and an array holding one
// null are not empty, since only the outermost value is looked at.
bool is_empty_json(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // What QJsonObject::value() gives for a key that is not there.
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

// The form of an address that may go into the log: queries and user information can carry personal
// values or credentials, so they are left out.
QString loggable_address(const QString &address)
{
    const QUrl url(address);
    // QUrl gives an empty string for an address it cannot parse, which would make the log line
    // useless, so the text is cut at the first `?` or `#` instead.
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

// May be called from another thread than the one making the call. It returns at once; the call
// itself ends when its event loop runs the posted abort.
void WebServer::cancel()
{
    m_cancel->cancel();
}

bool WebServer::cancelled() const
{
    return m_cancel->is_cancelled();
}

// Returns true when an HTTP reply came in whole, whatever its status, so callers that care must
// look at out.status. On false, out.failure holds the line to log.
bool WebServer::exchange(Exchange &out)
{
    const QString where = QString::fromLatin1(out.verb) + QLatin1Char(' ') + loggable_address(out.address);
    if (m_cancel->is_cancelled()) {
        out.failure = where + QStringLiteral(": cancelled");
        return false;
    }
    const QUrl url(out.address);
    // The scheme is tested too because QUrl also accepts relative addresses as valid.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        out.failure = where + QStringLiteral(": not a usable address");
        return false;
    }
    // With a limit of 10 s and a call_limit of 3 s the whole call gets 3 s; with call_limit 0 it
    // gets 10 s. A call bounded by silence has no total limit of its own, so there call_limit 0
    // means that the call as a whole is unbounded.
    if (out.silence_only)
        out.whole = m_settings.call_limit;
    else if (m_settings.call_limit.count() > 0)
        out.whole = std::min(out.limit, m_settings.call_limit);
    else
        out.whole = out.limit;
    // A multipart body is encoded and read from its file by the manager as it is sent, while the
    // direct path sends a body held in one byte array.
    if (out.body_kind == Body::Multipart)
        return exchange_with_manager(out, url, where);
    return exchange_direct(out, url, where);
}

bool WebServer::exchange_with_manager(Exchange &out, const QUrl &url, const QString &where)
{
    // A manager of this call's own, on this thread: nothing outlives the call.
    QNetworkAccessManager manager;
    // The unique_ptr below owns the reply, so the manager must not delete it as well. Being
    // declared after the manager, the reply is also destroyed before it.
    manager.setAutoDeleteReplies(false);
    const std::unique_ptr<QNetworkReply> reply(send(manager, build_request(out, url), out));
    const Expiry expiry = wait_for(*reply, out);
    return read_reply(*reply, expiry, out, where);
}

// ---- the direct exchange ---------------------------------------------------------------

namespace {

// Reads one HTTP/1.1 reply as its bytes arrive: the status line and header fields, then
// the body framed by Content-Length, by chunks, or by the end of the connection. Interim
// (1xx) replies are skipped. Anything malformed fails the reply.
class ReplyReader
{
public:
    // max_body: the largest body taken in; a larger one (announced or arriving) fails the reply.
    ReplyReader(bool head_request, qint64 max_body)
        : m_head_request(head_request)
        , m_max_body(max_body)
    {
    }

    // From Head the reader goes to one of three framings. Length and UntilClose lead straight to
    // Done; chunks go round ChunkSize, ChunkData, ChunkEnd and back to ChunkSize until a size of 0
    // leads to Trailer and then Done. Done and Failed are final: feed() ignores further bytes in
    // both.
    enum class State { Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose, Done, Failed };

    void feed(const QByteArray &bytes)
    {
        if (bytes.isEmpty() || m_state == State::Done || m_state == State::Failed)
            return;
        // Set before any parsing: once a single byte has come back, the request may have been
        // carried out and is not sent again.
        m_started = true;
        m_buffer += bytes;
        while (step()) {
        }
        // Only what is still unread stays buffered.
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    // The connection has ended: a reply framed by the connection's end is complete, any
    // other not yet complete is cut short.
    void close()
    {
        // Bytes that are still unread by the caller must be fed before close(), as feed() takes
        // nothing more once the state is Done.
        if (m_state == State::UntilClose)
            m_state = State::Done;
    }

    bool started() const { return m_started; }
    bool done() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed; }
    bool oversized() const { return m_oversized; }
    int status() const { return m_status; }
    // Gives the first field of that name, compared without case. A missing field and an empty one
    // look the same.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : m_headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    QByteArray &body() { return m_body; }

private:
    // The most that may pile up while the end of the head is not yet in sight; it keeps a peer
    // that sends no blank line from filling the memory.
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qsizetype kMaxLine = 4 * 1024;

    // A line ending in CRLF (or a bare LF) from the unread bytes; false while incomplete.
    bool take_line(QByteArray &line)
    {
        // On an incomplete line m_at stays where it is, so the next feed() looks at the same line
        // again with more bytes behind it.
        const qsizetype end = m_buffer.indexOf('\n', m_at);
        if (end < 0) {
            if (m_buffer.size() - m_at > kMaxLine)
                m_state = State::Failed;
            return false;
        }
        line = m_buffer.mid(m_at, end - m_at);
        if (line.endsWith('\r'))
            line.chop(1);
        m_at = end + 1;
        return true;
    }

    // Parses nothing until the blank line that ends the head has arrived. Returns true when step()
    // should go on with the bytes already buffered.
    bool read_head()
    {
        qsizetype end = m_buffer.indexOf("\r\n\r\n", m_at);
        qsizetype skip = 4;
        const qsizetype bare = m_buffer.indexOf("\n\n", m_at);
        // The earlier of the two endings wins. After a head ending in CRLF CRLF, a "\n\n" further
        // on belongs to the body and must not be taken for the head's end.
        if (bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            skip = 2;
        }
        if (end < 0) {
            if (m_buffer.size() - m_at > kMaxHead)
                m_state = State::Failed;
            return false;
        }
        const QList<QByteArray> lines = m_buffer.mid(m_at, end - m_at).split('\n');
        m_at = end + skip;
        // The positions are fixed: "HTTP/1." fills 0 to 6, the minor version is at 7, a space at 8
        // and the three digits at 9 to 11, so 12 characters are the least that will do.
        const QByteArray status_line = lines.first().trimmed();
        // "HTTP/1.1 200 OK"; the reason may be empty.
        if (!status_line.startsWith("HTTP/1.") || status_line.size() < 12 || status_line.at(8) != ' ') {
            m_state = State::Failed;
            return false;
        }
        bool ok = false;
        const int status = status_line.mid(9, 3).toInt(&ok);
        // The character after the digits must be a space, if there is one: "HTTP/1.1 2000" is
        // refused and not read as 200.
        if (!ok || status < 100 || status > 999 || (status_line.size() > 12 && status_line.at(12) != ' ')) {
            m_state = State::Failed;
            return false;
        }
        // Drops the fields of an interim reply read before this one.
        m_headers.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                m_state = State::Failed;
                return false;
            }
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // The state is still Head, so the next step() parses the reply that follows, which may
        // already be in the buffer. 101 is left out because no further HTTP reply comes after it.
        if (status < 200 && status != 101)
            return true; // an interim reply: the real one follows
        m_status = status;
        // These replies have no body even when they announce a length. Waiting for one would end
        // in a time-out or a cut-short reply.
        if (m_head_request || status == 101 || status == 204 || status == 304) {
            m_state = State::Done;
            return false;
        }
        // Tested before Content-Length, because the chunks decide the framing when a reply has
        // both.
        if (header("Transfer-Encoding").toLower().contains("chunked")) {
            m_state = State::ChunkSize;
            return true;
        }
        const QByteArray length = header("Content-Length");
        if (length.isEmpty()) {
            m_state = State::UntilClose;
            return true;
        }
        // Counts down the body bytes still to come, here for the whole body and in the chunked
        // case for the current chunk.
        m_remaining = length.toLongLong(&ok);
        if (!ok || m_remaining < 0) {
            m_state = State::Failed;
            return false;
        }
        // An announced size over the bound is refused before any of the body is taken in.
        if (m_remaining > m_max_body)
            return refuse_size();
        m_state = m_remaining == 0 ? State::Done : State::Length;
        return m_state != State::Done;
    }

    bool refuse_size()
    {
        // Tells a reply that is too large from a malformed one, both of which end in Failed, so
        // that the log can name the size limit.
        m_oversized = true;
        m_state = State::Failed;
        return false;
    }

    // Moves what is there, up to the end of the body or chunk, and goes on to `next` once nothing
    // remains. With 10 bytes remaining and 4 unread it appends 4, leaves 6 and returns false; the
    // next feed() carries on from there.
    bool take_body_bytes(State next)
    {
        const qsizetype n = std::min<qint64>(m_remaining, m_buffer.size() - m_at);
        // The total is tested, not just this piece: the sizes of chunks become known one at a
        // time, so many small ones could otherwise add up past the bound.
        if (m_body.size() + n > m_max_body)
            return refuse_size();
        m_body.append(m_buffer.constData() + m_at, n);
        m_at += n;
        m_remaining -= n;
        if (m_remaining > 0)
            return false;
        m_state = next;
        return true;
    }

    // One step of the reply; false when it needs more bytes or has ended.
    bool step()
    {
        QByteArray line;
        switch (m_state) {
        case State::Head:
            return read_head();
        case State::Length:
            // The result does not matter here: either the body is complete or more bytes are
            // needed, and both end this round of steps.
            take_body_bytes(State::Done);
            return false;
        case State::ChunkSize: {
            if (!take_line(line))
                return false;
            // A chunk size is hexadecimal and may carry extensions after a semicolon, which are
            // ignored: "1a;x=y" is a chunk of 26 bytes.
            const qsizetype semicolon = line.indexOf(';');
            bool ok = false;
            m_remaining = (semicolon < 0 ? line : line.left(semicolon)).trimmed().toLongLong(&ok, 16);
            if (!ok || m_remaining < 0) {
                m_state = State::Failed;
                return false;
            }
            // A size of 0 marks the end of the body, with optional trailer fields and a blank line
            // still to come.
            m_state = m_remaining == 0 ? State::Trailer : State::ChunkData;
            return true;
        }
        case State::ChunkData:
            return take_body_bytes(State::ChunkEnd);
        case State::ChunkEnd:
            if (!take_line(line))
                return false;
            // A line break of its own follows the data of each chunk. Anything else there means
            // that size and data do not agree.
            if (!line.isEmpty()) {
                m_state = State::Failed;
                return false;
            }
            m_state = State::ChunkSize;
            return true;
        case State::Trailer:
            if (!take_line(line))
                return false;
            // Trailer fields are read and dropped; the blank line ends the reply.
            if (line.isEmpty())
                m_state = State::Done;
            return m_state != State::Done;
        // Takes whatever has arrived and stays in this state, since only close() can tell that the
        // body is complete.
        case State::UntilClose:
            if (m_body.size() + (m_buffer.size() - m_at) > m_max_body)
                return refuse_size();
            m_body.append(m_buffer.constData() + m_at, m_buffer.size() - m_at);
            m_at = m_buffer.size();
            return false;
        case State::Done:
        case State::Failed:
            return false;
        }
        return false;
    }

    bool m_head_request = false;
    qint64 m_max_body = 0;
    bool m_oversized = false;
    bool m_started = false;
    State m_state = State::Head;
    QByteArray m_buffer;
    // The read position in m_buffer. Parsing moves it forward without shifting the bytes; feed()
    // drops the read part once at the end.
    qsizetype m_at = 0;
    int m_status = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    qint64 m_remaining = 0;
    QByteArray m_body;
};

// A gzip or deflate body inflated; nullopt when it does not inflate or would be larger
// than max_body (then *oversized is set).
std::optional<QByteArray> inflate_body(const QByteArray &coded, bool gzip, qint64 max_body, bool *oversized)
{
    // gzip: its own header; deflate: zlib-wrapped as the standard says, raw as some servers send it.
    const int gzip_windows[] = {16 + MAX_WBITS};
    // In zlib, MAX_WBITS expects the zlib wrapper, a negative value raw deflate data, and 16 added
    // to it the gzip wrapper.
    const int deflate_windows[] = {MAX_WBITS, -MAX_WBITS};
    for (const int window : gzip ? QList<int>(std::begin(gzip_windows), std::end(gzip_windows))
                                 : QList<int>(std::begin(deflate_windows), std::end(deflate_windows))) {
        // Each attempt starts with a fresh stream, the full input and an empty output, because a
        // failed one may have consumed or produced something.
        z_stream zs{};
        if (inflateInit2(&zs, window) != Z_OK)
            return std::nullopt;
        QByteArray out;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(coded.constData()));
        zs.avail_in = uInt(coded.size());
        int rc = Z_OK;
        char chunk[16384];
        while (rc == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef *>(chunk);
            zs.avail_out = sizeof chunk;
            // Inflates at most one 16 KiB piece at a time, so the size test below runs often: a
            // tiny body that expands enormously is stopped no more than one piece past max_body.
            rc = inflate(&zs, Z_NO_FLUSH);
            out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
            if (out.size() > max_body) {
                inflateEnd(&zs);
                *oversized = true;
                return std::nullopt;
            }
            if (rc == Z_BUF_ERROR && zs.avail_in == 0)
                break;
        }
        inflateEnd(&zs);
        // Only a stream read to its end mark counts. A truncated body runs out of input first, so
        // it tries the next window, if there is one, or gives nullopt.
        if (rc == Z_STREAM_END)
            return out;
    }
    return std::nullopt;
}

// Puts socket errors in the terms of QNetworkReply, so that both transports share set_failure()
// and its log lines.
QNetworkReply::NetworkError network_error(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// Scheme, host and port must all agree, with the default port filled in: https without a port
// equals https with port 443. The same host over http is another origin.
bool same_origin(const QUrl &a, const QUrl &b)
{
    const int default_port = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(default_port) == b.port(default_port);
}

// "Accept-Language" as the platform's HTTP client words it from the system locale.
QByteArray accept_language()
{
    // Worked out once for the process: zh_CN gives "zh-CN,en,*", en_US gives "en-US,*" and the C
    // locale "en,*".
    static const QByteArray value = [] {
        const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
        if (locale == QLatin1String("C"))
            return QByteArrayLiteral("en,*");
        if (locale.startsWith(QLatin1String("en-")))
            return locale.toLatin1() + ",*";
        return locale.toLatin1() + ",en,*";
    }();
    return value;
}

} // namespace

// What one connection gave: a complete reply, or the transport error that ended it.
struct WebServer::Wire
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    Expiry expiry = Expiry::None;
    bool reply_started = false; // any reply byte came back
    int status = 0;
    QByteArray location;
    QByteArray encoding;
    QByteArray body;
};

// Follows redirects and resends by hand, one connection per send. The loop is left by `break` with
// the final reply or error in `wire`, and goes round again only for an accepted redirect.
bool WebServer::exchange_direct(Exchange &out, QUrl url, const QString &where)
{
    // The whole-call limit spans redirects and resends alike.
    const QDeadlineTimer whole = out.whole.count() > 0 ? QDeadlineTimer(out.whole)
                                                       : QDeadlineTimer(QDeadlineTimer::Forever);
    // Working copies, because a redirect can turn the call into a GET without a body.
    QByteArray verb = out.verb;
    QByteArray body = out.body;
    Wire wire;
    for (int redirects = 0;;) {
        // A connection the server closed before any reply byte gets the request again.
        for (int resend = 0;; ++resend) {
            wire = send_once(out, url, verb, body, whole);
            // The request goes out at most three times for each address (resend 0, 1 and 2). A
            // reply that broke off after its first byte is not asked for again, and neither is a
            // cancelled call.
            if (wire.error != QNetworkReply::RemoteHostClosedError || wire.reply_started || resend == 2
                || m_cancel->is_cancelled())
                break;
        }
        if (wire.error == QNetworkReply::NoError) {
            const int status = wire.status;
            const bool redirect = status == 301 || status == 302 || status == 303 || status == 305 || status == 307
                || status == 308;
            // Without a Location there is nowhere to go, so such a reply is handed on like any
            // other.
            if (redirect && !wire.location.isEmpty()) {
                // Location may be relative; it is resolved against the address that answered, not
                // against the one first asked for.
                const QUrl next = url.resolved(QUrl::fromEncoded(wire.location));
                // send_once() puts the token on whatever address it gets, so a redirect that
                // leaves the origin ends the call here.
                if (!next.isValid() || !same_origin(url, next))
                    wire.error = QNetworkReply::InsecureRedirectError;
                else if (++redirects > 5)
                    wire.error = QNetworkReply::TooManyRedirectsError;
                if (wire.error == QNetworkReply::NoError) {
                    // 303, and a POST moved by 301 or 302, go on as a GET without a body.
                    if (status == 303 || ((status == 301 || status == 302) && verb == "POST")) {
                        verb = "GET";
                        body.clear();
                    }
                    url = next;
                    continue;
                }
            }
        }
        break;
    }
    // A coding not named below passes through untouched, and the body reaches the caller as it was
    // sent.
    if (wire.error == QNetworkReply::NoError && !wire.encoding.isEmpty()) {
        const QByteArray coding = wire.encoding.toLower();
        if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") {
            bool oversized = false;
            std::optional<QByteArray> plain =
                inflate_body(wire.body, coding != "deflate", m_settings.max_body_bytes, &oversized);
            if (plain) {
                wire.body = std::move(*plain);
            } else {
                // A body that cannot be inflated counts as a broken reply; the coded bytes are not
                // handed on.
                wire.error = QNetworkReply::ProtocolFailure;
                wire.expiry = oversized ? Expiry::Oversized : Expiry::None;
            }
        }
    }
    if (wire.error == QNetworkReply::NoError) {
        out.status = wire.status;
        out.data = std::move(wire.body);
        return true;
    }
    set_failure(out, where, wire.expiry, m_cancel->is_cancelled(), wire.error);
    return false;
}

// Opens a connection, sends the request and waits for one outcome: a complete reply, an error, a
// time limit or a cancel. Whatever happens first is recorded through `end`, and a single return
// hands it back with the connection closed.
WebServer::Wire WebServer::send_once(const Exchange &out, const QUrl &url, const QByteArray &verb,
                                     const QByteArray &body, const QDeadlineTimer &whole)
{
    Wire wire;
    const bool tls = url.scheme() == QLatin1String("https");
    const int default_port = tls ? 443 : 80;

    // The request line carries just the path and the query; the host goes into its own header.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    // The fully encoded host is ASCII also for international names. A colon in it means an IPv6
    // address, which needs brackets to be told from a port.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port is named only when it is not the scheme's default.
    if (url.port(default_port) != default_port)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : request_headers(out))
        request += name + ": " + value + "\r\n";
    // A PUT or POST without a body still says "Content-Length: 0", so the server does not wait for
    // one.
    if (verb != "GET")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The connection is this exchange's alone: the server may close it once it has answered.
    request += "Connection: close\r\nAccept-Encoding: gzip, deflate\r\nAccept-Language: " + accept_language()
        + "\r\nUser-Agent: Mozilla/5.0\r\n\r\n" + body;

    ReplyReader reader(verb == "HEAD", m_settings.max_body_bytes);
    QEventLoop loop;
    bool over = false;
    // The first outcome wins. Several signals can follow one event, such as a disconnect right
    // after the last byte, and must not overwrite a result that is already in.
    const auto end = [&](QNetworkReply::NetworkError error, Expiry expiry = Expiry::None) {
        if (over)
            return;
        over = true;
        wire.error = error;
        wire.expiry = expiry;
        loop.quit();
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer silence;
    silence.setSingleShot(true);
    // A transfer bounded by silence is also bounded by its pace: the bytes moved either way.
    PaceWatch pace(m_settings.low_speed_bytes, m_settings.low_speed_window);
    QTimer pace_check;
    qint64 moved_bytes = 0;
    // Declared last, so it goes first: a cancel posted to it never runs on a dead frame.
    QSslSocket socket;
    // The bytes are counted before they are parsed, so the head counts towards the pace as well.
    const auto read = [&] {
        const QByteArray bytes = socket.readAll();
        moved_bytes += bytes.size();
        reader.feed(bytes);
        if (reader.failed())
            end(QNetworkReply::ProtocolFailure, reader.oversized() ? Expiry::Oversized : Expiry::None);
        else if (reader.done())
            end(QNetworkReply::NoError);
    };
    // Each movement in either direction restarts the silence limit. Without silence_only the timer
    // is never started.
    const auto moved = [&] {
        if (out.silence_only)
            silence.start(out.limit);
    };
    // The order matters: bytes may still wait in the socket when the connection ends, and close()
    // would declare a reply framed by the connection's end complete without them.
    const auto closed = [&] {
        read();
        reader.close();
        if (reader.done())
            end(QNetworkReply::NoError);
        else if (reader.failed())
            end(QNetworkReply::ProtocolFailure, reader.oversized() ? Expiry::Oversized : Expiry::None);
        else
            end(QNetworkReply::RemoteHostClosedError);
    };
    // With the socket as context, these connections go when the socket does, before the timers and
    // `end` that they use.
    QObject::connect(&deadline, &QTimer::timeout, &socket, [&] { end(QNetworkReply::OperationCanceledError, Expiry::WholeCall); });
    QObject::connect(&silence, &QTimer::timeout, &socket, [&] { end(QNetworkReply::OperationCanceledError, Expiry::Silence); });
    QObject::connect(&pace_check, &QTimer::timeout, &socket, [&] {
        if (pace.too_slow(moved_bytes))
            end(QNetworkReply::OperationCanceledError, Expiry::LowSpeed);
    });
    QObject::connect(&socket, &QIODevice::readyRead, &socket, [&] {
        moved();
        read();
    });
    QObject::connect(&socket, &QIODevice::bytesWritten, &socket, [&](qint64 written) {
        // Bytes sent count as movement too, so a slow but steady upload is not taken for silence.
        moved_bytes += written;
        moved();
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, closed);
    // A server closing after its answer is the normal end here, since the request asks for it;
    // closed() then decides whether the reply was whole.
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            end(network_error(error));
    });
    // Certificate errors are never ignored: the handshake then fails.
    if (tls) {
        socket.setSslConfiguration(tls_configuration(m_settings.ca_path));
        // The request, with its token, is written only after the handshake has verified the
        // server.
        QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] { socket.write(request); });
    } else {
        QObject::connect(&socket, &QAbstractSocket::connected, &socket, [&] { socket.write(request); });
    }

    // The abort refers to locals of this function, which works because it is posted to the socket
    // and runs in this thread's event loop while the frame is alive.
    if (!m_cancel->attach(&socket, [&] { end(QNetworkReply::OperationCanceledError); })) {
        wire.error = QNetworkReply::OperationCanceledError;
        return wire;
    }
    // Earlier redirects or resends may have used up the limit already; then no connection is
    // opened.
    if (whole.hasExpired()) {
        wire.error = QNetworkReply::OperationCanceledError;
        wire.expiry = Expiry::WholeCall;
    } else {
        // What is left of the limit, not the limit itself: after 4 s spent on a redirect, a 10 s
        // call has 6 s here.
        if (!whole.isForever())
            deadline.start(std::max<qint64>(whole.remainingTime(), 1));
        if (out.silence_only && pace.enabled())
            pace_check.start(pace.interval());
        // Starts the silence limit before connecting, so that it bounds the connection set-up as
        // well.
        moved();
        if (tls)
            socket.connectToHostEncrypted(url.host(), quint16(url.port(default_port)));
        else
            socket.connectToHost(url.host(), quint16(url.port(default_port)));
        // quit() on a loop that does not run yet has no effect, so an outcome reached while
        // connecting must skip exec(), which might otherwise wait with nothing left to end it.
        if (!over)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // From here on a cancel() no longer finds the socket. This has to come before the socket goes
    // out of scope.
    m_cancel->detach();
    // This is QObject::disconnect(): it drops the socket's signal connections, so that the abort()
    // below does not run closed() on an outcome already settled.
    socket.disconnect();
    socket.abort();

    // Set for failures too, as exchange_direct() needs it to decide on a resend.
    wire.reply_started = reader.started();
    if (wire.error == QNetworkReply::NoError) {
        wire.status = reader.status();
        wire.location = reader.header("Location");
        wire.encoding = reader.header("Content-Encoding").trimmed();
        wire.body = std::move(reader.body());
    }
    return wire;
}

// Gives the headers that depend on the kind of call; both transports use it, so they send the same
// ones.
QList<std::pair<QByteArray, QByteArray>> WebServer::request_headers(const Exchange &out) const
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    const auto add_token = [&] {
        // Read for each request, so a token that changes is used from the next one on. An empty
        // token sends no Authorization header at all.
        const QString token = m_user.token();
        if (!token.isEmpty())
            headers.append({QByteArrayLiteral("Authorization"), token.toUtf8()});
    };
    switch (out.headers) {
    // A login goes without a token even if an earlier one is still stored.
    case Headers::Login:
        headers.append({QByteArrayLiteral("isToken"), QByteArrayLiteral("false")});
        headers.append({QByteArrayLiteral("Content-Type"), kJson});
        break;
    case Headers::TokenJson:
        headers.append({QByteArrayLiteral("Content-Type"), kJson});
        add_token();
        break;
    case Headers::TokenOnly:
        add_token();
        break;
    case Headers::None:
        break;
    }
    return headers;
}

QNetworkRequest WebServer::build_request(const Exchange &out, const QUrl &url) const
{
    QNetworkRequest request(url);
    // The token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The same bound of five redirects that exchange_direct() keeps.
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(int(out.limit.count()));
    // One exchange per connection: HTTP/2's multiplexing buys nothing, its negotiation costs.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tls_configuration(m_settings.ca_path));
    for (const auto &[name, value] : request_headers(out))
        request.setRawHeader(name, value);
    return request;
}

QNetworkReply *WebServer::send(QNetworkAccessManager &manager, const QNetworkRequest &request, const Exchange &out)
{
    if (out.verb == "GET")
        return manager.get(request);
    if (out.verb == "PUT")
        return manager.put(request, out.body);
    // Qt reads the parts while the reply is running; exchange_with_manager() waits for the end
    // before it returns to the owner of the multipart.
    if (out.body_kind == Body::Multipart)
        return manager.post(request, out.multipart);
    return manager.post(request, out.body);
}

// Runs an event loop until the reply has finished and tells which of this class's own limits ended
// it. None means that it finished by itself, failed or was cancelled; read_reply() tells these
// apart.
WebServer::Expiry WebServer::wait_for(QNetworkReply &reply, const Exchange &out)
{
    // Cancelled before the wait began: the abort gives the reply an error, and the cancel flag
    // later supplies the wording.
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
        // The reason is stored before abort(), which makes the reply finish and so ends the loop.
        expiry = Expiry::WholeCall;
        reply.abort();
    });
    const auto fail = [&](Expiry why) {
        expiry = why;
        reply.abort();
    };
    // A body larger than the bound ends the call as it arrives.
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // An unknown total is reported as -1 and so passes; `received` then catches the body as it
        // grows. The first reason is kept, because signals may still arrive during an abort.
        if (expiry == Expiry::None && (received > m_settings.max_body_bytes || total > m_settings.max_body_bytes))
            fail(Expiry::Oversized);
    });
    // A long transfer may go on as long as it keeps moving at a pace; silence ends it sooner.
    QTimer silence;
    silence.setSingleShot(true);
    PaceWatch pace(m_settings.low_speed_bytes, m_settings.low_speed_window);
    QTimer pace_check;
    // The progress signals give running totals, so these are assigned and not added up. Their sum
    // is what the pace is judged by.
    qint64 sent = 0;
    qint64 received = 0;
    if (out.silence_only) {
        QObject::connect(&silence, &QTimer::timeout, &loop, [&] { fail(Expiry::Silence); });
        QObject::connect(&reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 bytes, qint64) {
            received = bytes;
            silence.start(out.limit);
        });
        QObject::connect(&reply, &QNetworkReply::uploadProgress, &loop, [&](qint64 bytes, qint64) {
            sent = bytes;
            silence.start(out.limit);
        });
        QObject::connect(&pace_check, &QTimer::timeout, &loop, [&] {
            if (expiry == Expiry::None && pace.too_slow(sent + received))
                fail(Expiry::LowSpeed);
        });
        // Started before any byte has moved, so a server that cannot be reached also counts as
        // silence.
        silence.start(out.limit);
        if (pace.enabled())
            pace_check.start(pace.interval());
    }
    if (out.whole.count() > 0)
        deadline.start(out.whole);
    // A reply that has finished already will not signal it again, and the loop would have nothing
    // to end it.
    if (!reply.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_cancel->detach();
    return expiry;
}

bool WebServer::read_reply(QNetworkReply &reply, Expiry expiry, Exchange &out, const QString &where) const
{
    // 0 when no HTTP reply came in.
    out.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 404, for instance, gives ContentNotFoundError (203), so its body is handed on with the
    // status; ConnectionRefusedError (1) is a failed call.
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
    if (out.silence_only && error == QNetworkReply::OperationCanceledError && !cancelled && expiry == Expiry::None)
        expiry = Expiry::Silence;
    set_failure(out, where, expiry, cancelled, error);
    return false;
}

void WebServer::set_failure(Exchange &out, const QString &where, Expiry expiry, bool cancelled,
                            QNetworkReply::NetworkError error) const
{
    // The limits are looked at before the network error because they end a call by aborting it,
    // which by itself would read as a cancelled operation. Silence names out.limit, the whole
    // call's end names out.whole.
    if (expiry == Expiry::Silence)
        out.failure = where + QStringLiteral(": no data for %1 ms").arg(out.limit.count());
    else if (expiry == Expiry::WholeCall)
        out.failure = where + QStringLiteral(": time limit of %1 ms reached").arg(out.whole.count());
    else if (expiry == Expiry::LowSpeed)
        out.failure = where
            + QStringLiteral(": fewer than %1 bytes a second over %2 ms")
                  .arg(m_settings.low_speed_bytes)
                  .arg(m_settings.low_speed_window.count());
    else if (expiry == Expiry::Oversized)
        out.failure = where + QStringLiteral(": reply larger than %1 bytes").arg(m_settings.max_body_bytes);
    else if (cancelled)
        out.failure = where + QStringLiteral(": cancelled");
    else
        out.failure = where + QStringLiteral(": network error %1 (%2)").arg(int(error)).arg(error_name(error));
}

// The common end of the administration calls. A failed exchange or a reply that is not JSON is
// logged and gives an empty object, so a caller sees missing fields. The HTTP status is not
// judged: an error reply with a JSON body is returned as it is, with its own code and message.
QJsonValue WebServer::admin_json(Exchange &call, QByteArray *text)
{
    call.limit = m_settings.admin_timeout;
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
    // The raw reply is given only on success; on failure *text keeps what it held before.
    if (text)
        *text = std::move(call.data);
    return *value;
}

QJsonValue WebServer::fetch_login(const QString &url, const QByteArray &json, QByteArray *text)
{
    Exchange call;
    call.verb = "POST";
    // `url` is appended as it stands, so it must be encoded already, and whatever separates it
    // from the base address must be in one of the two.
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

// The Content-Type header goes out although there is no body, as the header set is the one that
// fetch_post() uses.
QJsonValue WebServer::fetch_bodyless(const char *verb, const QString &url, QByteArray *text)
{
    Exchange call;
    call.verb = verb;
    call.address = m_settings.web_url + url;
    call.headers = Headers::TokenJson;
    return admin_json(call, text);
}

// Sends the file as the single part of a form. The two callers differ in the field name,
// "avatarfile" or "file", and in whether the part states a type.
QJsonValue WebServer::upload(const QString &url, const QString &filepath, bool avatar)
{
    const QString address = m_settings.web_url + url;
    QFile file(filepath);
    // isFile() is asked first because a directory must not pass as something to upload. Nothing
    // has been sent when this fails, and the result is the empty object that other failures give.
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
    // The time an upload needs depends on its size, so admin_timeout, set by admin_json(), bounds
    // each pause in it and not the whole.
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
    // Set here because this call does not pass through admin_json(), which does it for the others.
    call.limit = m_settings.admin_timeout;
    call.silence_only = true;
    const QString where = QStringLiteral("GET ") + loggable_address(call.address);
    if (!exchange(call)) {
        logger::error(lcBackend, call.failure);
        return false;
    }
    // exchange() succeeds for any status, so without this test an error page would be saved as the
    // image.
    if (call.status != 200) {
        logger::error(lcBackend, where + QStringLiteral(": HTTP %1").arg(call.status));
        return false;
    }
    // Written beside and renamed over, so a failed write never leaves half an image.
    QSaveFile file(image_path);
    // A short write counts as a failure, and until commit() succeeds an image already at
    // image_path stays as it was.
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

// Tries the call until a reply below HTTP 400 parses as JSON. nullopt means that every try made
// has failed, which is distinct from a JSON null in the reply. No token is sent, since the headers
// stay at None.
std::optional<QJsonValue> WebServer::fetch_data(const QString &url, std::chrono::milliseconds timeout, int retries,
                                                bool silence_only, QByteArray *text)
{
    // Two retries make three tries, and a negative count still makes one. The timeout applies to
    // each try, so a call can take all of them plus the pauses in between.
    const int tries = std::max(retries, 0) + 1;
    QString last_failure;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // A new Exchange for each try, so no status, data or failure text is left over from the
        // one before.
        Exchange call;
        call.verb = "GET";
        call.address = m_settings.data_url + url;
        call.limit = timeout;
        call.silence_only = silence_only;
        if (exchange(call)) {
            QString error;
            // Unlike the administration calls, an error status is a failure here even when its
            // body is JSON, and it is tried again.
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
        // No pause follows the last try. A cancel during the pause ends the loop at once.
        if (attempt + 1 < tries && !m_cancel->pause(m_settings.retry_pause))
            break;
    }
    // Just the last failure is logged, so a call that succeeds on a retry leaves no line.
    logger::error(lcBackend, last_failure);
    return std::nullopt;
}

std::optional<QJsonValue> WebServer::fetch_data(const QString &url, QByteArray *text)
{
    return fetch_data(url, m_settings.data_timeout, m_settings.data_retries, text);
}

std::optional<QJsonValue> WebServer::fetch_list(const QString &url, QByteArray *text)
{
    // Bounded by silence, so a long list may take longer than data_timeout as long as it keeps
    // arriving at a pace.
    return fetch_data(url, m_settings.data_timeout, m_settings.data_retries, true, text);
}

// Writes into file_path as the bytes arrive and does not hold the body in memory, so after a false
// return the file may contain a part of it. The limit is on silence alone: neither call_limit nor
// max_body_bytes applies here.
bool WebServer::fetch_file(const QString &address, const QString &file_path, std::chrono::milliseconds stall_limit,
                           const FileProgress &progress)
{
    const QString where = QStringLiteral("GET ") + loggable_address(address);
    const auto failed = [&where](const QString &why) {
        logger::error(lcBackend, where + QStringLiteral(": ") + why);
        return false;
    };
    if (m_cancel->is_cancelled())
        return failed(QStringLiteral("cancelled"));
    const QUrl url(address);
    // A host is required as well, since an address can have the right scheme and still name no
    // server.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return failed(QStringLiteral("not a usable address"));

    QFile file(file_path);
    // An existing file is emptied here, before the server has been asked.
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
    qint64 written = 0;
    // Moves what has arrived to the file. It runs for each readyRead and once more at the end.
    // After a write error later chunks are read and dropped, so the first error text is the one
    // reported.
    const auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        // Only the final answer's body is kept: a redirect's or an error page's is not.
        if (chunk.isEmpty() || !write_error.isEmpty()
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        // With a progress callback the bytes are flushed before they are reported, so the count
        // given is already handed to the system.
        if (file.write(chunk) != chunk.size() || (progress && !file.flush())) {
            write_error = file.errorString();
            reply->abort();
            return;
        }
        written += chunk.size();
        if (progress) {
            // An encoded body is decoded on the way in: its announced length is not the file's.
            const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            const bool plain = encoding.isEmpty() || encoding == "identity";
            // A total of -1 tells the callback that the size is not known, either because none was
            // announced or because the announced one counts the encoded bytes.
            progress(written, plain && length.isValid() ? length.toLongLong() : -1);
        }
    };
    if (!m_cancel->attach(reply.get())) {
        reply->abort();
    } else {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // If the reply has finished already, its signal is past and the loop would not end.
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_cancel->detach();
    }
    // Picks up bytes that came in together with the end of the reply, or with a reply that
    // finished before the loop started.
    drain();

    // Looked at first, because the abort after a failed write leaves the same error as a cancel or
    // a time-out.
    if (!write_error.isEmpty())
        return failed(QStringLiteral("cannot write ") + file_path + QStringLiteral(" (") + write_error
                      + QLatin1Char(')'));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Comes before the time-out test for a like reason: a cancelled reply also ends with
    // OperationCanceledError and would be reported as silence.
    if (m_cancel->is_cancelled())
        return failed(QStringLiteral("cancelled"));
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return failed(QStringLiteral("no data for %1 ms").arg(stall_limit.count()));
    if ((error > QNetworkReply::NoError && error < 200) || status == 0)
        return failed(QStringLiteral("network error %1 (%2)").arg(int(error)).arg(error_name(error)));
    // Anything but 200 has written nothing to the file, since drain() skips such bodies.
    if (status != 200)
        return failed(QStringLiteral("HTTP %1").arg(status));
    // Buffered bytes may fail to be written only now, when the disk is full for example. Closing
    // the file in its destructor would not report that.
    if (!file.flush())
        return failed(QStringLiteral("cannot write ") + file_path + QStringLiteral(" (") + file.errorString()
                      + QLatin1Char(')'));
    return true;
}
