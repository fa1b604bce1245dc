/*
 * Turns tool-bar actions, bus signals and stored drawings into scripts for the chart page. Each
 * operation builds a PageCall and hands its text to ChartInterface::run_js, which does not wait,
 * so whatever the page has to say comes back later through the chart card. The instrument and
 * period are read from SYMBOL at the moment of the call. Deleting from the menu is the one path
 * here that also changes the store: it removes drawings from the page and then their rows.
 */
#include "chart/overlay_control.h"

#include <QJsonDocument>

#include "chart/chart_defs.h"
#include "chart/chart_interface.h"
#include "chart/chart_vocabulary.h"
#include "chart/page_call.h"
#include "core/signal_bus.h"
#include "core/time_helpers.h"
#include "settings/json_writer.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"

using chart::PageCall;
using fluent::JsonWriter;

namespace {

// Named strings rather than literals, so that the mode choice in write_options can bind a
// reference to one of them without a copy.
const QString kStrongMagnet = QStringLiteral("strong_magnet");
const QString kNormal = QStringLiteral("normal");

// Narrower than is_measurement: the box tool "tamkXiang" is a measurement too but is not matched
// here, so it gets the ordinary mode and the "plain" menu.
bool is_single_bar_measurement(const QString &name)
{
    return name == QLatin1String("tamkDan") || name == QLatin1String("tamkYing");
}

// Vocabularies are keyed by label, so finding an id means walking the rows; the longest table
// searched has ten.
bool has_id(const Vocabulary &table, const QString &id)
{
    for (const Vocabulary::Entry &row : table)
        if (row.second == id)
            return true;
    return false;
}

// Right-click kind the page gives a drawing: the measurement menu or the plain one.
const char *menu_kind(const QString &name)
{
    return is_single_bar_measurement(name) ? "vorn" : "plain";
}

} // namespace

// The chart card is the QObject parent and owns this object, so m_chart stays valid for as long as
// the control is in use.
OverlayControl::OverlayControl(ChartInterface *chart)
    : QObject(chart)
    , m_chart(chart)
    , m_mode(QStringLiteral("weak_magnet"))
    , m_del_mode(QStringLiteral("all"))
{
    connect(&signalBus(), &SignalBus::overlaySignal, this, &OverlayControl::scroll_to_end);
    connect(&signalBus(), &SignalBus::rangeSignal, this, &OverlayControl::send_visible_range);
}

bool OverlayControl::is_measurement(const QString &name)
{
    return has_id(VORN_TYPE(), name);
}

// Accepts "iNong" by name, then any id from the six drawing tables, and last the id behind "数列".
// "shijian" is not accepted: it names a menu choice, and its marks are drawn by the same page
// overlay as "iNong".
bool OverlayControl::is_known_tool(const QString &name)
{
    if (name == QLatin1String("iNong"))
        return true;
    for (const Vocabulary *table : {&VORN_TYPE(), &LINE_TYPE(), &CHANNEL_TYPE(), &SHAPE_TYPE(), &FIBO_TYPE(),
                                    &WAVE_TYPE()}) {
        if (has_id(*table, name))
            return true;
    }
    return name == RUXI_TYPE().value(QStringLiteral("数列"));
}

void OverlayControl::slot(const QString &action, const QString &value)
{
    if (action == QLatin1String("add")) {
        // Time marks depend on the bars the page holds, so nothing is drawn yet. The page is asked
        // for them and answers through ChartInterface::callback_inong, with the tool id passed
        // along to tell the two kinds apart.
        if (value == QLatin1String("iNong") || value == QLatin1String("shijian")) {
            m_chart->run_js(PageCall("getKline").arg(value).text());
            return;
        }
        add_overlay(value);
        return;
    }
    if (action != QLatin1String("del"))
        return;

    m_del_mode = value;
    const QString code = SYMBOL().code();
    const QString market = SYMBOL().market();
    // Without an id both calls cover everything: the page drops all its drawings and the store
    // drops all rows of this instrument, whatever their period.
    if (value == QLatin1String("all")) {
        del_overlay();
        DB().del_overlays(code, market);
        return;
    }
    // The store decides which drawings belong to the period, so with no rows, or a failed query,
    // the page is left as it is too.
    const std::optional<StoreRows> rows = DB().query_overlays(code, market);
    if (!rows || rows->isEmpty())
        return;
    const QString prion = SYMBOL().prion();
    for (const StoreRow &row : *rows) {
        // Column 0 holds the drawing as JSON text. Text that does not parse becomes an empty
        // object, which has no string id and is skipped below.
        const QJsonObject record = QJsonDocument::fromJson(row.value(0).toString().toUtf8()).object();
        const QJsonValue id = record.value(QStringLiteral("id"));
        // With the chart on "D1", a record whose key is "H1" stays in both the page and the store.
        if (record.value(QStringLiteral("key")).toString() != prion || !id.isString())
            continue;
        del_overlay(id.toString());
        DB().del_overlays(code, market, id.toString());
    }
}

// Writes one drawing as a JSON object. Absent optional parts are left out altogether, not written
// as null; name, mode and visible are always there.
void OverlayControl::write_options(JsonWriter &w, const DrawingOptions &drawing) const
{
    w.begin_object();
    w.key(QStringLiteral("name")).value(drawing.name);
    if (drawing.obj_id)
        w.key(QStringLiteral("id")).value(*drawing.obj_id);
    if (drawing.points)
        w.key(QStringLiteral("points")).value(*drawing.points);
    if (drawing.extend)
        w.key(QStringLiteral("extendData")).value(*drawing.extend);
    if (drawing.styles)
        w.key(QStringLiteral("styles")).value(*drawing.styles);
    // The tests run in order: "tamkDan" gets "strong_magnet", "rect" gets "normal", and "segment"
    // gets m_mode, which starts as "weak_magnet".
    const QString &mode = is_single_bar_measurement(drawing.name) ? kStrongMagnet
        : has_id(SHAPE_TYPE(), drawing.name)                        ? kNormal
                                                                    : m_mode;
    w.key(QStringLiteral("mode")).value(mode);
    // A new drawing is placed on the chart in view; a stored one shows only on its period.
    w.key(QStringLiteral("visible")).value(!drawing.key || *drawing.key == SYMBOL().prion());
    w.end_object();
}

void OverlayControl::add_overlay(const QString &name, const std::optional<QString> &obj_id,
                                 const std::optional<QJsonValue> &extend, const std::optional<QJsonArray> &points,
                                 const std::optional<QJsonObject> &styles, const std::optional<QString> &key)
{
    const DrawingOptions drawing{name, obj_id, extend, points, styles, key};
    m_chart->run_js(PageCall("addDrawing")
                        .write([&](JsonWriter &w) { write_options(w, drawing); })
                        .arg(menu_kind(name))
                        .text());
}

// Sends the whole list in a single script instead of one addDrawing call per drawing. An empty
// list sends nothing.
void OverlayControl::add_overlays(const QList<DrawingOptions> &drawings)
{
    if (drawings.isEmpty())
        return;
    m_chart->run_js(PageCall("addDrawings")
                        .write([&](JsonWriter &w) {
                            // Each element is a pair of options object and menu kind, the same two
                            // values that add_overlay passes as separate arguments.
                            w.begin_array();
                            for (const DrawingOptions &drawing : drawings) {
                                w.begin_array();
                                write_options(w, drawing);
                                w.value(menu_kind(drawing.name));
                                w.end_array();
                            }
                            w.end_array();
                        })
                        .text());
}

// A missing id is passed to the page as null, which is how the "all" branch of slot clears the
// chart. The store is not touched here; callers delete the rows themselves.
void OverlayControl::del_overlay(const std::optional<QString> &obj_id)
{
    if (obj_id)
        m_chart->run_js(PageCall("removeDrawing").arg(*obj_id).text());
    else
        m_chart->run_js(PageCall("removeDrawing").arg(nullptr).text());
}

void OverlayControl::show_overlays(const QList<std::pair<QString, bool>> &visibility)
{
    if (visibility.isEmpty())
        return;
    m_chart->run_js(PageCall("showDrawings")
                        .write([&](JsonWriter &w) {
                            // Two drawings give, for example, [["a",true],["b",false]]: id first,
                            // then whether it is shown.
                            w.begin_array();
                            for (const auto &[id, visible] : visibility)
                                w.begin_array().value(id).value(visible).end_array();
                            w.end_array();
                        })
                        .text());
}

// Reacts to the tag "scroll" only. A time that cannot be read is logged, cut to 40 characters, and
// the chart does not move.
void OverlayControl::scroll_to_end(const QString &tag, const QString &time)
{
    if (tag != QLatin1String("scroll"))
        return;
    const std::optional<qint64> ms = format_to_timestamp(time);
    if (!ms) {
        qCWarning(lcChart).noquote() << QStringLiteral("无法滚动到时间: ") + time.left(40);
        return;
    }
    scroll_to_time(*ms);
}

void OverlayControl::scroll_to_time(qint64 timestamp)
{
    m_chart->run_js(PageCall("scrollToTime").arg(timestamp).text());
}

// run_js returns nothing, so the range cannot be read here; it arrives later through
// ChartInterface::get_visible_range, which passes it on as sendRangeSignal.
void OverlayControl::send_visible_range()
{
    m_chart->run_js(QStringLiteral("getRange();"));
}

// Texts and times go out as two separate arrays in the order given, and nothing is sorted or
// paired here, so the caller's order is what the page sees.
void OverlayControl::update_lunar(const QStringList &lunardata, const QList<qint64> &times, const QString &color,
                                  int lineEnd)
{
    m_chart->run_js(PageCall("addTimeMarks")
                        .write([&](JsonWriter &w) {
                            w.begin_array();
                            for (const QString &text : lunardata)
                                w.value(text);
                            w.end_array();
                        })
                        .write([&](JsonWriter &w) {
                            w.begin_array();
                            for (qint64 t : times)
                                w.value(t);
                            w.end_array();
                        })
                        .arg(color)
                        .arg(lineEnd)
                        .text());
}
