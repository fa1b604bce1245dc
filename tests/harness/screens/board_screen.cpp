// "board": the quote board in a host window that stands in for the main window: the
// navigation's four market buttons ("股票", "期货", "外盘", "指数") above the board, the
// property "username" and show_chart(). --arg market=stock|future|foreign|index picks the
// board first shown (default stock); --arg exchange=SHFE then clicks that exchange's
// button (on the futures board this shows the product bar).

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "../screen_registry.h"
#include "backend/request_launcher.h"
#include "board/table_bar.h"
#include "board/table_window.h"
#include "fluent/push_buttons.h"
#include "settings/theme.h"
#include "store/symbol_managers.h"

namespace {

class BoardHost final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString username MEMBER m_username)
public:
    explicit BoardHost(const QString &username)
        : m_username(username)
    {
        setWindowTitle(QStringLiteral("board"));
        auto *layout = new QVBoxLayout(this);
        auto *nav = new QHBoxLayout;
        const std::pair<const char *, const char *> items[] = {
            {"股票", "stock"}, {"期货", "future"}, {"外盘", "foreign"}, {"指数", "index"}};
        for (const auto &[label, market] : items) {
            auto *button = new fluent::TransparentPushButton(QString::fromUtf8(label), this);
            connect(button, &QPushButton::clicked, this,
                    [key = QString::fromLatin1(market)] { T_SYMBOL().set_table_symbol(key); });
            nav->addWidget(button);
        }
        nav->addStretch(1);
        layout->addLayout(nav);
        m_board = new TableWindow(this);
        layout->addWidget(m_board, 1);
    }

    TableWindow *board() const { return m_board; }

    // The main window shows the chart page here; the harness only ends the subscriptions.
    Q_INVOKABLE void show_chart()
    {
        SYMBOL().set_chart_symbol();
        m_board->end_table_msg();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
    }

private:
    QString m_username;
    TableWindow *m_board = nullptr;
};

const harness::ScreenRegistration registration({
    QStringLiteral("board"),
    QStringLiteral("the quote board with live quotes on the demo market"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        // The login fills the local code lists; the harness's login stage does not.
        QX().request(QStringLiteral("fetch_all_codes"));
        auto host = std::make_unique<BoardHost>(world.username);
        host->resize(1280, 800);
        const QString market = world.args.value(QStringLiteral("market"), QStringLiteral("stock"));
        const QString exchange = world.args.value(QStringLiteral("exchange"));
        // As the navigation does, once the window is up; then the exchange button.
        QTimer::singleShot(0, host.get(), [market, exchange, board = host->board()] {
            T_SYMBOL().set_table_symbol(market);
            if (!exchange.isEmpty())
                board->tableBar()->onchange_exchange(exchange);
        });
        return host;
    },
    [](QWidget &widget, std::function<void()> ready) {
        // Quotes arrive within a second of the first subscription (200 ms after the rebuild).
        QTimer::singleShot(2500, &widget, ready);
    },
});

} // namespace

#include "board_screen.moc"
