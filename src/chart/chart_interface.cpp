#include "chart/chart_interface.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <QColor>
#include <QCursor>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "chart/chart_bar.h"
#include "chart/chart_bridge.h"
#include "chart/chart_defs.h"
#include "chart/frameless_web_engine_view.h"
#include "chart/overlay_control.h"
#include "chart/page_call.h"
#include "chart/style_control.h"
#include "chart/time_marks.h"
#include "core/signal_bus.h"
#include "feed/feed_protocol.h"
#include "feed/ws_main.h"
#include "fluent/round_menu.h"
#include "settings/json_writer.h"
#include "settings/qconfig.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"

using chart::PageCall;
using fluent::JsonWriter;

namespace {

// The sans face for the page's text: the chart's canvas names "Helvetica Neue", which
// most systems lack, and the browser's fallback is a serif face. The first CJK sans face
// installed, else the system's own face.
QString page_sans_face()
{
    const QStringList families = QFontDatabase::families();
    for (const QString &face : {QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"),
                                QStringLiteral("WenQuanYi Micro Hei")}) {
        if (families.contains(face, Qt::CaseInsensitive))
            return face;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Feed commands: {"type": N, "data": {...}} with the keys in order.
void send_command(feed::Command type, const std::function<void(JsonWriter &)> &data = {})
{
    WS().send_message(feed::feed_command(type, data));
}

QString loading_script(bool on)
{
    return PageCall("loading").arg(on).text();
}

bool is_number(const QJsonValue &v)
{
    return v.isDouble() && std::isfinite(v.toDouble());
}

// Why a record cannot be stored or put back, or an empty text when it can.
QString record_fault(const QJsonObject &record)
{
    const QJsonValue id = record.value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty() || id.toString().size() > ChartBridge::kMaxIdText)
        return QStringLiteral("缺少画线编号");
    const QString name = record.value(QStringLiteral("name")).toString();
    if (!OverlayControl::is_known_tool(name))
        return QStringLiteral("未知的画线工具: ") + name.left(40);
    const QJsonValue key = record.value(QStringLiteral("key"));
    if (!key.isUndefined() && !key.isNull() && !key.isString())
        return QStringLiteral("画线周期无效");
    const QJsonValue points = record.value(QStringLiteral("points"));
    if (!points.isUndefined() && !points.isNull() && !points.isArray())
        return QStringLiteral("画线点无效");
    const QJsonValue styles = record.value(QStringLiteral("styles"));
    if (!styles.isUndefined() && !styles.isNull() && !styles.isObject())
        return QStringLiteral("画线样式无效");
    if (OverlayControl::is_measurement(name)) {
        // A measurement is its two prices: one finished before its second price was set
        // shows nothing and would break every reader of the record.
        const QJsonArray list = points.toArray();
        if (list.size() < 2 || !is_number(list.at(0).toObject().value(QStringLiteral("value")))
            || !is_number(list.at(1).toObject().value(QStringLiteral("value"))))
            return QStringLiteral("测量未完成");
    }
    return {};
}

DrawingOptions drawing_of(const QJsonObject &record)
{
    DrawingOptions drawing;
    drawing.name = record.value(QStringLiteral("name")).toString();
    drawing.obj_id = record.value(QStringLiteral("id")).toString();
    const QJsonValue extend = record.value(QStringLiteral("extendData"));
    if (!extend.isUndefined() && !extend.isNull())
        drawing.extend = extend;
    const QJsonValue points = record.value(QStringLiteral("points"));
    if (points.isArray())
        drawing.points = points.toArray();
    const QJsonValue styles = record.value(QStringLiteral("styles"));
    if (styles.isObject())
        drawing.styles = styles.toObject();
    const QJsonValue key = record.value(QStringLiteral("key"));
    if (key.isString())
        drawing.key = key.toString();
    return drawing;
}

// The stored records of an instrument that can be put back, in the store's order; the
// others are left out (and logged, with `log_skipped`).
QList<QJsonObject> stored_records(const QString &code, const QString &market, bool log_skipped)
{
    QList<QJsonObject> records;
    const std::optional<StoreRows> rows = DB().query_overlays(code, market);
    if (!rows)
        return records;
    records.reserve(rows->size());
    for (const StoreRow &row : *rows) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(row.value(0).toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            if (log_skipped)
                qCWarning(lcChart).noquote() << QStringLiteral("跳过无法读取的画线记录: ") + code;
            continue;
        }
        const QJsonObject record = doc.object();
        const QString fault = record_fault(record);
        if (!fault.isEmpty()) {
            if (log_skipped)
                qCWarning(lcChart).noquote() << QStringLiteral("跳过画线记录(%1): ").arg(fault) + code;
            continue;
        }
        records.append(record);
    }
    return records;
}

} // namespace

ChartInterface::ChartInterface(QWidget *view_window)
    : QFrame(view_window)
{
    setObjectName(QStringLiteral("ChartInterface"));
    m_vBoxLayout = new QVBoxLayout(this);

    m_retry_timer.setSingleShot(true);
    connect(&m_retry_timer, &QTimer::timeout, this, &ChartInterface::request_latest);
    m_more_pause.setSingleShot(true);
    connect(&m_more_pause, &QTimer::timeout, this, [this] {
        if (const std::optional<QString> held = std::exchange(m_held_more, std::nullopt))
            load_moredata(*held);
    });

    connect(&SYMBOL(), &ChartSymbolManager::chartSignal, this, &ChartInterface::change_chart_signal);
    connect(&WS(), &WSMain::realDataSignal, this, &ChartInterface::set_real_data);
    connect(&WS(), &WSMain::newDataSignal, this, &ChartInterface::set_new_data);
    connect(&WS(), &WSMain::moreDataSignal, this, &ChartInterface::set_more_data);
    connect(&WS(), &WSMain::connectedSignal, this, &ChartInterface::feed_connected);

    // The tool bar at the top (its chartSignal handler runs after the card's), the page
    // below it filling the card.
    m_chart_bar = new ChartBar(this);
    m_vBoxLayout->addWidget(m_chart_bar);
    m_webView = new FramelessWebEngineView(this);
    m_vBoxLayout->addWidget(m_webView);

    m_channel = std::make_unique<QWebChannel>();
    m_bridge = new ChartBridge(this);
    m_channel->registerObject(QStringLiteral("connection"), m_bridge);
    m_webView->page()->setWebChannel(m_channel.get());

    m_sc = new StyleControl(this);
    m_oc = new OverlayControl(this);
    connect(m_chart_bar, &ChartBar::overlaySignal, m_oc, &OverlayControl::slot);
    connect(m_chart_bar, &ChartBar::styleSignal, m_sc, &StyleControl::slot);

    connect(&fluent::qconfig(), &fluent::QConfig::themeChanged, this, &ChartInterface::onThemeChanged);

    init_ui();
    m_sc->init_chart();
}

ChartInterface::~ChartInterface()
{
    // The channel is destroyed before the view and its page: the page lets go of it first.
    if (m_webView != nullptr)
        m_webView->page()->setWebChannel(nullptr);
}

void ChartInterface::init_ui()
{
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_webView->setContentsMargins(10, 10, 10, 10);
    m_webView->page()->setBackgroundColor(QColor(0, 0, 0, 0));
    m_webView->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    const QString sans = page_sans_face();
    m_webView->settings()->setFontFamily(QWebEngineSettings::StandardFont, sans);
    m_webView->settings()->setFontFamily(QWebEngineSettings::SansSerifFont, sans);
    setStyleSheet(kOwnStyleSheet);
}

void ChartInterface::run_js(const QString &script)
{
    if (!m_page_loaded) {
        // Resizes come in bursts while the window is laid out: one of a kind in a row is
        // enough.
        if (m_waiting_scripts.isEmpty() || m_waiting_scripts.last() != script)
            m_waiting_scripts.append(script);
        return;
    }
    run_call(script);
}

void ChartInterface::run_call(const QString &script)
{
    m_webView->page()->runJavaScript(script);
    emit pageCallSignal(script);
}

void ChartInterface::page_loaded(bool ok)
{
    // A page that failed to load gets the same start: there is nothing better to show.
    if (!ok)
        qCCritical(lcChart).noquote() << QStringLiteral("图表页面加载失败");
    if (!m_page_loaded) {
        m_page_loaded = true;
        const QStringList waiting = std::exchange(m_waiting_scripts, {});
        for (const QString &script : waiting)
            run_call(script);
    }
    init_symbol();
    m_webView->update();
    m_sc->resize_chart();
}

void ChartInterface::init_symbol()
{
    m_close_splash_mark = true;
    const std::optional<StoreRow> row = DB().query_select_first_one();
    if (!row || row->size() < 5)
        return;
    SYMBOL().set_chart_symbol(row->value(2).toString(), row->value(3).toString(), QStringLiteral("D1"),
                              row->value(4).toString());
}

void ChartInterface::change_chart_signal(const ChartSelection &)
{
    // The signal's values are not used: SYMBOL holds the same, and is read at each step.
    end_real_msg();
    send_new_data();
    m_sc->set_toptip(SYMBOL().name(), SYMBOL().code(), SYMBOL().prion());
    m_sc->resize_chart();
    m_oc->del_overlay();
    show_overlay();
}

void ChartInterface::onThemeChanged(fluent::Theme)
{
    update();
    m_sc->chart_theme(fluent::isDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light"));
}

void ChartInterface::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_sc->resize_chart();
}

void ChartInterface::paintEvent(QPaintEvent *)
{
    // A rounded card: a faint fill and border that suit either theme. Only under the
    // card's own transparent sheet: an opaque background set from outside (for a
    // screenshot) is shown as it is, untinted.
    if (styleSheet() != kOwnStyleSheet)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = fluent::isDarkTheme();
    painter.setPen(dark ? QColor(0, 0, 0, 48) : QColor(0, 0, 0, 12));
    painter.setBrush(dark ? QColor(255, 255, 255, 13) : QColor(255, 255, 255, 170));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void ChartInterface::get_visible_range(const QString &from_time, const QString &to_time)
{
    emit signalBus().sendRangeSignal(from_time, to_time);
}

ChartInterface::Series ChartInterface::current_series()
{
    const ChartSymbolManager &symbol = SYMBOL();
    return Series{symbol.code(), symbol.market(), symbol.prion()};
}

void ChartInterface::set_retry_policy(int first_delay_ms, int max_retries, int max_delay_ms)
{
    m_first_retry_delay_ms = std::max(0, first_delay_ms);
    m_max_retries = std::max(0, max_retries);
    m_max_retry_delay_ms = std::max(0, max_delay_ms);
}

void ChartInterface::end_real_msg()
{
    send_command(feed::Command::TickUnfollow);
    m_cache_message_data.reset();
}

void ChartInterface::send_new_data()
{
    // A new series: the old one's older-history window, pending answers and retries are
    // forgotten, and the page is told the series' number.
    m_utc_to.reset();
    m_utc_from.reset();
    m_retry_timer.stop();
    m_retries = 0;
    m_quiet = false;
    m_more_failures = 0;
    m_more_pause.stop();
    m_held_more.reset();
    m_on_screen.reset();
    m_awaited_more.reset();
    ++m_series_id;
    m_series_history.insert(m_series_id, current_series());
    m_series_history.remove(m_series_id - kSeriesHistory);
    run_js(PageCall("beginHistory").arg(m_series_id).text());
    request_latest();
}

void ChartInterface::request_latest()
{
    const Series series = current_series();
    send_command(feed::Command::History, [&](JsonWriter &w) {
        w.key(QStringLiteral("symbol")).value(series.code);
        w.key(QStringLiteral("market")).value(series.market);
        w.key(QStringLiteral("period")).value(series.prion);
    });
    // A command the feed dropped (not running, or a field missing) gets no answer: nothing
    // is awaited, so a late answer to an earlier request is not taken for this one.
    if (WS().is_running() && !series.code.isEmpty() && !series.market.isEmpty() && !series.prion.isEmpty()) {
        m_awaited_new = series;
        m_request_open = true;
    } else {
        m_awaited_new.reset();
        m_request_open = false;
    }
}

void ChartInterface::set_new_data(const KlineAnswer &data)
{
    if (!m_awaited_new) {
        // Bars of the series just drawn answer a second request for it (an earlier one
        // answered late): nothing to say about them.
        if (!data.retry && m_on_screen && *m_on_screen == current_series())
            qCDebug(lcChart).noquote() << QStringLiteral("已绘制，丢弃同一品种的K线数据: %1 根").arg(data.bars.size());
        else
            qCWarning(lcChart).noquote() << QStringLiteral("丢弃未等待的K线数据: %1 根").arg(data.bars.size());
        return;
    }
    const Series asked = *m_awaited_new;
    if (!(asked == current_series())) {
        m_awaited_new.reset();
        m_request_open = false;
        qCWarning(lcChart).noquote() << QStringLiteral("丢弃其他品种的K线数据: ") + asked.code;
        return;
    }
    if (data.retry) {
        // The feed answers each request once, "retry" included; only the open one's counts.
        if (!std::exchange(m_request_open, false))
            return;
        retry_or_give_up(asked);
        return;
    }
    // Bars for the series waited for, also when they answer an earlier request of it that
    // ran past its limit: drawn, and whatever is still asked for them is let go.
    m_awaited_new.reset();
    m_request_open = false;
    m_retry_timer.stop();
    m_retries = 0;
    m_quiet = false;
    draw_history(asked, data.bars, true);
}

void ChartInterface::retry_or_give_up(const Series &series)
{
    // The chart asks for as long as it shows the series, at a growing pause. After the
    // last of the counted tries it stops showing that it waits (an empty chart, no
    // loading notice, the splash handed over) and goes on asking quietly.
    if (m_retries >= m_max_retries && !m_quiet) {
        qCCritical(lcChart).noquote() << QStringLiteral("set_new_data error: 重试 %1 次后仍无数据，继续在后台请求: ")
                                             .arg(m_retries)
                + series.code;
        draw_history(series, {}, false);
        m_quiet = true;
    }
    const qint64 delay = retry_delay(m_retries);
    ++m_retries;
    if (m_quiet)
        qCInfo(lcChart).noquote() << QStringLiteral("set_new_data error: retry %1 in %2 ms").arg(m_retries).arg(delay);
    else
        qCWarning(lcChart).noquote() << QStringLiteral("set_new_data error: retry %1 in %2 ms").arg(m_retries).arg(delay);
    m_retry_timer.start(int(delay));
}

qint64 ChartInterface::retry_delay(int tries) const
{
    return std::min<qint64>(qint64(m_first_retry_delay_ms) << std::clamp(tries, 0, 20), m_max_retry_delay_ms);
}

void ChartInterface::feed_connected()
{
    // A chart still waiting quietly for its history asks at once on a new connection
    // instead of at the end of its pause.
    if (!m_quiet || !m_awaited_new || m_request_open || !m_retry_timer.isActive())
        return;
    m_retry_timer.stop();
    request_latest();
}

void ChartInterface::draw_history(const Series &series, const KlineBars &bars, bool follow_ticks)
{
    m_on_screen = series;
    // An instrument missing from its market's code list has no digits: 2 decimals then.
    const int digits = std::clamp(SYMBOL().digits().value_or(2), 0, 10);
    run_js(PageCall("applyHistory").arg(m_series_id).arg(digits).arg(series.prion).bar_rows(bars).text());
    load_overlay();
    if (follow_ticks)
        send_real_data();
    m_sc->resize_chart();
    run_js(loading_script(false));
    if (m_close_splash_mark) {
        m_close_splash_mark = false;
        emit closeSplashSignal();
    }
}

void ChartInterface::send_real_data()
{
    const TickFollow wanted{SYMBOL().code(), SYMBOL().market(), SYMBOL().prion()};
    if (m_cache_message_data && *m_cache_message_data == wanted)
        return;
    send_command(feed::Command::TickFollow, [&](JsonWriter &w) {
        w.key(QStringLiteral("symbol")).value(wanted.symbol);
        w.key(QStringLiteral("market")).value(wanted.market);
        w.key(QStringLiteral("period")).value(wanted.period);
    });
    m_cache_message_data = wanted;
}

void ChartInterface::set_real_data(const TickQuote &data)
{
    // Only the followed instrument's ticks: after an instrument change a tick of the old one
    // may still be on its way, and none is merged while no subscription is in force.
    if (!m_cache_message_data)
        return;
    const QString symbol = feed::is_blank(data.symbol) ? QString() : feed::value_text(data.symbol).trimmed();
    if (symbol != m_cache_message_data->symbol)
        return;
    run_js(PageCall("updateTick").arg(data).text());
}

void ChartInterface::load_moredata(const QString &timestamp)
{
    // While a new series is on its way its empty chart asks for nothing, and the loading
    // notice belongs to that request.
    if (m_awaited_new || m_retry_timer.isActive())
        return;
    if (m_more_pause.isActive()) {
        m_held_more = timestamp; // asked for when the pause after a failed page ends
        return;
    }
    if (timestamp.isEmpty() || !m_on_screen) {
        run_js(loading_script(false));
        return;
    }
    const double utc_to = std::trunc(timestamp.toDouble()) / 1000.0;
    if (m_utc_to && *m_utc_to == utc_to) {
        run_js(loading_script(false));
        return;
    }
    m_utc_to = utc_to;
    m_utc_from = adjust_from_to(utc_to, m_on_screen->prion);
    if (m_utc_from && *m_utc_from > 0) {
        send_more_data();
        return;
    }
    run_js(PageCall("endMoreHistory").arg(m_series_id).text());
}

void ChartInterface::send_more_data()
{
    if (!m_on_screen || !m_utc_from || !m_utc_to)
        return;
    if (!WS().is_running()) {
        // Dropped by the feed, so no answer will come: the chart may ask again later.
        m_utc_to.reset();
        run_js(PageCall("cancelMoreHistory").arg(m_series_id).text());
        return;
    }
    const Series series = *m_on_screen;
    const qint64 utc_from = *m_utc_from;
    const double utc_to = *m_utc_to;
    send_command(feed::Command::MoreHistory, [&](JsonWriter &w) {
        w.key(QStringLiteral("symbol")).value(series.code);
        w.key(QStringLiteral("market")).value(series.market);
        w.key(QStringLiteral("period")).value(series.prion);
        w.key(QStringLiteral("utc_from")).value(utc_from);
        w.key(QStringLiteral("utc_to")).value(utc_to);
    });
    m_awaited_more = series;
}

void ChartInterface::set_more_data(const KlineAnswer &data)
{
    if (!m_awaited_more) {
        qCWarning(lcChart).noquote() << QStringLiteral("丢弃未等待的更早K线: %1 根").arg(data.bars.size());
        return;
    }
    const Series asked = *std::exchange(m_awaited_more, std::nullopt);
    if (!m_on_screen || !(asked == *m_on_screen) || !(asked == current_series())) {
        qCWarning(lcChart).noquote() << QStringLiteral("丢弃其他品种的更早K线: ") + asked.code;
        return;
    }
    if (data.retry) {
        // Not the start of history: the window is forgotten, as a cancelled one is, and the
        // next scroll to the left edge asks again once the pause is over.
        const qint64 pause = retry_delay(m_more_failures);
        ++m_more_failures;
        qCWarning(lcChart).noquote() << QStringLiteral("更早K线获取失败，%1 ms 后可再次加载").arg(pause);
        m_utc_to.reset();
        m_more_pause.start(int(pause));
        run_js(PageCall("cancelMoreHistory").arg(m_series_id).text());
        return;
    }
    m_more_failures = 0;
    run_js(PageCall("applyMoreHistory").arg(m_series_id).bar_rows(data.bars).text());
}

ChartInterface::Series ChartInterface::series_of(qint64 series) const
{
    const auto it = m_series_history.constFind(series);
    if (it != m_series_history.cend())
        return *it;
    qCWarning(lcChart).noquote() << QStringLiteral("画线所在的K线序列已过期: %1").arg(series);
    return m_on_screen.value_or(current_series());
}

void ChartInterface::insert_overlay(const QJsonObject &overlay, qint64 series)
{
    const QString fault = record_fault(overlay);
    if (!fault.isEmpty()) {
        qCWarning(lcChart).noquote() << QStringLiteral("不保存画线: ") + fault;
        return;
    }
    const Series s = series_of(series);
    DB().insert_overlays(s.code, s.market, overlay);
}

void ChartInterface::update_overlay(const QJsonObject &overlay, qint64 series)
{
    const QString fault = record_fault(overlay);
    if (!fault.isEmpty()) {
        qCWarning(lcChart).noquote() << QStringLiteral("不保存画线: ") + fault;
        return;
    }
    const Series s = series_of(series);
    DB().update_overlays(s.code, s.market, overlay);
}

void ChartInterface::load_overlay()
{
    const QList<QJsonObject> records = stored_records(SYMBOL().code(), SYMBOL().market(), true);
    QList<DrawingOptions> drawings;
    drawings.reserve(records.size());
    for (const QJsonObject &record : records)
        drawings.append(drawing_of(record));
    m_oc->add_overlays(drawings);
}

void ChartInterface::show_overlay()
{
    // Records that cannot be put back are reported by load_overlay, once per batch.
    const QList<QJsonObject> records = stored_records(SYMBOL().code(), SYMBOL().market(), false);
    QList<std::pair<QString, bool>> visibility;
    visibility.reserve(records.size());
    const QString &prion = SYMBOL().prion();
    for (const QJsonObject &record : records)
        visibility.append({record.value(QStringLiteral("id")).toString(),
                           record.value(QStringLiteral("key")).toString() == prion});
    m_oc->show_overlays(visibility);
}

void ChartInterface::show_right_menu(QMenu *menu)
{
    if (m_right_menu)
        m_right_menu->deleteLater();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_right_menu = menu;
    menu->popup(QCursor::pos());
}

void ChartInterface::vorn_right_menu(const QString &obj_id, const QJsonObject &point)
{
    const double data_index = point.value(QStringLiteral("dataIndex")).toDouble();
    const double value = point.value(QStringLiteral("value")).toDouble();
    auto *menu = new fluent::RoundMenu(QString(), this);
    auto *trader = new fluent::Action(QStringLiteral("画线回测"), menu);
    auto *remove = new fluent::Action(QStringLiteral("删除"), menu);
    menu->addAction(trader);
    menu->addAction(remove);
    connect(trader, &QAction::triggered, this, [this, data_index, value] { right_to_trader(data_index, value); });
    connect(remove, &QAction::triggered, this, [this, obj_id] { right_del_vorn(obj_id); });
    show_right_menu(menu);
}

void ChartInterface::overlay_right_menu(const QString &obj_id)
{
    auto *menu = new fluent::RoundMenu(QString(), this);
    auto *remove = new fluent::Action(QStringLiteral("删除"), menu);
    menu->addAction(remove);
    connect(remove, &QAction::triggered, this, [this, obj_id] { right_del_vorn(obj_id); });
    show_right_menu(menu);
}

void ChartInterface::web_to_right(const QString &ob_id)
{
    DB().del_overlays(SYMBOL().code(), SYMBOL().market(), ob_id);
}

void ChartInterface::right_to_trader(double, double)
{
}

void ChartInterface::right_del_vorn(const QString &obj_id)
{
    m_oc->del_overlay(obj_id);
    DB().del_overlays(SYMBOL().code(), SYMBOL().market(), obj_id);
}

void ChartInterface::callback_inong(const QString &ruxi_type, const QJsonArray &kline, qint64 series)
{
    const bool solar = ruxi_type == QLatin1String("iNong");
    if (!solar && ruxi_type != QLatin1String("shijian"))
        return;
    // Bars of a series no longer on screen: their marks would land on another chart.
    if (series != m_series_id || kline.isEmpty())
        return;
    const std::optional<TimeMarks> marks = time_mark_texts(solar ? TimeMarkKind::SolarTerms : TimeMarkKind::TimeWindows,
                                                           kline);
    if (!marks) {
        qCWarning(lcChart).noquote() << QStringLiteral("时间标记: K线时间无效");
        return;
    }
    if (solar)
        m_oc->update_lunar(marks->texts, marks->times, QStringLiteral("#935edb"), 20);
    else
        m_oc->update_lunar(marks->texts, marks->times, QStringLiteral("#fe7241"), 40);
}
