#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>
#include <QStringList>

// One prediction case as the client posts it to the student or teacher collection: 20
// fields, always in this order (also on the wire).
struct CaseRecord
{
    QString symbol;
    QString prion;
    QString name;
    QString market;
    QString method;
    QString imageUrl;
    QString content;
    QString pointATime;
    double pointAValue = 0;
    QString pointBTime;
    double pointBValue = 0;
    QString startTime;
    QString endTime;
    QString score;
    QString username;
    QString phone;
    QString userRole;
    QString deptName;
    QString updateTime;

    // The keys in record order, "id" (always null) first.
    static const QStringList &keys();
    // The record as JSON ("id" null); QJsonObject keeps no order, so writers that care
    // go by keys().
    QJsonObject to_json() const;
    // The record in record order, compact JSON.
    QByteArray to_json_text() const;
};

// Writes a case object in record order: the record's keys first (those present), then
// any other keys in sorted order. Compact JSON.
QByteArray case_json_text(const QJsonObject &record);

// The nearest number with `digits` decimal places to `value` as held, exact halves to
// the even neighbour (2.675 at 2 places is 2.67, because the double 2.675 lies below the
// half; 0.125 gives 0.12). No digits: a whole number (10.6 gives 11, 2.5 gives 2).
// Places are taken between 0 and 15.
double round_price(double value, std::optional<int> digits);
