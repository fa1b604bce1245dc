#pragma once

#include "settings/shared_scope.h"

// The shared objects the teaching widgets reach (cfg, DB, SYMBOL, USER_INFO, QX,
// signalBus), made on a temporary home and pointed at a loopback admin peer, installed as
// the process's ones for the fixture's lifetime.

#include <chrono>

#include <QJsonObject>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/screens/screen_fixture.h"
#include "support/test_env.h"

namespace teachingtest {

using namespace std::chrono_literals;

using testsupport::png_of;

struct TeachingEnv
{
    testsupport::TestEnv env;
    Config config;
    testsupport::AdminPeer admin;
    UserInfo user;
    DBMain db{env.data_dir()};
    ChartSymbolManager symbol{db};
    SignalBus bus;
    RequestLauncher qx{settings(), {user, db}, env.data_dir()};

    SharedScope shared;

    explicit TeachingEnv(const QString &role = QStringLiteral("普通角色"))
    {
        config.load(CONFIG_PATH());
        shared.install(config);
        db.init_db(QStringLiteral("tester"));
        shared.install(db, [](DBMain &d) { d.stop_db(); });
        shared.install(symbol);
        shared.install(bus);
        shared.install(user);
        shared.install(qx);
        admin.answer_as_service();
        set_role(role);
    }
    TeachingEnv(const TeachingEnv &) = delete;
    TeachingEnv &operator=(const TeachingEnv &) = delete;

    BackendSettings settings() const { return testsupport::admin_peer_settings(admin); }
    void use_short_limits()
    {
        BackendSettings s = settings();
        s.admin_timeout = 300ms;
        qx.set_settings(s);
    }
    // The logged-in user: nickname "演示用户", phone 13800000000, the given role.
    void set_role(const QString &role) { testsupport::sign_in_with_role(user, role); }
    // A feed at `url`, connected for `user` and installed as WS until the fixture ends.
    WSMain &connect_feed(const QString &url, const QString &feed_user = QStringLiteral("tester"))
    {
        WSMain &ws = shared.install(std::make_unique<WSMain>(url), [](WSMain &w) {
            w.stop();
            w.wait(2000);
        });
        ws.init_ws(feed_user);
        return ws;
    }
    QString images_dir() const { return env.data_dir() + QStringLiteral("/images"); }
};

} // namespace teachingtest
