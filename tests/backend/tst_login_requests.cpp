// The login requests through the request service against the admin-service peer: login,
// the user record and its local row, the single heartbeat, logout and the version check.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTest>

#include "backend_fixture.h"

using namespace backendtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;

namespace {

// Puts a scripted answer on the admin peer, runs a named request and checks what comes back and
// what changed: the token and record in the shared user object, the row in the local user table,
// and the request as the peer received it. init() hands in alice's name and password before each
// test, and login and user_info work from them. A result is either a text or an invalid QVariant,
// and the data rows pin which answers give which.
const QString kOk = QStringLiteral("操作成功");
const QString kNetworkFailed = QStringLiteral("网络连接失败");

// An invalid QVariant does not compare equal to an empty string, so a row expecting it fails if
// the request returns any text.
QVariant nothing()
{
    return QVariant();
}

// The local user rows as (username, password, nickname, rolename, phone, deptname).
QList<QStringList> user_rows(const QString &data_dir)
{
    SQLite::Database db((data_dir + QStringLiteral("/config/data.db")).toStdString(), SQLite::OPEN_READONLY);
    // The column order is fixed by this query, and user_info() relies on it: 0 is the user name, 1
    // the password, and 2 to 5 are what its mid(2) takes.
    SQLite::Statement q(db, "SELECT username, password, nickname, rolename, phone, deptname FROM user");
    QList<QStringList> rows;
    while (q.executeStep()) {
        QStringList row;
        for (int i = 0; i < 6; ++i)
            row.append(QString::fromUtf8(q.getColumn(i).getText()));
        rows.append(row);
    }
    return rows;
}

} // namespace

class TestLoginRequests : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Backend> b;

private slots:
    void init()
    {
        // Values from the caller's shell or from an earlier login_environment row belong to the
        // process and outlive the Backend. Left in place, they would replace alice and her
        // password.
        qunsetenv("LOGIN_USERNAME");
        qunsetenv("LOGIN_PASSWORD");
        b = std::make_unique<Backend>();
        b->request(QStringLiteral("init"), {QStringLiteral("alice"), QStringLiteral("pw&1")});
    }
    void cleanup() { b.reset(); }

    void login_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("result");
        // The token expected after the request. login() sets "old" beforehand, so finding it again
        // means that a failed login left the stored token alone.
        QTest::addColumn<QString>("token");

        QTest::newRow("success") << json_reply("{'code': 200, 'msg': '操作成功', 'token': 't-1'}") << QVariant(kOk) << "t-1";
        QTest::newRow("other success text")
            << json_reply("{'code': 200, 'msg': '登录成功', 'token': 't-2'}") << QVariant(QStringLiteral("登录成功")) << "t-2";
        // Code 200 alone is no login: a missing or empty token gives the failure text, and the old
        // token stays.
        QTest::newRow("no token") << json_reply("{'code': 200, 'msg': '操作成功'}") << QVariant(kNetworkFailed) << "old";
        QTest::newRow("empty token") << json_reply("{'code': 200, 'msg': '操作成功', 'token': ''}") << QVariant(kNetworkFailed)
                                     << "old";
        // This text is not passed through as it came: the result adds the advice to wait two
        // minutes. The refusal below comes back unchanged.
        QTest::newRow("duplicate login") << json_reply("{'code': 500, 'msg': '用户重复登陆'}")
                                         << QVariant(QStringLiteral("用户重复登陆，如果上次异常退出请等待2分钟")) << "old";
        QTest::newRow("refused") << json_reply("{'code': 500, 'msg': '用户不存在/密码错误'}")
                                 << QVariant(QStringLiteral("用户不存在/密码错误")) << "old";
        QTest::newRow("no msg") << json_reply("{'code': 401}") << nothing() << "old";
        QTest::newRow("a list") << json_reply("[{'code': 200}]") << nothing() << "old";
        QTest::newRow("dropped") << PeerReply::drop() << nothing() << "old";
        QTest::newRow("never answers") << PeerReply::never_answer() << nothing() << "old";
    }
    void login()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        QFETCH(QString, token);
        b->use_short_limits();
        b->user.set_token(QStringLiteral("old"));
        b->admin.set_reply(QStringLiteral("login"), reply);

        // Has to exist before the request runs, so that what the request prints is caught and can
        // be searched for the token and the password.
        StdoutCapture out;
        QCOMPARE(b->request(QStringLiteral("login")), result);
        QCOMPARE(b->user.token(), token);
        const QString printed = out.text();
        QVERIFY2(!printed.contains(QLatin1String("t-1")) && !printed.contains(QLatin1String("pw&1")), qPrintable(printed));

        const auto sent = b->admin.last_request(QStringLiteral("login"));
        QVERIFY(sent);
        QCOMPARE(sent->method, QByteArray("POST"));
        // Compared as bytes, so the key order and the spaces after colons and commas count, and
        // the empty code and uuid must be sent too.
        QCOMPARE(sent->body, QByteArray("{\"username\": \"alice\", \"password\": \"pw&1\", \"code\": \"\", \"uuid\": \"\"}"));
    }

    // The environment replaces what is sent, even when empty; the record keeps what was typed.
    void login_environment_data()
    {
        // A null array leaves the variable unset, while an empty one is exported as it is. In the
        // row "empty user name" the name sent is therefore empty, and the password stays the typed
        // pw&1.
        QTest::addColumn<QByteArray>("env_user");
        QTest::addColumn<QByteArray>("env_password");
        QTest::addColumn<QString>("sent_user");
        QTest::addColumn<QString>("sent_password");
        QTest::newRow("both") << QByteArray("13900000000") << QByteArray("secret") << "13900000000" << "secret";
        QTest::newRow("empty user name") << QByteArray("") << QByteArray() << "" << "pw&1";
        QTest::newRow("password only") << QByteArray() << QByteArray("x") << "alice" << "x";
    }
    void login_environment()
    {
        QFETCH(QByteArray, env_user);
        QFETCH(QByteArray, env_password);
        QFETCH(QString, sent_user);
        QFETCH(QString, sent_password);
        // isNull and not isEmpty: with isEmpty the empty name would not be exported, and that row
        // would send alice.
        if (!env_user.isNull())
            qputenv("LOGIN_USERNAME", env_user);
        if (!env_password.isNull())
            qputenv("LOGIN_PASSWORD", env_password);
        b->admin.answer_as_service();

        QCOMPARE(b->request(QStringLiteral("login")), QVariant(kOk));
        QCOMPARE(b->request(QStringLiteral("user_info")), QVariant(kOk));
        const QJsonObject sent = b->admin.last_request(QStringLiteral("login"))->json().toObject();
        QCOMPARE(sent.value(QLatin1String("username")).toString(), sent_user);
        QCOMPARE(sent.value(QLatin1String("password")).toString(), sent_password);
        QCOMPARE(b->user.username(), QStringLiteral("alice"));
        QCOMPARE(b->user.password(), QStringLiteral("pw&1"));
        // The row is written by user_info, so that request must have run before this read. It
        // holds the typed name and password, not the ones the environment put into the login.
        QCOMPARE(b->store.query_save_user()->username, QStringLiteral("alice"));
        QCOMPARE(b->store.query_save_user()->password, QStringLiteral("pw&1"));
    }

    // A record is kept (in USER_INFO and the local row) only when every part of it checks.
    void user_info_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<bool>("kept");

        const QJsonObject user = AdminPeer::sample_user();
        // Builds a successful reply around a copy of the sample user with one key changed.
        // Undefined removes the key and any other value replaces it; the sample itself stays as it
        // was for the next row.
        const auto with = [&](const QString &key, const QJsonValue &value) {
            QJsonObject changed = user;
            if (value.isUndefined())
                changed.remove(key);
            else
                changed.insert(key, value);
            return PeerReply::json(AdminPeer::ok({{QStringLiteral("user"), changed}}));
        };
        QTest::newRow("complete") << with(QString(), QJsonValue::Undefined) << QVariant(kOk) << true;
        // A null is accepted for email, while the null dept further down rejects the whole record.
        QTest::newRow("null values") << with(QStringLiteral("email"), QJsonValue::Null) << QVariant(kOk) << true;
        QTest::newRow("refused") << json_reply("{'code': 401, 'msg': '认证失败'}") << QVariant(kNetworkFailed) << false;
        QTest::newRow("dropped") << PeerReply::drop() << QVariant(kNetworkFailed) << false;
        QTest::newRow("no user") << json_reply("{'code': 200, 'msg': '操作成功'}") << nothing() << false;
        QTest::newRow("empty roles") << with(QStringLiteral("roles"), QJsonArray()) << nothing() << false;
        QTest::newRow("no nickName") << with(QStringLiteral("nickName"), QJsonValue::Undefined) << nothing() << false;
        QTest::newRow("no deptId") << with(QStringLiteral("deptId"), QJsonValue::Undefined) << nothing() << false;
        QTest::newRow("dept null") << with(QStringLiteral("dept"), QJsonValue::Null) << nothing() << false;
        QTest::newRow("a list") << json_reply("[1]") << nothing() << false;
    }
    void user_info()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        QFETCH(bool, kept);
        // A record that none of the replies contains. When the reply is rejected it must still be
        // there afterwards, and when the reply is kept it must be gone.
        const QJsonObject before{{QStringLiteral("nickName"), QStringLiteral("earlier")}};
        b->user.set_current_user(before);
        b->admin.set_reply(QStringLiteral("getInfo"), reply);

        QCOMPARE(b->request(QStringLiteral("user_info")), result);
        QCOMPARE(b->user.current_user() == before, !kept);
        const QList<QStringList> rows = user_rows(b->env.data_dir());
        QCOMPARE(rows.size(), kept ? 1 : 0);
        if (!kept)
            return;
        QCOMPARE(b->user.nickname(), QStringLiteral("演示用户"));
        QCOMPARE(rows.first().at(0), QStringLiteral("alice"));
        // The file must not hold the typed password as it is, yet query_save_user() in
        // login_environment() gets it back, so the protection is reversible.
        QVERIFY2(rows.first().at(1) != QLatin1String("pw&1"), "the password is stored protected");
        QCOMPARE(rows.first().mid(2), QStringList({QStringLiteral("演示用户"), QStringLiteral("普通角色"),
                                                   QStringLiteral("13800000000"), QStringLiteral("研发部门")}));
        // A second fetch replaces the user's row.
        QCOMPARE(b->request(QStringLiteral("user_info")), result);
        QCOMPARE(user_rows(b->env.data_dir()).size(), 1);
    }

    void user_info_store_failure_is_reported()
    {
        b->admin.answer_as_service();
        {
            // The inner braces close this connection before the request runs, so it holds no lock
            // on the file by then. The 5000 is how many milliseconds to wait if the database is
            // busy.
            SQLite::Database db((b->env.data_dir() + QStringLiteral("/config/data.db")).toStdString(),
                                SQLite::OPEN_READWRITE, 5000);
            db.exec("DROP TABLE user");
        }
        QCOMPARE(b->request(QStringLiteral("user_info")), QVariant(QStringLiteral("写入用户数据失败，请检查写入权限再重试")));
    }

    void heartbeat_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("data null") << json_reply("{'code': 200, 'msg': '操作成功', 'data': null}") << QVariant(kOk);
        QTest::newRow("no data") << json_reply("{'code': 200}") << QVariant(kOk);
        QTest::newRow("duplicate") << json_reply("{'code': 200, 'data': {'duplicate': true}}")
                                   << QVariant(QStringLiteral("用户重复登陆"));
        // Only the JSON value true counts as a duplicate; 1 and the text 'true' pass as a normal
        // beat.
        QTest::newRow("duplicate 1") << json_reply("{'code': 200, 'data': {'duplicate': 1}}") << QVariant(kOk);
        QTest::newRow("duplicate text") << json_reply("{'code': 200, 'data': {'duplicate': 'true'}}") << QVariant(kOk);
        // Data that is neither missing, null nor an object gives no result, although the code is
        // 200.
        QTest::newRow("data a text") << json_reply("{'code': 200, 'data': 'x'}") << nothing();
        QTest::newRow("refused with msg") << json_reply("{'code': 401, 'msg': '登录状态已过期'}")
                                          << QVariant(QStringLiteral("登录状态已过期"));
        QTest::newRow("refused, empty msg") << json_reply("{'code': 401, 'msg': ''}") << QVariant(kNetworkFailed);
        QTest::newRow("dropped") << PeerReply::drop() << QVariant(kNetworkFailed);
    }
    void heartbeat()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        b->user.set_token(QStringLiteral("tok"));
        b->admin.set_reply(QStringLiteral("heartbeat"), reply);
        QCOMPARE(b->request(QStringLiteral("heartbeat")), result);
        const auto sent = b->admin.last_request(QStringLiteral("heartbeat"));
        QCOMPARE(sent->method, QByteArray("POST"));
        QCOMPARE(sent->body, QByteArray("{}"));
        // The token goes into the header as it is, with no scheme such as Bearer before it.
        QCOMPARE(sent->header("Authorization"), QByteArray("tok"));
    }

    void logout_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<bool>("sent");
        // The scripted answer is a refusal, so kOk can come only from not asking the service at
        // all when there is no token.
        QTest::newRow("no token") << "" << json_reply("{'code': 500, 'msg': 'x'}") << QVariant(kOk) << false;
        QTest::newRow("success") << "tok" << json_reply("{'code': 200, 'msg': '退出成功'}") << QVariant(kOk) << true;
        QTest::newRow("refused") << "tok" << json_reply("{'code': 500, 'msg': '服务异常'}") << QVariant(QStringLiteral("服务异常")) << true;
        QTest::newRow("refused, empty msg") << "tok" << json_reply("{'code': 500, 'msg': ''}") << QVariant(kNetworkFailed) << true;
        QTest::newRow("a list") << "tok" << json_reply("[]") << QVariant(kNetworkFailed) << true;
        QTest::newRow("dropped") << "tok" << PeerReply::drop() << QVariant(kNetworkFailed) << true;
    }
    void logout()
    {
        QFETCH(QString, token);
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        QFETCH(bool, sent);
        b->user.set_token(token);
        b->admin.set_reply(QStringLiteral("logout"), reply);
        QCOMPARE(b->request(QStringLiteral("logout")), result);
        QCOMPARE(b->admin.request_count(QStringLiteral("logout")) > 0, sent);
        QCOMPARE(b->user.token(), token); // logout keeps the token
    }

    void version_info_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("result");
        // The version comes from the first row; the later ones, even the one without a version, do
        // not matter.
        QTest::newRow("three rows") << json_reply("{'code': 200, 'total': 3, 'rows': [{'version': '2.3'}, {'version': '2.2'}, {}]}")
                                    << QVariant(QStringLiteral("2.3"));
        // The total decides before the rows do: 0 gives the failure text although a row with 2.3
        // is there. With total 1 and no rows, further down, the result is an invalid QVariant.
        QTest::newRow("total 0") << json_reply("{'code': 200, 'total': 0, 'rows': [{'version': '2.3'}]}") << QVariant(kNetworkFailed);
        QTest::newRow("no total") << json_reply("{'code': 200}") << QVariant(kNetworkFailed);
        QTest::newRow("no rows") << json_reply("{'code': 200, 'total': 1, 'rows': []}") << nothing();
        QTest::newRow("total a text") << json_reply("{'code': 200, 'total': '3'}") << nothing();
        QTest::newRow("dropped") << PeerReply::drop() << QVariant(kNetworkFailed);
    }
    void version_info()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        b->admin.set_reply(QStringLiteral("system/update/list"), reply);
        QCOMPARE(b->request(QStringLiteral("version_info")), result);
        const auto sent = b->admin.last_request(QStringLiteral("system/update/list"));
        QCOMPARE(sent->method, QByteArray("GET"));
        QCOMPARE(sent->query, QStringLiteral("isUser=1"));
    }
};

// Supplies main with a QCoreApplication, so no display is needed. The .moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLoginRequests)
#include "tst_login_requests.moc"
