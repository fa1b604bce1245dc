// "mainwindow": the main window after a login on the demo service (the code lists are
// downloaded first, as the login does). --arg page=Home|Select|Stock|Future|Foreign|Index|
// settingWindow shows that page once the splash has closed (default: the teaching page).

#include <QTimer>

#include "../screen_registry.h"
#include "backend/request_launcher.h"
#include "fluent/splash_screen.h"
#include "mainwindow/main_window.h"

namespace {

const harness::ScreenRegistration registration({
    QStringLiteral("mainwindow"),
    QStringLiteral("the main window after the demo login, on the teaching page or --arg page=KEY"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        QX().request(QStringLiteral("fetch_all_codes"));
        auto window = std::make_unique<MainWindow>(world.username);
        const QString page = world.args.value(QStringLiteral("page"));
        window->setProperty("harness_page", page);
        return window;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &window = static_cast<MainWindow &>(widget);
        auto *poll = new QTimer(&window);
        poll->setInterval(100);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, ready] {
            if (window.splashScreen->isVisible())
                return;
            poll->stop();
            const QString page = window.property("harness_page").toString();
            if (!page.isEmpty() && window.navigationInterface->widget(page) != nullptr)
                window.navigationInterface->widget(page)->click();
            QTimer::singleShot(2000, &window, ready);
        });
        poll->start();
    },
});

} // namespace
