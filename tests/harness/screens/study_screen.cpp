// "study": the prediction composer beside the chart card, on the first instrument of a
// demo market (--arg market=stock|future|foreign). Draw a measurement, press "截图", then "提交".

#include <QTimer>

#include "../screen_registry.h"
#include "chart/chart_interface.h"
#include "store/db_main.h"
#include "teaching/study_widget.h"
#include "teaching_host.h"

namespace {

const harness::ScreenRegistration registration({
    QStringLiteral("study"),
    QStringLiteral("the prediction composer beside the chart"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        const QString market = world.args.value(QStringLiteral("market"), QStringLiteral("stock"));
        const auto [code, name] = world.first_instrument(market);
        DB().insert_select({{QVariant(), world.username, code, name, market, QVariant()}});
        auto window = std::make_unique<teachingtest::StudyHost>();
        window->study()->init_obj_text(); // as the info panel does when the chart opens
        window->resize(1280, 800);
        return window;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &window = static_cast<teachingtest::StudyHost &>(widget);
        QObject::connect(window.chart(), &ChartInterface::closeSplashSignal, &window,
                         [&window, ready] { QTimer::singleShot(1500, &window, ready); });
    },
});

} // namespace
