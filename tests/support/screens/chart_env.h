#pragma once

#include <memory>

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"

class ChartInterface;
class QWebEnginePage;

namespace testsupport {
class FeedPeer;
}

namespace testsupport {

// An instrument as a test opens it on the chart.
struct Instrument
{
    QString code;
    QString name;
    QString market;
};

// Runs a script in the page after everything handed to it before, and returns its result
// (an empty value, with a warning, when the page does not answer in time).
QVariant run_script(QWebEnginePage *page, const QString &script, int timeout_ms = 10000);

// The shared objects the chart card reaches (the settings, DB, SYMBOL, WS, signalBus), made
// for one user on a data folder and pointed at a feed, and installed as the process's ones
// for their lifetime. The settings are in memory only (bound to no file).
class ChartEnv final
{
public:
    ChartEnv(const QString &data_dir, const QString &feed_url, const QString &user = QStringLiteral("harness"));
    ~ChartEnv();
    ChartEnv(const ChartEnv &) = delete;
    ChartEnv &operator=(const ChartEnv &) = delete;

    // Adds a watchlist row; the first row is what the chart opens at page start.
    void add_watch(const QString &code, const QString &name, const QString &market);

    fluent::QConfig settings;
    DBMain db;
    ChartSymbolManager symbol{db};
    SignalBus bus;
    WSMain ws;

private:
    SharedScope m_shared; // last: taken down before the objects above
};

// A plain window holding the chart card, on the window background of the theme.
class ChartHarnessWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartHarnessWindow)
public:
    explicit ChartHarnessWindow(QWidget *parent = nullptr);
    ChartInterface *chart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartInterface *m_chart = nullptr;
};

// Start of the bar of a period that holds the time (local days, Monday weeks, calendar
// months; minute and hour bars on multiples of their length), and the start of the bar
// `count` bars before it.
qint64 bar_floor(qint64 ms, const QString &prion);
qint64 bars_before(qint64 start_ms, const QString &prion, int count);

// A made-up but steady price curve for an instrument: bar objects (t_local_ms, o, h, l,
// c, v) for the `count` bars of the period that end before `end_ms`, oldest first. The same
// instrument and bar always get the same prices, so older batches join newer ones.
QList<QJsonObject> demo_bars(const QString &symbol, const QString &prion, qint64 end_ms, int count);
double demo_price(const QString &symbol, qint64 ms);

// Serves a feed peer like the market-data server: "kline.sync" gets demo bars (300 latest,
// 200 per older window) and the followed instrument gets a tick every tick_ms.
class DemoFeed final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DemoFeed)
public:
    DemoFeed(testsupport::FeedPeer &peer, int tick_ms = 1000, QObject *parent = nullptr);

    // History answers leave this long after their request (a slow server).
    void set_history_delay(int ms) { m_history_delay_ms = ms; }

private:
    void answer(const QJsonObject &frame);
    void send_tick();

    testsupport::FeedPeer &m_peer;
    QTimer m_tick_timer;
    QString m_symbol;
    int m_history_delay_ms = 0;
};

} // namespace testsupport
