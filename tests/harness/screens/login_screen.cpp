// "login": the login window before anyone has logged in, on the demo service
// (--arg theme=Dark builds it dark, as the settings file would; --arg busy=1 shows the
// busy page). Its button logs in for real; a success opens the main window.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "../screen_registry.h"
#include "core/config.h"
#include "fluent/line_edit.h"
#include "login/login_window.h"

namespace {

const harness::ScreenRegistration registration({
    QStringLiteral("login"),
    QStringLiteral("the login window, the demo account typed in"),
    harness::Stage::BeforeLogin,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        // The window reads its theme from the settings file as it is built: a file of its
        // own in a folder of the harness, so the build's settings stay as they are.
        const QString theme = world.args.value(QStringLiteral("theme"));
        static QTemporaryDir base;
        if (!theme.isEmpty() && base.isValid()) {
            set_base_path(base.path());
            QDir().mkpath(QFileInfo(CONFIG_PATH()).absolutePath());
            QFile file(CONFIG_PATH());
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(QStringLiteral("{\"QFluentWidgets\": {\"ThemeMode\": \"%1\"}}").arg(theme).toUtf8());
        }
        auto window = std::make_unique<LoginWindow>();
        set_base_path({});
        window->setWindowIcon(QIcon(ICON_URL()));
        window->lineEdit_10->setText(world.username);
        window->lineEdit_9->setText(world.password);
        if (world.args.value(QStringLiteral("busy")) == QLatin1String("1"))
            window->stackedWidget->setCurrentIndex(1);
        return window;
    },
    {},
});

} // namespace
