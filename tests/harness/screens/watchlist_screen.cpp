// "watchlist": the chart view's left half, the watchlist panel beside the chart card, for a
// new user (an empty watchlist, seeded with GOLD_). The code lists are downloaded first, as
// the login does, so a double-click finds the instrument's digits.
//
// --arg walk=DIR does what a new user would once the chart has drawn: search "XAU" (or
// --arg search=TEXT), tick the first result, go back, double-click the new row onto the
// chart; a picture of each step goes into DIR (1_watchlist.png … 5_opened.png).

#include <QAbstractItemView>
#include <QDir>
#include <QTest>
#include <QTimer>

#include "../screen_registry.h"
#include "chart_view_parts.h"
#include "chart/chart_interface.h"
#include "fluent/line_edit.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "fluent/tool_button.h"
#include "panels/page_search.h"
#include "panels/page_select.h"
#include "panels/select_interface.h"
#include "support/screens/clicks.h"

namespace {

// The chart view's arrangement: panel, then chart; only the chart stretches.
class WatchlistWindow final : public harness::ChartViewParts
{
public:
    WatchlistWindow()
        : ChartViewParts(QStringLiteral("watchlist"))
    {
        select = new SelectInterface(this);
        select->setMinimumWidth(300);
        chart = new ChartInterface(this);
        splitter()->addWidget(select);
        splitter()->addWidget(chart);
        splitter()->setSizes({420, 1});
        splitter()->setStretchFactor(1, 1);
    }

    SelectInterface *select = nullptr;
    ChartInterface *chart = nullptr;
};

void walk(WatchlistWindow &window, const QString &dir, const QString &text)
{
    QDir().mkpath(dir);
    const auto save = [&window, &dir](const char *name) {
        QTest::qWait(800);
        harness::save_picture(window, dir, name, "watchlist");
    };
    save("1_watchlist");
    PageSelect *select = window.select->page_select();
    QTest::mouseClick(select->search_button(), Qt::LeftButton);
    PageSearch *search = window.select->page_search();
    search->headerLabel()->setText(text);
    QTest::mouseClick(search->headerLabel()->searchButton(), Qt::LeftButton);
    save("2_search");
    testsupport::click_check(search->tableView(), 0);
    save("3_ticked");
    QTest::mouseClick(search->pushButton(), Qt::LeftButton);
    save("4_back");
    testsupport::double_click(select->tableView(), select->tableView()->model()->rowCount() - 1, 1);
    QTest::qWait(2500);
    save("5_opened");
}

const harness::ScreenRegistration registration({
    QStringLiteral("watchlist"),
    QStringLiteral("the watchlist panel beside the chart, for a new user"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        harness::fetch_codes("watchlist");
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
