// "case_lists": the case library ("案例库") and my cases ("我的") beside the chart card; a
// double-click opens a case on the chart and in its page.

#include <QTimer>

#include "../screen_registry.h"
#include "chart/chart_interface.h"
#include "store/db_main.h"
#include "teaching_host.h"

namespace {

const harness::ScreenRegistration registration({
    QStringLiteral("case_lists"),
    QStringLiteral("the case library and my cases beside the chart"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        const auto [code, name] = world.first_instrument(QStringLiteral("stock"));
        DB().insert_select({{QVariant(), world.username, code, name, QStringLiteral("stock"), QVariant()}});
        auto window = std::make_unique<teachingtest::ListsHost>();
        window->resize(1600, 900);
        return window;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &window = static_cast<teachingtest::ListsHost &>(widget);
        QObject::connect(window.chart(), &ChartInterface::closeSplashSignal, &window,
                         [&window, ready] { QTimer::singleShot(1500, &window, ready); });
    },
});

} // namespace
