#pragma once

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ChartInterface;

namespace fluent {
class JsonWriter;
}

// One stored drawing to put back into the page: the fields of its record that creation
// needs. `key` is the period the drawing belongs to; the drawing is shown only while the
// chart shows that period.
struct DrawingOptions
{
    QString name;
    std::optional<QString> obj_id;
    std::optional<QJsonValue> extend;
    std::optional<QJsonArray> points;
    std::optional<QJsonObject> styles;
    std::optional<QString> key;
};

// The chart card's drawing manager. The page draws every drawing; the manager makes them
// appear and disappear through the page's drawing functions (addDrawing, addDrawings,
// removeDrawing, showDrawings, addTimeMarks, getKline, getRange, scrollToTime), each call
// written by chart::PageCall, and keeps no copy of them. A drawing created here carries the
// page's store callbacks: when it is finished or moved the page hands its record to the
// card (insert_overlay, update_overlay), together with the number of the history series it
// was drawn on.
//
// Creation options follow from the tool: the two single-bar measurements snap strongly to
// the bar and open the measurement menu on a right click; the shapes are placed freely;
// everything else snaps weakly. A drawing restored with a period other than the chart's is
// created hidden.
//
// GUI thread only.
class OverlayControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayControl)
public:
    explicit OverlayControl(ChartInterface *chart);

    // Snap mode of ordinary drawings.
    const QString &mode() const { return m_mode; }
    // Scope of the last delete request of the tool bar.
    const QString &del_mode() const { return m_del_mode; }

    // A tool-bar command: ("add", tool id) starts a drawing, or asks the page for its bars
    // for the time marks ("iNong", "shijian"); ("del", "all") removes every drawing of the
    // instrument from page and store, ("del", "prion") those of the chart's period.
    void slot(const QString &action, const QString &value);

    // With a name only: starts a drawing that the user places. With the stored fields:
    // puts a stored drawing back, complete (a drawing whose id the page already holds is
    // not made twice).
    void add_overlay(const QString &name, const std::optional<QString> &obj_id = std::nullopt,
                     const std::optional<QJsonValue> &extend = std::nullopt,
                     const std::optional<QJsonArray> &points = std::nullopt,
                     const std::optional<QJsonObject> &styles = std::nullopt,
                     const std::optional<QString> &key = std::nullopt);
    // Puts many stored drawings back with one page call.
    void add_overlays(const QList<DrawingOptions> &drawings);
    // Removes one drawing from the page, or every drawing when no id is given. The store
    // is not touched.
    void del_overlay(const std::optional<QString> &obj_id = std::nullopt);
    // Shows or hides drawings already in the page: (id, visible) pairs.
    void show_overlays(const QList<std::pair<QString, bool>> &visibility);

    // signalBus's overlaySignal: ("scroll", "yyyy-MM-dd HH:mm" local time) scrolls the chart
    // to that time, loading older bars on the way; other tags are not ours.
    void scroll_to_end(const QString &tag, const QString &time);
    void scroll_to_time(qint64 timestamp);
    // signalBus's rangeSignal: the page answers through the card's get_visible_range.
    void send_visible_range();

    // Creates time marks: one text per bar ("无" for none) with the bars' times, drawn in
    // `color` with lines of `lineEnd` pixels, stored as a drawing of the daily period.
    void update_lunar(const QStringList &lunardata, const QList<qint64> &times, const QString &color, int lineEnd);

    // A drawing kind the page knows: the tools of the tool bar's menus, the measurements,
    // the time cycle and the time marks ("iNong").
    static bool is_known_tool(const QString &name);
    // The measurements, whose record needs two points with prices.
    static bool is_measurement(const QString &name);

private:
    void write_options(fluent::JsonWriter &w, const DrawingOptions &drawing) const;

    ChartInterface *m_chart;
    QString m_mode;
    QString m_del_mode;
};
