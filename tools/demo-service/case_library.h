#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace demo {

class MarketModel;

// Who the demo account is; the student cases made for it carry these.
struct DemoUser
{
    QString phone;
    QString nickname;
    QString role;
    QString dept;
};

// The cases the admin service starts with: teacher cases of each measurement method and
// a few student cases (two of them the demo user's), each measured on the market model's
// own bars (which stay cached, so the chart draws the bars its screenshot shows); and the
// screenshots and the demo avatar as PNG files under their server paths.
struct CaseLibrary
{
    QList<QJsonObject> teacher;
    QList<QJsonObject> student;
    QHash<QString, QByteArray> files; // server path ("/profile/...") -> bytes
    QString avatar_path;
};

// Runs on the model's thread, before the services start.
CaseLibrary make_case_library(MarketModel &model, qint64 now_ms, const DemoUser &user);

} // namespace demo
