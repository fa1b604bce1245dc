/*
 * Stands between the chart page and the card: each slot checks the texts or numbers it was passed,
 * then calls the card's method of the same name. Rejected time texts are logged, cut to length,
 * while rejected ids are dropped silently. JSON records and bars go on as they are, for the card
 * to examine. The card is the QObject parent and deletes the bridge with itself.
 */
#include "chart/chart_bridge.h"

#include <cmath>

#include "chart/chart_defs.h"
#include "chart/chart_interface.h"

ChartBridge::ChartBridge(ChartInterface *card)
    : QObject(card)
    , m_card(card)
{
}

bool ChartBridge::is_time_text(const QString &text)
{
    if (text.isEmpty())
        return true;
    // Length is tested first, so an overlong text is never parsed.
    if (text.size() > kMaxTimeText)
        return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

void ChartBridge::load_moredata(const QString &timestamp)
{
    if (!is_time_text(timestamp)) {
        qCWarning(lcChart).noquote() << QStringLiteral("页面传来无效的时间: ") + timestamp.left(kMaxTimeText);
        // Passed on as an empty time, which lets the card take down the loading notice.
        m_card->load_moredata(QString());
        return;
    }
    m_card->load_moredata(timestamp);
}

void ChartBridge::get_visible_range(const QString &from_time, const QString &to_time)
{
    if (!is_time_text(from_time) || !is_time_text(to_time)) {
        qCWarning(lcChart).noquote() << QStringLiteral("页面传来无效的可见范围: ") + from_time.left(kMaxTimeText)
                + QStringLiteral(", ") + to_time.left(kMaxTimeText);
        return;
    }
    m_card->get_visible_range(from_time, to_time);
}

namespace {

// A series number as the page passes it (a JSON number): a whole number, or -1.
qint64 series_number(double series)
{
    // Up to 1e15 a double holds whole numbers exactly, so the cast loses nothing; 2.5 or NaN gives
    // -1.
    if (!std::isfinite(series) || series < 0 || series > 1e15 || std::trunc(series) != series)
        return -1;
    return qint64(series);
}

bool is_id_text(const QString &id)
{
    return !id.isEmpty() && id.size() <= ChartBridge::kMaxIdText;
}

} // namespace

void ChartBridge::insert_overlay(const QJsonObject &overlay, double series)
{
    m_card->insert_overlay(overlay, series_number(series));
}

void ChartBridge::update_overlay(const QJsonObject &overlay, double series)
{
    m_card->update_overlay(overlay, series_number(series));
}

void ChartBridge::vorn_right_menu(const QString &obj_id, const QJsonObject &points)
{
    if (is_id_text(obj_id))
        m_card->vorn_right_menu(obj_id, points);
}

void ChartBridge::overlay_right_menu(const QString &obj_id)
{
    if (is_id_text(obj_id))
        m_card->overlay_right_menu(obj_id);
}

void ChartBridge::web_to_right(const QString &ob_id)
{
    if (is_id_text(ob_id))
        m_card->web_to_right(ob_id);
}

void ChartBridge::callback_inong(const QString &ruxi_type, const QJsonArray &kline, double series)
{
    if (ruxi_type.size() > kMaxIdText)
        return;
    m_card->callback_inong(ruxi_type, kline, series_number(series));
}
