#pragma once

// Pieces the screen-test fixtures share: a signed-in user with a role, the watchlist rows
// of the store, a one-colour picture and a check table's rows as texts (the request settings for a loopback admin peer are in peer_settings.h).

#include <optional>

#include <QAbstractItemModel>
#include <QBuffer>
#include <QColor>
#include <QImage>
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

// A PNG of the given size in one colour.
inline QByteArray png_of(int width, int height, const QColor &color = QColor(30, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A table's rows as "on|cell|cell…" texts: the first column's check state ("on" or "off"),
// then the other cells' texts.
inline QStringList checked_rows(const QAbstractItemModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells{model.index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "on" : "off"};
        for (int column = 1; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace testsupport
