#pragma once

#include <QObject>
#include <QString>

class ChartInterface;

// The page's one door to the host: the object the chart page reaches as
// `window.connection` (web-channel name "connection"). The web channel offers the page
// every public slot of the object it publishes, so the card does not publish itself: this
// object has exactly the page-callable operations, checks what the page passes (types,
// lengths, number texts) and hands checked values to the card. The drawing and time-mark
// operations join here with the drawings.
class ChartBridge final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartBridge)
public:
    explicit ChartBridge(ChartInterface *card);

    // Longest text the page may pass for a time in milliseconds.
    static constexpr int kMaxTimeText = 32;
    // Empty, or a finite number of at most kMaxTimeText characters.
    static bool is_time_text(const QString &text);

public slots:
    // The chart reached its first bar: the time of that bar in milliseconds, or empty.
    void load_moredata(const QString &timestamp);
    // Times of the first and the last visible bar in milliseconds (empty where none).
    void get_visible_range(const QString &from_time, const QString &to_time);

private:
    ChartInterface *m_card;
};
