#pragma once

// A backend under test: loopback peers for both services, a store and a user record on a
// temporary data folder, and the request service pointed at them with short time limits.
// Also a capture of the error lines written meanwhile.

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "backend/request_launcher.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/data_peer.h"
#include "support/log_capture.h"
#include "support/peer_settings.h"
#include "support/stdout_capture.h"
#include "support/test_env.h"

namespace backendtest {

using namespace std::chrono_literals;

// The error records of a test; they still reach the console.
struct LogCapture : testsupport::LogCapture
{
    LogCapture()
        : testsupport::LogCapture(QtCriticalMsg, true)
    {
    }
};

using testsupport::StdoutCapture;

// JSON written with single quotes, for readable literals.
inline QJsonValue J(const char *text)
{
    QByteArray json(text);
    json.replace('\'', '"');
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    Q_ASSERT_X(!doc.isNull(), "J", text);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

inline testsupport::PeerReply json_reply(const char *text, int status = 200)
{
    return testsupport::PeerReply::json(J(text), status);
}

struct Backend
{
    testsupport::TestEnv env;
    LogCapture log;
    testsupport::AdminPeer admin;
    testsupport::DataPeer data;
    UserInfo user;
    DBMain store{env.data_dir()};
    RequestLauncher qx{settings(), {user, store}, env.data_dir()};

    Backend()
    {
        store.query_save_user(); // waits until the store has been opened
        log.clear();
    }

    BackendSettings settings() const
    {
        BackendSettings s = testsupport::admin_peer_settings(admin, data.base_url());
        s.data_retries = 2;
        s.retry_pause = 20ms;
        return s;
    }
    // The same with a short time limit, for peers that never answer.
    void use_short_limits()
    {
        BackendSettings s = settings();
        s.admin_timeout = 300ms;
        s.data_timeout = 300ms;
        qx.set_settings(s);
    }
    QVariant request(const QString &name, const QVariantList &args = {}, const QVariantMap &kwargs = {})
    {
        return qx.request(name, args, kwargs);
    }
    QString images_dir() const { return env.data_dir() + QStringLiteral("/images"); }
    // The error lines that contain `text`.
    QStringList errors_with(const QString &text) const { return log.lines_with(text); }
};

} // namespace backendtest
