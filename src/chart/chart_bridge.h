#pragma once

#include <QJsonArray>
#include <QJsonObject>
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
    // Longest drawing id and tool id the page may pass.
    static constexpr int kMaxIdText = 128;

public slots:
    // The chart reached its first bar: the time of that bar in milliseconds, or empty.
    void load_moredata(const QString &timestamp);
    // Times of the first and the last visible bar in milliseconds (empty where none).
    void get_visible_range(const QString &from_time, const QString &to_time);
    // A drawing finished or moved in the page: its record and the number of the history
    // series it was drawn on.
    void insert_overlay(const QJsonObject &overlay, double series);
    void update_overlay(const QJsonObject &overlay, double series);
    // Right click on a measurement (its id and first point) or on another drawing.
    void vorn_right_menu(const QString &obj_id, const QJsonObject &points);
    void overlay_right_menu(const QString &obj_id);
    // Deletes a drawing's stored row.
    void web_to_right(const QString &ob_id);
    // The page's bars for the time marks of a tool, with their series number.
    void callback_inong(const QString &ruxi_type, const QJsonArray &kline, double series);

private:
    ChartInterface *m_card;
};
