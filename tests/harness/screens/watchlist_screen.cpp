// "watchlist": the chart view's left half, the watchlist panel beside the chart card, for a
// new user (an empty watchlist, seeded with GOLD_). The code lists are downloaded first, as
// the login does, so a double-click finds the instrument's digits.
//
// --arg walk=DIR does what a new user would once the chart has drawn: search "XAU" (or
// --arg search=TEXT), tick the first result, go back, double-click the new row onto the
// chart; a picture of each step goes into DIR (1_watchlist.png … 5_opened.png).

#include <QAbstractItemView>
#include <QDir>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "../screen_registry.h"
#include "backend/request_launcher.h"
#include "chart/chart_interface.h"
#include "fluent/line_edit.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "fluent/tool_button.h"
#include "panels/page_search.h"
#include "panels/page_select.h"
#include "panels/select_interface.h"
#include "settings/theme.h"

namespace {

// The chart view's arrangement: panel, then chart; only the chart stretches.
class WatchlistWindow final : public QWidget
{
public:
    WatchlistWindow()
    {
        setWindowTitle(QStringLiteral("watchlist"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        auto *splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setHandleWidth(0);
        select = new SelectInterface(this);
        select->setMinimumWidth(300);
        chart = new ChartInterface(this);
        splitter->addWidget(select);
        splitter->addWidget(chart);
        splitter->setSizes({420, 1});
        splitter->setStretchFactor(1, 1);
        layout->addWidget(splitter);
    }

    SelectInterface *select = nullptr;
    ChartInterface *chart = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
    }
};

void click_check(QAbstractItemView *view, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(view->model()->index(row, 0));
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

void double_click(QAbstractItemView *view, int row, int column)
{
    const QPoint at = view->visualRect(view->model()->index(row, column)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void walk(WatchlistWindow &window, const QString &dir, const QString &text)
{
    QDir().mkpath(dir);
    const auto save = [&window, &dir](const char *name) {
        QTest::qWait(800);
        const QString file = QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!window.grab().save(file))
            std::fprintf(stderr, "watchlist: cannot save %s\n", qPrintable(file));
    };
    save("1_watchlist");
    PageSelect *select = window.select->page_select();
    QTest::mouseClick(select->search_button(), Qt::LeftButton);
    PageSearch *search = window.select->page_search();
    search->headerLabel()->setText(text);
    QTest::mouseClick(search->headerLabel()->searchButton(), Qt::LeftButton);
    save("2_search");
    click_check(search->tableView(), 0);
    save("3_ticked");
    QTest::mouseClick(search->pushButton(), Qt::LeftButton);
    save("4_back");
    double_click(select->tableView(), select->tableView()->model()->rowCount() - 1, 1);
    QTest::qWait(2500);
    save("5_opened");
}

const harness::ScreenRegistration registration({
    QStringLiteral("watchlist"),
    QStringLiteral("the watchlist panel beside the chart, for a new user"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        const QString codes = QX().request(QStringLiteral("fetch_all_codes")).toString();
        if (codes != QLatin1String("操作成功"))
            std::fprintf(stderr, "watchlist: code lists: %s\n", qPrintable(codes));
        auto window = std::make_unique<WatchlistWindow>();
        window->resize(1280, 760);
        if (world.args.contains(QStringLiteral("walk"))) {
            window->setProperty("walk", world.args.value(QStringLiteral("walk")));
            window->setProperty("search", world.args.value(QStringLiteral("search"), QStringLiteral("XAU")));
        }
        return window;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &window = static_cast<WatchlistWindow &>(widget);
        QObject::connect(window.chart, &ChartInterface::closeSplashSignal, &window, [&window, ready] {
            QTimer::singleShot(1500, &window, [&window, ready] {
                const QString dir = window.property("walk").toString();
                if (!dir.isEmpty())
                    walk(window, dir, window.property("search").toString());
                ready();
            });
        });
    },
});

} // namespace
