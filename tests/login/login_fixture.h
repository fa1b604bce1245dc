#pragma once

// The login window's world in a test: the start-up's shared objects on a temporary data
// folder, pointed at loopback peers that answer as a working service (version "2.5", the
// client's own), and a watcher that answers every message box the window opens.

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "feed/ws_main.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/data_peer.h"
#include "support/feed_peer.h"
#include "support/peer_settings.h"
#include "support/test_env.h"
#include "support/screens/dialog_watcher.h"

namespace logintest {

using namespace std::chrono_literals;
using testsupport::AdminPeer;
using testsupport::DataPeer;
using testsupport::Dialog;
using testsupport::DialogWatcher;
using testsupport::PeerReply;

inline const QStringList kMarkets{QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign"),
                                  QStringLiteral("index")};

struct LoginEnv
{
    testsupport::TestEnv env;
    AdminPeer admin;
    DataPeer data;
    testsupport::FeedPeer feed;
    SharedScope shared;
    Config *config = nullptr;
    DBMain *db = nullptr;
    UserInfo *user = nullptr;
    RequestLauncher *qx = nullptr;

    LoginEnv()
    {
        admin.answer_as_service();
        set_server_version(QStringLiteral("2.5"));
        for (const QString &market : kMarkets)
            data.set_codes(market, DataPeer::sample_codes(market, 4));
        config = &shared.install(std::make_unique<Config>());
        config->load(CONFIG_PATH());
        db = &shared.install(std::make_unique<DBMain>(env.data_dir()), [](DBMain &d) { d.stop_db(); });
        user = &shared.install(std::make_unique<UserInfo>());
        qx = &shared.install(std::make_unique<RequestLauncher>(settings(), RequestServices{*user, *db}, env.data_dir()),
                             [](RequestLauncher &r) { r.stop(); });
        shared.install(std::make_unique<WSMain>(feed.url().toString()), [](WSMain &w) {
            w.stop();
            w.wait(2000);
        });
        db->query_save_user(); // waits until the store is open
    }

    BackendSettings settings() const
    {
        BackendSettings s = testsupport::admin_peer_settings(admin, data.base_url());
        s.retry_pause = 20ms;
        return s;
    }

    void set_server_version(const QString &version)
    {
        admin.set_reply(QStringLiteral("system/update/list"),
                        PeerReply::json(AdminPeer::list_reply({QJsonObject{{QStringLiteral("version"), version}}})));
    }

    // The theme the login window reads from the settings file as it is built.
    void write_theme(const QString &mode) const
    {
        QVERIFY(QDir().mkpath(QFileInfo(CONFIG_PATH()).absolutePath()));
        QFile file(CONFIG_PATH());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("{\"QFluentWidgets\": {\"ThemeMode\": \"%1\"}}").arg(mode).toUtf8());
    }

    // A stored user row (as "user_info" writes it) with the given update time.
    void store_user(const QString &username, const QString &password, const QString &update_time) const
    {
        const QVariantList row{QVariant(),          username,    password,      QStringLiteral("昵称"),
                               QStringLiteral("普通角色"), QString(),  username,      QString(),
                               QString(),           QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("部门"),
                               update_time};
        QVERIFY(db->insert_user({row}));
    }

    void store_code_tables() const
    {
        for (const QString &market : kMarkets)
            QVERIFY(db->df_to_sql(DataPeer::sample_codes(market, 3), market + QStringLiteral("_codes")));
    }

    // The admin service's routes in the order they were asked for.
    QStringList admin_routes() const
    {
        QStringList routes;
        for (const auto &request : admin.requests())
            routes << request.route;
        return routes;
    }
    int code_downloads() const { return data.request_count(QStringLiteral("market_codes")); }
};

} // namespace logintest
