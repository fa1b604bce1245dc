#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include "support/http_peer.h"
#include "support/test_env.h"

namespace testsupport {

// The administration service for tests: HTTPS on 127.0.0.1 with the build's test
// certificate (clients trust TestEnv::ca_cert()), base path "/api/", so routes are the
// client's paths: "login", "getInfo", "system/update/list", ... Unscripted routes answer
// 404 until answer_as_service() or a test scripts them.
class AdminPeer final : public HttpPeer
{
public:
    // port 0: chosen by the system.
    explicit AdminPeer(quint16 port = 0, const QString &cert_path = TestEnv::server_cert(),
                       const QString &key_path = TestEnv::server_key(),
                       std::optional<ConnectionLimits> limits = std::nullopt);

    // {"code": 200, "msg": "操作成功"} with `fields` added.
    static QJsonObject ok(const QJsonObject &fields = {});
    // {"code": code, "msg": msg}
    static QJsonObject refusal(int code, const QString &msg);
    // A list reply: {"code": 200, "msg": "查询成功", "total": total (rows' count when -1), "rows": rows}
    static QJsonObject list_reply(const QJsonArray &rows, int total = -1);
    // A complete "user" object of the user-record reply.
    static QJsonObject sample_user(const QString &phone = QStringLiteral("13800000000"));
    // A small PNG image.
    static QByteArray sample_png();

    // Standing answers for every path the client uses, as a working service gives them:
    // login (with `token`), getInfo (sample_user), heartbeat, logout, the version list
    // (the client's own version), password and avatar changes, uploads, case posts, empty
    // case and course lists, and sample_png() for any other GET.
    void answer_as_service(const QString &token = QStringLiteral("peer-token"));
};

} // namespace testsupport
