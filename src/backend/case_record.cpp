/*
 * Turns a case into compact JSON text with its keys in a fixed order, and rounds prices. The order
 * lives in keys() alone: to_json() fills a QJsonObject, which sorts its keys, and case_json_text()
 * walks keys() to restore the order. An object built elsewhere can go straight to
 * case_json_text(). round_price() uses none of this and works through decimal text.
 */
#include "backend/case_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <QJsonValue>

#include "settings/json_writer.h"

// A new field has to be added here and in to_json(); if it is missing here, case_json_text()
// writes it after the known keys.
const QStringList &CaseRecord::keys()
{
    static const QStringList k{
        QStringLiteral("id"),          QStringLiteral("symbol"),      QStringLiteral("prion"),
        QStringLiteral("name"),        QStringLiteral("market"),      QStringLiteral("method"),
        QStringLiteral("imageUrl"),    QStringLiteral("content"),     QStringLiteral("pointATime"),
        QStringLiteral("pointAValue"), QStringLiteral("pointBTime"),  QStringLiteral("pointBValue"),
        QStringLiteral("startTime"),   QStringLiteral("endTime"),     QStringLiteral("score"),
        QStringLiteral("username"),    QStringLiteral("phone"),       QStringLiteral("userRole"),
        QStringLiteral("deptName"),    QStringLiteral("updateTime"),
    };
    return k;
}

QJsonObject CaseRecord::to_json() const
{
    return {
        {QStringLiteral("id"), QJsonValue::Null},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("prion"), prion},
        {QStringLiteral("name"), name},
        {QStringLiteral("market"), market},
        {QStringLiteral("method"), method},
        {QStringLiteral("imageUrl"), imageUrl},
        {QStringLiteral("content"), content},
        {QStringLiteral("pointATime"), pointATime},
        {QStringLiteral("pointAValue"), pointAValue},
        {QStringLiteral("pointBTime"), pointBTime},
        {QStringLiteral("pointBValue"), pointBValue},
        {QStringLiteral("startTime"), startTime},
        {QStringLiteral("endTime"), endTime},
        {QStringLiteral("score"), score},
        {QStringLiteral("username"), username},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("userRole"), userRole},
        {QStringLiteral("deptName"), deptName},
        {QStringLiteral("updateTime"), updateTime},
    };
}

QByteArray CaseRecord::to_json_text() const
{
    return case_json_text(to_json());
}

QByteArray case_json_text(const QJsonObject &record)
{
    fluent::JsonWriter w(fluent::JsonWriter::Style::Compact);
    w.begin_object();
    for (const QString &key : CaseRecord::keys()) {
        if (record.contains(key))
            w.key(key).value(record.value(key));
    }
    // Known keys are skipped because the first loop has already written them.
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!CaseRecord::keys().contains(it.key()))
            w.key(it.key()).value(it.value());
    }
    w.end_object();
    return w.text();
}

double round_price(double value, std::optional<int> digits)
{
    // NaN and the infinities have no decimal places to round to, so they come back unchanged.
    if (!std::isfinite(value))
        return value;
    // Out-of-range requests are pulled in rather than refused: -2 becomes 0 and 20 becomes 15.
    const int places = std::clamp(digits.value_or(0), 0, 15);
    // The shortest exact route: the correctly rounded decimal text of the double (ties
    // to even, on the exact binary value), read back.
    char buffer[400];
    // The longest text is a sign, 309 whole digits, a point and 15 places, 326 characters, so it
    // fits. The last byte of the buffer is held back for the terminator that strtod needs.
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, places);
    if (r.ec != std::errc())
        return value;
    *r.ptr = '\0';
    return std::strtod(buffer, nullptr);
}
