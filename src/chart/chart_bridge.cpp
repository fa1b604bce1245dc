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
