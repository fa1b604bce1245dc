#include "demo-service/admin_service.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QUrlQuery>
#include <QUuid>

#include "demo-service/demo_log.h"

namespace demo {

namespace {

using testsupport::AdminPeer;
using testsupport::PeerPart;
using testsupport::PeerReply;
using testsupport::PeerRequest;

constexpr qsizetype kMaxTokens = 200;
constexpr qsizetype kMaxUploads = 200;
constexpr qsizetype kMaxUploadBytes = 10 << 20;      // one file
constexpr qsizetype kMaxStoredUploadBytes = 64 << 20; // all of them
constexpr qsizetype kMaxCases = 2000;
constexpr qsizetype kMaxCaseBytes = 64 << 10;
constexpr qint64 kMaxUploadBody = 16 << 20; // a file with its form around it
constexpr qint64 kMaxBody = 1 << 20;
const QStringList kUploadRoutes{QStringLiteral("common/upload"), QStringLiteral("system/user/profile/avatar")};

PeerReply refused(int status, const QString &msg)
{
    return PeerReply::json(AdminPeer::refusal(status, msg), status);
}

PeerReply bad_request()
{
    return refused(400, QStringLiteral("请求参数错误"));
}

QString now_text()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A path under "/profile/" as the server stores it, whatever slashes the client put in
// front ("/api//profile/..." arrives as the route "/profile/...").
QString file_key(const QString &route)
{
    QString key = route;
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    return QLatin1Char('/') + key;
}

QByteArray content_type(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("bmp"))
        return "image/bmp";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    if (suffix == QLatin1String("mp4"))
        return "video/mp4";
    return "application/octet-stream";
}

const PeerPart *find_part(const PeerRequest &request, const QString &name)
{
    for (const PeerPart &part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

struct Course
{
    const char *category;
    const char16_t *title;
};

const Course kCourses[] = {
    {"1", u"起点理论（一）：K线的起点与终点"}, {"1", u"起点理论（二）：如何确认有效起点"},
    {"1", u"起点理论（三）：起点与趋势的关系"}, {"2", u"空间理论（一）：测量单位的选取"},
    {"2", u"空间理论（二）：等距推算目标位"},  {"2", u"空间理论（三）：箱体突破后的空间"},
    {"3", u"时间理论（一）：周期与节奏"},       {"3", u"时间理论（二）：时间窗口的应用"},
    {"4", u"共振理论（一）：多周期共振"},       {"4", u"共振理论（二）：时间与空间共振实战"},
    {"5", u"岚枢律动行情系统功能介绍"},         {"5", u"新版本更新说明"},
};

} // namespace

struct AdminService::State
{
    QMutex mutex;
    AdminOptions options;
    QString password;
    QJsonObject user;
    QStringList tokens;
    QList<QJsonObject> teacher;
    QList<QJsonObject> student;
    QList<QJsonObject> courses;
    QHash<QString, QByteArray> files;
    QStringList uploads; // uploaded paths, oldest first
    qsizetype upload_bytes = 0;
    qint64 next_case_id = 1000;
    std::atomic_int heartbeats{0};
    QHash<QString, QByteArray> methods; // by route, as registered

    // The longest body a request may bring: none but to a POST or PUT route by its method.
    qint64 body_limit(const QByteArray &method, const QString &route)
    {
        if (method != "POST" && method != "PUT")
            return 0;
        const QMutexLocker lock(&mutex);
        if (methods.value(route) != method)
            return 0;
        return kUploadRoutes.contains(route) ? kMaxUploadBody : kMaxBody;
    }

    bool authorised(const PeerRequest &request)
    {
        QString token = QString::fromUtf8(request.header("Authorization")).trimmed();
        if (token.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
            token = token.mid(7).trimmed();
        const QMutexLocker lock(&mutex);
        return !token.isEmpty() && tokens.contains(token);
    }

    QString store_upload(const QString &folder, const PeerPart &part)
    {
        QString suffix = QFileInfo(part.filename).suffix().toLower();
        static const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp")};
        if (!images.contains(suffix))
            suffix = QStringLiteral("png");
        const QString path = QStringLiteral("/profile/%1/%2/%3.%4")
                                 .arg(folder, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")),
                                      QUuid::createUuid().toString(QUuid::Id128), suffix);
        const QMutexLocker lock(&mutex);
        files.insert(path, part.data);
        uploads.append(path);
        upload_bytes += part.data.size();
        // Uploads live in memory for the run; the oldest go when there are too many.
        while (uploads.size() > kMaxUploads || upload_bytes > kMaxStoredUploadBytes) {
            const QString oldest = uploads.takeFirst();
            upload_bytes -= files.value(oldest).size();
            files.remove(oldest);
        }
        return path;
    }
};

namespace {

using State = AdminService::State;

// Adds the handler of one route to the peer: its method, whether it needs a login, and one
// log line per request (path only: never the query, which carries passwords on the
// password change).
struct Router
{
    using Handler = std::function<PeerReply(State &, const PeerRequest &)>;

    std::shared_ptr<State> state;
    testsupport::HttpPeer *peer = nullptr;

    void operator()(const QString &path, const QByteArray &method, bool needs_login, Handler handler) const;
};

void Router::operator()(const QString &path, const QByteArray &method, bool needs_login, Handler handler) const
{
    {
        const QMutexLocker lock(&state->mutex);
        state->methods.insert(path, method);
    }
    peer->set_handler(path, [state = state, peer = peer, method, needs_login, handler](const PeerRequest &request) {
        peer->clear_requests(); // nobody reads the record, and it would only grow
        PeerReply reply;
        if (request.method != method)
            reply = refused(405, QStringLiteral("请求方法不支持"));
        else if (needs_login && !state->authorised(request))
            reply = refused(401, QStringLiteral("认证失败，无法访问系统资源"));
        else
            reply = handler(*state, request);
        log_line(QStringLiteral("admin %1 %2 %3").arg(QString::fromLatin1(request.method), request.path).arg(reply.status));
        return reply;
    });
}

// The account: login, the user record, heartbeat, logout and the version list.
void add_account_routes(const Router &route)
{
    route(QStringLiteral("login"), "POST", false, [](State &st, const PeerRequest &request) {
        const QJsonValue body = request.json();
        const QJsonValue username = body.toObject().value(QLatin1String("username"));
        const QJsonValue password = body.toObject().value(QLatin1String("password"));
        if (!body.isObject() || !username.isString() || !password.isString())
            return bad_request();
        const QMutexLocker lock(&st.mutex);
        if (username.toString() != st.options.username || password.toString() != st.password)
            return PeerReply::json(AdminPeer::refusal(500, QStringLiteral("用户不存在/密码错误")));
        const QString token = QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
        st.tokens.append(token);
        while (st.tokens.size() > kMaxTokens)
            st.tokens.removeFirst();
        return PeerReply::json(AdminPeer::ok({{QStringLiteral("token"), token}}));
    });
    route(QStringLiteral("getInfo"), "GET", true, [](State &st, const PeerRequest &) {
        const QMutexLocker lock(&st.mutex);
        return PeerReply::json(AdminPeer::ok({{QStringLiteral("user"), st.user},
                                              {QStringLiteral("roles"), QJsonArray{QStringLiteral("common")}},
                                              {QStringLiteral("permissions"), QJsonArray{}}}));
    });
    route(QStringLiteral("heartbeat"), "POST", true, [](State &st, const PeerRequest &) {
        // The login's own first beat always passes; the status comes with the main window's.
        const QString status = st.options.heartbeat_status;
        const bool report = !status.isEmpty() && st.heartbeats.fetch_add(1) >= 1;
        if (report && status != QLatin1String("duplicate"))
            return PeerReply::json(AdminPeer::refusal(500, status));
        return PeerReply::json(AdminPeer::ok({{QStringLiteral("data"), QJsonObject{{QStringLiteral("duplicate"), report}}}}));
    });
    route(QStringLiteral("logout"), "POST", false, [](State &st, const PeerRequest &request) {
        QString token = QString::fromUtf8(request.header("Authorization")).trimmed();
        if (token.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
            token = token.mid(7).trimmed();
        const QMutexLocker lock(&st.mutex);
        st.tokens.removeAll(token);
        return PeerReply::json(AdminPeer::ok());
    });
    route(QStringLiteral("system/update/list"), "GET", true, [](State &st, const PeerRequest &) {
        // Newest first; the newest is the client's own version, so no update is offered,
        // unless a package is on offer and has not been fetched yet.
        const bool offer = st.options.update != nullptr && !st.options.update->fetched.load();
        const QJsonArray rows{
            QJsonObject{{QStringLiteral("id"), 3},
                        {QStringLiteral("version"), offer ? st.options.update->version : st.options.client_version},
                        {QStringLiteral("content"), offer ? QStringLiteral("演示更新") : QStringLiteral("当前版本")},
                        {QStringLiteral("isUser"), 1}},
            QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("version"), QStringLiteral("2.4")},
                        {QStringLiteral("content"), QStringLiteral("修复已知问题")}, {QStringLiteral("isUser"), 1}},
            QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("version"), QStringLiteral("2.3")},
                        {QStringLiteral("content"), QStringLiteral("首个公开版本")}, {QStringLiteral("isUser"), 1}},
        };
        return PeerReply::json(AdminPeer::list_reply(rows));
    });
}

// Profile changes: password, avatar and picture uploads.
void add_profile_routes(const Router &route)
{
    route(QStringLiteral("system/user/profile/updatePwd"), "PUT", true, [](State &st, const PeerRequest &request) {
        const QUrlQuery query(request.query);
        if (!query.hasQueryItem(QStringLiteral("oldPassword")) || !query.hasQueryItem(QStringLiteral("newPassword")))
            return bad_request();
        const QString old_password = request.query_value(QStringLiteral("oldPassword"));
        const QString new_password = request.query_value(QStringLiteral("newPassword"));
        const QMutexLocker lock(&st.mutex);
        if (old_password != st.password)
            return PeerReply::json(AdminPeer::refusal(500, QStringLiteral("修改密码失败，旧密码错误")));
        if (new_password == old_password)
            return PeerReply::json(AdminPeer::refusal(500, QStringLiteral("新密码不能与旧密码相同")));
        if (new_password.size() < 6 || new_password.size() > 20)
            return PeerReply::json(AdminPeer::refusal(500, QStringLiteral("新密码长度须在6到20个字符之间")));
        st.password = new_password; // until the service ends
        log_line(QStringLiteral("admin: the demo password was changed for this run"));
        return PeerReply::json(AdminPeer::ok());
    });
    route(QStringLiteral("system/user/profile/avatar"), "POST", true, [](State &st, const PeerRequest &request) {
        const PeerPart *part = find_part(request, QStringLiteral("avatarfile"));
        if (!part || part->data.isEmpty() || part->data.size() > kMaxUploadBytes)
            return bad_request();
        const QString path = st.store_upload(QStringLiteral("avatar"), *part);
        const QMutexLocker lock(&st.mutex);
        st.user.insert(QStringLiteral("avatar"), path);
        return PeerReply::json(AdminPeer::ok({{QStringLiteral("imgUrl"), path}}));
    });
    route(QStringLiteral("common/upload"), "POST", true, [peer = route.peer](State &st, const PeerRequest &request) {
        const PeerPart *part = find_part(request, QStringLiteral("file"));
        if (!part || part->data.isEmpty() || part->data.size() > kMaxUploadBytes)
            return bad_request();
        const QString path = st.store_upload(QStringLiteral("upload"), *part);
        return PeerReply::json(AdminPeer::ok({{QStringLiteral("url"), peer->origin() + path},
                                              {QStringLiteral("fileName"), path},
                                              {QStringLiteral("newFileName"), QFileInfo(path).fileName()},
                                              {QStringLiteral("originalFilename"), part->filename}}));
    });
}

// Teacher and student cases: posted ones join the lists.
void add_case_routes(const Router &route)
{
    for (const bool teacher : {true, false}) {
        const QString collection = teacher ? QStringLiteral("system/teachernews") : QStringLiteral("system/studentnews");
        route(collection, "POST", true, [teacher](State &st, const PeerRequest &request) {
            const QJsonValue body = request.json();
            if (!body.isObject() || request.body.size() > kMaxCaseBytes)
                return bad_request();
            QJsonObject record = body.toObject();
            const QMutexLocker lock(&st.mutex);
            record.insert(QStringLiteral("id"), st.next_case_id++);
            record.insert(QStringLiteral("createTime"), now_text());
            if (!record.value(QLatin1String("updateTime")).isString())
                record.insert(QStringLiteral("updateTime"), now_text());
            QList<QJsonObject> &cases = teacher ? st.teacher : st.student;
            cases.append(record);
            while (cases.size() > kMaxCases)
                cases.removeFirst();
            return PeerReply::json(AdminPeer::ok());
        });
        route(collection + QStringLiteral("/list"), "GET", true, [teacher](State &st, const PeerRequest &request) {
            // Filters as the client sends them; an empty or absent one matches everything.
            static const QStringList filters{QStringLiteral("method"), QStringLiteral("symbol"), QStringLiteral("market"),
                                             QStringLiteral("phone")};
            QJsonArray rows;
            const QMutexLocker lock(&st.mutex);
            const QList<QJsonObject> &cases = teacher ? st.teacher : st.student;
            for (auto it = cases.crbegin(); it != cases.crend() && rows.size() < 999; ++it) {
                const bool match = std::all_of(filters.begin(), filters.end(), [&](const QString &key) {
                    const QString wanted = request.query_value(key);
                    return wanted.isEmpty() || it->value(key).toString() == wanted;
                });
                if (match)
                    rows.append(*it);
            }
            return PeerReply::json(AdminPeer::list_reply(rows));
        });
    }
}

void add_course_routes(const Router &route)
{
    route(QStringLiteral("system/course/list"), "GET", true, [](State &st, const PeerRequest &request) {
        const QString category = request.query_value(QStringLiteral("category"));
        QJsonArray rows;
        const QMutexLocker lock(&st.mutex);
        for (auto it = st.courses.crbegin(); it != st.courses.crend(); ++it) {
            if (category.isEmpty() || it->value(QLatin1String("category")).toString() == category)
                rows.append(*it);
        }
        return PeerReply::json(AdminPeer::list_reply(rows));
    });
}

// Stored files: uploads, avatars and the case pictures, under "/profile/...".
void serve_files(const Router &route)
{
    route.peer->set_fallback([state = route.state, peer = route.peer](const PeerRequest &request) {
        peer->clear_requests();
        PeerReply reply = refused(404, QStringLiteral("资源不存在"));
        const QString key = file_key(request.route);
        if (request.method == "GET" && key.startsWith(QLatin1String("/profile/"))) {
            const QMutexLocker lock(&state->mutex);
            const auto file = state->files.constFind(key);
            if (file != state->files.cend())
                reply = PeerReply::bytes(*file, 200, content_type(key));
        }
        log_line(QStringLiteral("admin %1 %2 %3").arg(QString::fromLatin1(request.method), request.path).arg(reply.status));
        return reply;
    });
}

// The demo user's record, as the user-record reply carries it.
QJsonObject demo_user(const AdminOptions &options, const CaseLibrary &library)
{
    return QJsonObject{
        {QStringLiteral("userId"), 1},
        {QStringLiteral("userName"), options.username},
        {QStringLiteral("nickName"), options.user.nickname},
        {QStringLiteral("email"), QStringLiteral("demo@example.com")},
        {QStringLiteral("phonenumber"), options.user.phone},
        {QStringLiteral("agennumber"), QStringLiteral("A0001")},
        {QStringLiteral("sex"), QStringLiteral("0")},
        {QStringLiteral("avatar"), library.avatar_path},
        {QStringLiteral("deptId"), 105},
        {QStringLiteral("dept"), QJsonObject{{QStringLiteral("deptId"), 105}, {QStringLiteral("deptName"), options.user.dept}}},
        {QStringLiteral("roles"),
         QJsonArray{QJsonObject{{QStringLiteral("roleId"), 2},
                                {QStringLiteral("roleName"), options.user.role},
                                {QStringLiteral("roleKey"), QStringLiteral("common")}}}},
    };
}

// The courses point at this service; it has no video to serve, so playing one fails.
QList<QJsonObject> demo_courses(const QString &origin)
{
    QList<QJsonObject> courses;
    qint64 course_id = 1;
    for (const Course &c : kCourses) {
        const qint64 id = course_id++;
        courses.append(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("category"), QString::fromLatin1(c.category)},
            {QStringLiteral("title"), QString::fromUtf16(c.title)},
            {QStringLiteral("publishDate"), QDate::currentDate().addDays(-7 * (13 - id)).toString(Qt::ISODate)},
            {QStringLiteral("url"), origin + QStringLiteral("/profile/course/%1.mp4").arg(id)},
        });
    }
    return courses;
}

} // namespace

AdminService::AdminService(const AdminOptions &options, CaseLibrary library)
    : m_state(std::make_shared<State>())
{
    State &s = *m_state;
    s.options = options;
    s.password = options.password;
    s.teacher = library.teacher;
    s.student = library.student;
    s.files = library.files;
    s.user = demo_user(options, library);

    testsupport::ConnectionLimits limits;
    limits.idle_timeout_ms = options.idle_timeout_ms;
    limits.body_limit = [state = std::weak_ptr<State>(m_state)](const QByteArray &method, const QString &route) {
        const std::shared_ptr<State> st = state.lock();
        return st ? st->body_limit(method, route) : 0;
    };
    m_peer = std::make_unique<AdminPeer>(options.port, options.cert_path, options.key_path, limits);
    if (!m_peer->is_listening())
        return;
    s.courses = demo_courses(options.public_port != 0 ? QStringLiteral("https://127.0.0.1:%1").arg(options.public_port)
                                                      : m_peer->origin());
    // Every course plays the build's short demo video, served by this service.
    if (QFile video(options.course_video); video.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = video.readAll();
        for (qsizetype id = 1; id <= s.courses.size(); ++id)
            s.files.insert(QStringLiteral("/profile/course/%1.mp4").arg(id), bytes);
    } else {
        log_line(QStringLiteral("admin: no course video at %1; courses answer 404").arg(options.course_video));
    }

    const Router route{m_state, m_peer.get()};
    add_account_routes(route);
    add_profile_routes(route);
    add_case_routes(route);
    add_course_routes(route);
    serve_files(route);
}

AdminService::~AdminService()
{
    m_peer.reset(); // its thread goes before the state its handlers use
}

} // namespace demo
