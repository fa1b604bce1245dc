/*
 * Scripts an HTTPS peer with the JSON replies of the administration service. The static builders
 * make the reply bodies, and answer_as_service() binds them to routes through the set_reply() and
 * set_fallback() of the base class. Successful bodies carry code 200 inside the JSON, apart from
 * the HTTP status, so a test can script a refusal under either.
 */
#include "support/admin_peer.h"

#include <QBuffer>
#include <QImage>

#include "core/config.h"

namespace testsupport {

// The leading true goes with the certificate and key paths; the plain HTTP peer passes false and
// leaves both empty. The limits are moved on because they were taken by value.
AdminPeer::AdminPeer(quint16 port, const QString &cert_path, const QString &key_path,
                     std::optional<ConnectionLimits> limits)
    : HttpPeer(Options{true, cert_path, key_path, port, QStringLiteral("/api/"), std::move(limits)})
{
}

// Fields are inserted after the defaults, so a field named "code" or "msg" replaces the default:
// ok({{"msg", "x"}}) keeps code 200 but says "x".
QJsonObject AdminPeer::ok(const QJsonObject &fields)
{
    QJsonObject reply{{QStringLiteral("code"), 200}, {QStringLiteral("msg"), QStringLiteral("操作成功")}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

QJsonObject AdminPeer::refusal(int code, const QString &msg)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
}

// A negative total means the number of rows, while zero or more is sent as given. Two rows with
// total 40 thus look like one page of a longer list.
QJsonObject AdminPeer::list_reply(const QJsonArray &rows, int total)
{
    return {{QStringLiteral("code"), 200},
            {QStringLiteral("msg"), QStringLiteral("查询成功")},
            {QStringLiteral("total"), total < 0 ? int(rows.size()) : total},
            {QStringLiteral("rows"), rows}};
}

// The phone number fills both userName and phonenumber, so the two agree for whatever number a
// test passes.
QJsonObject AdminPeer::sample_user(const QString &phone)
{
    return {
        {QStringLiteral("userId"), 7},
        {QStringLiteral("userName"), phone},
        {QStringLiteral("nickName"), QStringLiteral("演示用户")},
        {QStringLiteral("email"), QStringLiteral("demo@example.com")},
        {QStringLiteral("phonenumber"), phone},
        {QStringLiteral("agennumber"), QStringLiteral("A001")},
        {QStringLiteral("sex"), QStringLiteral("0")},
        {QStringLiteral("avatar"), QStringLiteral("/profile/avatar/demo.png")},
        {QStringLiteral("deptId"), 103},
        {QStringLiteral("dept"), QJsonObject{{QStringLiteral("deptId"), 103}, {QStringLiteral("deptName"), QStringLiteral("研发部门")}}},
        {QStringLiteral("roles"), QJsonArray{QJsonObject{{QStringLiteral("roleId"), 2}, {QStringLiteral("roleName"), QStringLiteral("普通角色")}}}},
    };
}

QByteArray AdminPeer::sample_png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    // These channels are #fe7241 in hexadecimal. The image is one flat colour and opaque, since
    // RGB32 has no alpha.
    image.fill(QColor(254, 114, 65));
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void AdminPeer::answer_as_service(const QString &token)
{
    set_reply(QStringLiteral("login"), PeerReply::json(ok({{QStringLiteral("token"), token}})));
    // The reply is built here, once, with the default phone number. A test that needs another user
    // scripts this route again.
    set_reply(QStringLiteral("getInfo"), PeerReply::json(ok({{QStringLiteral("user"), sample_user()}})));
    set_reply(QStringLiteral("heartbeat"),
              PeerReply::json(ok({{QStringLiteral("data"), QJsonObject{{QStringLiteral("duplicate"), false}}}})));
    set_reply(QStringLiteral("logout"), PeerReply::json(ok()));
    set_reply(QStringLiteral("system/update/list"),
              PeerReply::json(list_reply({QJsonObject{{QStringLiteral("version"), VERSION}}})));
    set_reply(QStringLiteral("system/user/profile/updatePwd"), PeerReply::json(ok()));
    set_reply(QStringLiteral("system/user/profile/avatar"),
              PeerReply::json(ok({{QStringLiteral("imgUrl"), QStringLiteral("/profile/avatar/new.png")}})));
    set_reply(QStringLiteral("common/upload"),
              PeerReply::json(ok({{QStringLiteral("fileName"), QStringLiteral("/profile/upload/case.png")}})));
    set_reply(QStringLiteral("system/teachernews"), PeerReply::json(ok()));
    set_reply(QStringLiteral("system/studentnews"), PeerReply::json(ok()));
    // An empty array makes list_reply() count zero rows, so these lists report a total of 0 and
    // still succeed.
    for (const QString &list : {QStringLiteral("system/teachernews/list"), QStringLiteral("system/studentnews/list"),
                                QStringLiteral("system/course/list")})
        set_reply(list, PeerReply::json(list_reply({})));
    // The picture is encoded once and captured by value, so the handler depends neither on this
    // local nor on the peer object.
    const QByteArray png = sample_png();
    set_fallback([png](const PeerRequest &request) {
        if (request.method == "GET")
            return PeerReply::bytes(png, 200, QByteArrayLiteral("image/png"));
        // A request that is not a GET gets 404 twice, as HTTP status and as the body's code, so a
        // mistyped post route shows up as a failure and not as a picture.
        return PeerReply::json(refusal(404, QStringLiteral("资源不存在")), 404);
    });
}

} // namespace testsupport
