#pragma once

// The watchlist panel under test: a store and a user on a temporary data folder, the
// request service pointed at a loopback data-server peer, and the selection objects,
// all installed as the process's shared ones while the fixture lives. Also helpers that
// click a table's check cell and answer the notices a page shows.

#include <memory>

#include <SQLiteCpp/Database.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "backend/request_launcher.h"
#include "core/resources.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/data_peer.h"
#include "support/log_capture.h"
#include "support/screens/clicks.h"
#include "support/screens/screen_fixture.h"
#include "support/test_env.h"

namespace panelstest {

using namespace std::chrono_literals;

struct Panels
{
    testsupport::TestEnv env;
    testsupport::LogCapture log{QtCriticalMsg, true};
    testsupport::DataPeer data;
    fluent::QConfig config; // in memory: the theme the widgets follow
    UserInfo user;
    DBMain store{env.data_dir()};
    RequestLauncher qx{settings(), {user, store}, env.data_dir()};
    ChartSymbolManager symbol{store};
    std::unique_ptr<SelectSymbolManager> selects;
    SharedScope shared; // last: taken down before the objects above

    explicit Panels(const QString &username = QStringLiteral("trader"), fluent::Theme theme = fluent::Theme::Light)
    {
        register_resources();
        shared.install(config);
        fluent::setTheme(theme);
        user.set_username(username);
        store.init_db(username);
        shared.install(store, [](DBMain &d) { d.stop_db(); });
        shared.install(user);
        shared.install(qx);
        shared.install(symbol);
        log.clear();
    }
    Panels(const Panels &) = delete;
    Panels &operator=(const Panels &) = delete;

    BackendSettings settings() const
    {
        BackendSettings s;
        s.data_url = data.base_url();
        s.web_url = data.base_url() + QStringLiteral("api/");
        s.data_timeout = 3000ms;
        s.data_retries = 2;
        s.retry_pause = 20ms;
        return s;
    }

    // S_SYMBOL, read from the store as it is now; made after the rows a test starts with.
    SelectSymbolManager &make_selects()
    {
        selects = std::make_unique<SelectSymbolManager>(store);
        shared.install(*selects);
        return *selects;
    }

    void add_row(const QString &code, const QString &name, const QString &market,
                 const std::optional<QString> &exchange = std::nullopt)
    {
        (void)testsupport::add_watchlist_row(store, user.username(), code, name, market, exchange);
    }

    // The stored watchlist as "code/name/market/exchange" texts, in id order.
    QStringList stored_rows() { return testsupport::watchlist_rows(store); }

    // A code list for a market: (code, digits) pairs.
    void set_codes(const QString &market, const QList<std::pair<QString, QVariant>> &codes)
    {
        DataFrame frame({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度"), QStringLiteral("交易所")});
        for (const auto &[code, digits] : codes)
            frame.append_row({code, code, digits, QStringLiteral("X")});
        QVERIFY(store.df_to_sql(frame, market + QStringLiteral("_codes")));
    }

    // Runs raw SQL on the store file through a second connection (what the store's own
    // operations refuse to do: an empty code table, a table taken away).
    void exec_sql(const QString &sql)
    {
        SQLite::Database db((env.data_dir() + QStringLiteral("/config/data.db")).toStdString(),
                            SQLite::OPEN_READWRITE);
        db.exec(sql.toStdString());
    }
};

using testsupport::check_point;
using testsupport::click_check;
using testsupport::double_click;

// Reading a picture of a window that shows a table: where a cell of the view lies in it,
// how many of the cell's pixels have a colour (the tick's accent), and how many stand out
// from the cell's background (text and marks).
inline QRect cell_in_picture(const QWidget *window, const QAbstractItemView *view, int row, int column)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    return {view->viewport()->mapTo(window, cell.topLeft()), cell.size()};
}

inline int pixels_of(const QImage &picture, const QRect &cell, const QColor &colour)
{
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                         + std::abs(c.blue() - colour.blue()) < 30 ? 1 : 0;
        }
    return n;
}

inline int ink_in(const QImage &picture, const QRect &cell)
{
    const QColor ground = picture.pixelColor(cell.topLeft() + QPoint(1, 1));
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            n += std::abs(qGray(picture.pixel(x, y)) - qGray(ground.rgb())) > 60 ? 1 : 0;
    return n;
}

// Answers every notice that opens while it lives with its confirm button, keeping the
// title and text of each.
class NoticeAnswerer final
{
public:
    NoticeAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<fluent::MessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            m_notices << box->titleLabel->text() + QLatin1Char('|') + box->contentLabel->text();
            m_cancel_visible = m_cancel_visible || box->cancelButton->isVisible();
            box->yesButton->click();
        });
        m_timer.start(20);
    }
    QStringList notices() const { return m_notices; }
    bool cancel_visible() const { return m_cancel_visible; }

private:
    QTimer m_timer;
    QStringList m_notices;
    bool m_cancel_visible = false;
};

} // namespace panelstest
