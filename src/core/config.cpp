/*
 * Supplies the program's settings object, the paths and service addresses derived from build
 * settings and the platform, and the theme for windows that come up early. The settings and icon
 * paths hang off BASE_PATH, which is worked out again on each call, so set_base_path affects only
 * paths asked for afterwards. cfg needs a Config to have been installed first, while init_theme
 * reads the JSON file itself and needs no Config.
 */
#include "core/config.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/build_settings.h"
#include "platform/platform.h"

namespace {

QString g_base_path_override;

std::optional<QString> system_theme_name()
{
    // An unknown system mode stays without a value instead of being taken for light.
    const std::optional<bool> dark = platform::system_dark_mode();
    if (!dark)
        return std::nullopt;
    return *dark ? QStringLiteral("Dark") : QStringLiteral("Light");
}

} // namespace

// user_dir is declared before the items in the class, so it is initialised first and can serve as
// the default of downloadFolder; declaring it below them would hand over an unconstructed string.
Config::Config(QObject *parent)
    : fluent::QConfig(parent)
    , user_dir(get_user_documents_dir().value_or(platform::fallback_data_root()))
    , downloadFolder(QStringLiteral("Folders"), QStringLiteral("Download"), user_dir,
                     std::make_unique<fluent::FolderValidator>())
    , enableAcrylicBackground(QStringLiteral("MainWindow"), QStringLiteral("EnableAcrylicBackground"),
                              true, std::make_unique<fluent::BoolValidator>())
    , micaEnabled(QStringLiteral("MainWindow"), QStringLiteral("MicaEnabled"), isWin11(),
                  std::make_unique<fluent::BoolValidator>())
    , minimizeToTray(QStringLiteral("MainWindow"), QStringLiteral("MinimizeToTray"), true,
                     std::make_unique<fluent::BoolValidator>())
    , dpiScale(QStringLiteral("MainWindow"), QStringLiteral("DpiScale"), QStringLiteral("Auto"),
               {1, 1.25, 1.5, 1.75, 2, QStringLiteral("Auto")}, nullptr, true)
    , blurRadius(QStringLiteral("Material"), QStringLiteral("AcrylicBlurRadius"), 15, 0, 40)
{
    add_item(QStringLiteral("downloadFolder"), &downloadFolder);
    add_item(QStringLiteral("enableAcrylicBackground"), &enableAcrylicBackground);
    add_item(QStringLiteral("micaEnabled"), &micaEnabled);
    add_item(QStringLiteral("minimizeToTray"), &minimizeToTray);
    add_item(QStringLiteral("dpiScale"), &dpiScale);
    add_item(QStringLiteral("blurRadius"), &blurRadius);
}

Config &cfg()
{
    // qobject_cast gives null for an object of another class, and qFatal ends the process, so the
    // dereference below is never reached with null.
    auto *config = qobject_cast<Config *>(&fluent::qconfig());
    if (config == nullptr)
        qFatal("cfg: the installed configuration is not the program's");
    return *config;
}

QString BASE_PATH()
{
    if (!g_base_path_override.isEmpty())
        return g_base_path_override;
    return platform::executable_dir() + QStringLiteral("/app");
}

void set_base_path(const QString &path)
{
    g_base_path_override = path;
}

QString HELP_URL()
{
    return QStringLiteral("http://") + QStringLiteral(VORN_HELP_HOST);
}

QString WEB_URL()
{
    return QStringLiteral("https://") + QStringLiteral(VORN_ADMIN_HOST) + QStringLiteral("/api/");
}

QString DATA_URL()
{
    return QStringLiteral("http://") + QStringLiteral(VORN_DATA_HOST) + QStringLiteral(":9091/");
}

QString WS_URL()
{
    return QStringLiteral("ws://") + QStringLiteral(VORN_DATA_HOST) + QStringLiteral(":9091/ws");
}

QString ICON_URL()
{
    return BASE_PATH() + QStringLiteral("/assets/images/logo.png");
}

QString CONFIG_PATH()
{
    return BASE_PATH() + QStringLiteral("/config/system.json");
}

QString EXTRA_CA_PATH()
{
    return QStringLiteral(VORN_EXTRA_CA);
}

bool is_win11_build(int build_number)
{
    // 22000 is the first Windows 11 build: 19045 gives false, 22000 itself true.
    return build_number >= 22000;
}

bool isWin11()
{
    return is_win11_build(platform::windows_build_number());
}

std::optional<QString> get_user_documents_dir()
{
    const QString home = platform::home_dir();
    const QFileInfo info(home);
    // The home folder must exist, be a folder and be writable; otherwise the same subfolder is
    // built under the fallback root.
    if (!home.isEmpty() && info.isDir() && info.isWritable())
        return QDir::cleanPath(home + QStringLiteral("/Documents/vorn"));
    const QString fallback = platform::fallback_data_root();
    if (fallback.isEmpty()) {
        std::fprintf(stdout, "Error: %s\n", "no home folder and no writable fallback");
        return std::nullopt;
    }
    return QDir::cleanPath(fallback + QStringLiteral("/Documents/vorn"));
}

ThemeSetting init_theme()
{
    // Covers an unreadable file, broken JSON and a group of the wrong type: the reason goes to
    // standard output and the caller still gets a colour and, if known, the system's mode.
    const auto fail = [](const char *why) {
        std::fprintf(stdout, "No theme setting found: %s\n", why);
        return ThemeSetting{system_theme_name(), QStringLiteral("#fe7241")};
    };
    QFile file(CONFIG_PATH());
    if (!file.open(QIODevice::ReadOnly))
        return fail(qPrintable(file.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(error.error != QJsonParseError::NoError ? qPrintable(error.errorString())
                                                             : "not a JSON object");
    const QJsonObject root = doc.object();
    ThemeSetting setting;
    // A file without the group is no failure: both members stay without a value, so not even the
    // default colour is given.
    if (!root.contains(QStringLiteral("QFluentWidgets")))
        return setting;
    const QJsonValue group = root.value(QStringLiteral("QFluentWidgets"));
    if (!group.isObject())
        return fail("QFluentWidgets is not an object");
    const QJsonObject members = group.toObject();
    if (members.contains(QStringLiteral("ThemeMode")))
        setting.mode = members.value(QStringLiteral("ThemeMode")).toVariant().toString();
    if (members.contains(QStringLiteral("ThemeColor")))
        setting.color = members.value(QStringLiteral("ThemeColor")).toVariant().toString();
    // Has to follow the reading of ThemeMode. An empty optional is unequal to any text, so a
    // missing mode stays missing, while "Auto" becomes no value when the system's mode is unknown.
    if (setting.mode == QStringLiteral("Auto"))
        setting.mode = system_theme_name();
    return setting;
}
