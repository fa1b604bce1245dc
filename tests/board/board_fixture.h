#pragma once

// A quote board on a real SQLite store in a temporary folder and a real feed client on a
// loopback feed peer, inside a host window that offers what the main window offers the
// board (the property "username", the invokable show_chart).

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "board/table_window.h"
#include "feed/ws_main.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "support/feed_peer.h"

namespace boardtest {

// The main window as the board sees it.
class HostWindow final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString username MEMBER username)
public:
    QString username = QStringLiteral("trader");
    TableWindow *board = nullptr;
    int show_chart_calls = 0;

    Q_INVOKABLE void show_chart()
    {
        ++show_chart_calls;
        SYMBOL().set_chart_symbol();
        if (board != nullptr)
            board->end_table_msg();
    }
};

inline QVariantList code_row(const QString &code, const QString &name, const QString &exchange,
                             const QString &product = {}, int main = 0, int period = 1, int night = 0)
{
    return {code, name, exchange, product, qlonglong(main), qlonglong(period), qlonglong(night), qlonglong(2)};
}

inline QStringList code_columns()
{
    return {"代码", "品种", "交易所", "产品ID", "主力", "期数", "夜盘", "精度"};
}

// The shared objects the board reaches, installed for the fixture's lifetime.
class BoardEnv final
{
public:
    explicit BoardEnv(bool with_feed = true)
        : db(dir.path())
        , symbol(db)
        , selects(db)
        , ws(peer.url().toString())
    {
        db.init_db(QStringLiteral("trader"));
        m_shared.install(settings);
        m_shared.install(db, [](DBMain &d) { d.stop_db(); });
        m_shared.install(symbol);
        m_shared.install(table_symbol);
        m_shared.install(selects);
        m_shared.install(ws, [](WSMain &w) {
            w.stop();
            w.wait(2000);
        });
        if (with_feed) {
            ws.set_reconnect_interval(200);
            ws.init_ws(QStringLiteral("trader"));
            peer.wait_for_connection(5000);
        }
    }

    ~BoardEnv()
    {
        host.reset(); // the board goes before the objects it reaches
        m_shared.clear();
    }

    BoardEnv(const BoardEnv &) = delete;
    BoardEnv &operator=(const BoardEnv &) = delete;

    void add_codes(const QString &market, const QList<QVariantList> &rows)
    {
        QVERIFY(db.df_to_sql(DataFrame(code_columns(), rows), market + QStringLiteral("_codes")));
    }

    void add_watch(const QString &code, const QString &name, const QString &market, const QVariant &exchange)
    {
        QVERIFY(db.insert_select({{QVariant(), QStringLiteral("trader"), code, name, market, exchange}}));
    }

    // The board in a host window of the given size, shown.
    TableWindow *show_board(int width = 1280, int height = 800)
    {
        host = std::make_unique<HostWindow>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host->board = new TableWindow(host.get());
        layout->addWidget(host->board);
        host->resize(width, height);
        host->show();
        if (!QTest::qWaitForWindowExposed(host.get()))
            qWarning("host window not exposed");
        return host->board;
    }

    // The "symbols_list.*" actions the peer has received, as (action, market, symbols).
    QList<QJsonObject> board_actions() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &a : peer.actions())
            if (a.value(QLatin1String("action")).toString().startsWith(QLatin1String("symbols_list.")))
                out.append(a);
        return out;
    }

    static QStringList symbols_of(const QJsonObject &action)
    {
        QStringList out;
        for (const QJsonValue &v : action.value(QLatin1String("params")).toObject().value(QLatin1String("symbols")).toArray())
            out.append(v.toString());
        return out;
    }

    void send_quotes(const QJsonArray &rows, const QString &market = QStringLiteral("stock"))
    {
        peer.send_update(QStringLiteral("symbols_list:") + market, rows);
    }

    QTemporaryDir dir;
    fluent::QConfig settings;
    testsupport::FeedPeer peer;
    DBMain db;
    ChartSymbolManager symbol;
    TableSymbolManager table_symbol;
    SelectSymbolManager selects;
    WSMain ws;
    std::unique_ptr<HostWindow> host;

private:
    SharedScope m_shared;
};

} // namespace boardtest
