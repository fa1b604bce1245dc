#pragma once

// The info panel under test: a store and a user on a temporary data folder, the request
// service pointed at a loopback admin peer (answering as the service does, empty case
// lists), a loopback feed peer with the feed connected to it, and the selection objects
// and signal bus, all installed as the process's shared ones while the fixture lives.

#include <chrono>
#include <memory>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/resources.h"
#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/feed_peer.h"
#include "support/log_capture.h"
#include "support/screens/screen_fixture.h"
#include "support/test_env.h"

namespace infotest {

using namespace std::chrono_literals;

struct InfoEnv
{
    testsupport::TestEnv env;
    testsupport::LogCapture log{QtCriticalMsg, true};
    testsupport::AdminPeer admin;
    testsupport::FeedPeer feed;
    Config config;
    UserInfo user;
    DBMain store{env.data_dir()};
    RequestLauncher qx{settings(), {user, store}, env.data_dir()};
    ChartSymbolManager symbol{store};
    SignalBus bus;
    WSMain ws{feed.url().toString()};
    std::unique_ptr<SelectSymbolManager> selects;
    SharedScope shared; // last: taken down before the objects above

    explicit InfoEnv(const QString &role = QStringLiteral("普通角色"))
    {
        register_resources();
        shared.install(config);
        fluent::setTheme(fluent::Theme::Light);
        admin.answer_as_service();
        user.set_username(QStringLiteral("trader"));
        testsupport::sign_in_with_role(user, role);
        store.init_db(user.username());
        shared.install(store, [](DBMain &d) { d.stop_db(); });
        shared.install(user);
        shared.install(qx);
        shared.install(symbol);
        shared.install(bus);
        shared.install(ws, [](WSMain &w) {
            w.stop();
            w.wait(2000);
        });
        ws.init_ws(user.username());
        QVERIFY(feed.wait_for_connection());
        log.clear();
    }
    InfoEnv(const InfoEnv &) = delete;
    InfoEnv &operator=(const InfoEnv &) = delete;

    BackendSettings settings() const { return testsupport::admin_peer_settings(admin); }

    // S_SYMBOL, read from the store as it is now; made after the rows a test starts with.
    SelectSymbolManager &make_selects()
    {
        selects = std::make_unique<SelectSymbolManager>(store);
        shared.install(*selects);
        return *selects;
    }

    void add_row(const QString &code, const QString &name, const QString &market,
                 const std::optional<QString> &exchange = std::nullopt)
    {
        QVERIFY(testsupport::add_watchlist_row(store, user.username(), code, name, market, exchange));
    }

    // The stored watchlist as "code/name/market/exchange" texts (no exchange: "-"), in id order.
    QStringList stored_rows() { return testsupport::watchlist_rows(store, QStringLiteral("-")); }

    // A code list for a market: (code, exchange) pairs.
    void set_codes(const QString &market, const QList<std::pair<QString, QString>> &codes)
    {
        DataFrame frame({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
        for (const auto &[code, exchange] : codes)
            frame.append_row({code, code, 2, exchange});
        QVERIFY(store.df_to_sql(frame, market + QStringLiteral("_codes")));
    }

    // A tick frame as the market-data server sends it; a key whose value is undefined is left out.
    static QJsonObject tick(const QString &symbol, const QJsonValue &bid, const QJsonValue &ask, qint64 ms,
                            const QJsonValue &last = 10.0)
    {
        QJsonObject data{{QStringLiteral("symbol"), symbol}, {QStringLiteral("ts_local_ms"), ms}};
        if (!bid.isUndefined())
            data.insert(QStringLiteral("bid"), bid);
        if (!ask.isUndefined())
            data.insert(QStringLiteral("ask"), ask);
        if (!last.isUndefined())
            data.insert(QStringLiteral("last"), last);
        return data;
    }

    // Sends one tick through the peer and waits until the feed has handed it on.
    bool send_tick(const QJsonObject &data)
    {
        QSignalSpy delivered(&ws, &WSMain::realDataSignal);
        feed.send_update(QStringLiteral("tick:") + data.value(QLatin1String("symbol")).toString(), data);
        return delivered.wait(5000);
    }
};

} // namespace infotest
