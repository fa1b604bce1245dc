// "chart": the chart card in a plain window, on the first instrument of a demo market
// (--arg market=stock|future|foreign, --arg code=…, --arg name=…).

#include <QTimer>

#include "../screen_registry.h"
#include "chart/chart_interface.h"
#include "store/db_main.h"
#include "support/screens/chart_env.h"

namespace {

const harness::ScreenRegistration registration({
    QStringLiteral("chart"),
    QStringLiteral("the chart card on a demo instrument"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        const QString market = world.args.value(QStringLiteral("market"), QStringLiteral("stock"));
        const auto [first_code, first_name] = world.first_instrument(market);
        const QString code = world.args.value(QStringLiteral("code"), first_code);
        const QString name = world.args.value(QStringLiteral("name"), first_name);
        // The chart opens at the first watchlist row.
        DB().insert_select({{QVariant(), world.username, code, name, market, QVariant()}});
        auto window = std::make_unique<testsupport::ChartHarnessWindow>();
        window->resize(1200, 720);
        return window;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &window = static_cast<testsupport::ChartHarnessWindow &>(widget);
        QObject::connect(window.chart(), &ChartInterface::closeSplashSignal, &window, [&window, ready] {
            // Let the page paint the batch first.
            QTimer::singleShot(1500, &window, ready);
        });
    },
});

} // namespace
