#pragma once

// Pieces the screen-test fixtures share: a signed-in user with a role and the watchlist rows
// of the store (the request settings for a loopback admin peer are in peer_settings.h).

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "store/db_main.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/peer_settings.h"

namespace testsupport {

// Signs `user` in as the admin peer's sample user (nickname "演示用户", phone 13800000000)
// holding the given role.
inline void sign_in_with_role(UserInfo &user, const QString &role)
{
    QJsonObject record = AdminPeer::sample_user();
    record.insert(QStringLiteral("roles"),
                  QJsonArray{QJsonObject{{QStringLiteral("roleId"), 2}, {QStringLiteral("roleName"), role}}});
    user.set_token(QStringLiteral("peer-token"));
    user.set_current_user(record);
}

// Adds one watchlist row for `username`; false when the store refused it.
inline bool add_watchlist_row(DBMain &store, const QString &username, const QString &code, const QString &name,
                              const QString &market, const std::optional<QString> &exchange = std::nullopt)
{
    return store.insert_select(
        {{QVariant(), username, code, name, market, exchange ? QVariant(*exchange) : QVariant()}});
}

// The stored watchlist as "code/name/market/exchange" texts in id order; a row without an
// exchange shows `no_exchange` in its place.
inline QStringList watchlist_rows(DBMain &store, const QString &no_exchange = QString())
{
    QStringList out;
    for (const QVariantList &row : store.query_select().value_or(StoreRows())) {
        const QVariant exchange = row.value(5);
        out << QStringList{row.value(2).toString(), row.value(3).toString(), row.value(4).toString(),
                           exchange.isNull() ? no_exchange : exchange.toString()}
                   .join(QLatin1Char('/'));
    }
    return out;
}

} // namespace testsupport
