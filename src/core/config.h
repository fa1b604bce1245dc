#pragma once

#include <optional>

#include <QString>

#include "settings/qconfig.h"

// The user's settings (`cfg`, bound to "config/system.json" under BASE_PATH) and the
// program's fixed constants.
class Config final : public fluent::QConfig
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Config)
public:
    explicit Config(QObject *parent = nullptr);

    const QString user_dir; // the default data folder

    fluent::ConfigItem downloadFolder;
    fluent::ConfigItem enableAcrylicBackground;
    fluent::ConfigItem micaEnabled;
    fluent::ConfigItem minimizeToTray;
    fluent::OptionsConfigItem dpiScale; // needs a restart
    fluent::RangeConfigItem blurRadius;
};

// The one configuration, created and installed by the start-up sequence; the same object
// as fluent::qconfig().
Config &cfg();

inline constexpr int YEAR = 2024;
inline const QString AUTHOR = QStringLiteral("岚枢律动科技有限公司");
inline const QString APP_NAME = QStringLiteral("岚枢律动行情系统");
inline const QString VERSION = QStringLiteral("2.1");
inline constexpr int KLINE_COUNT = 200;

// The folder "app" beside the executables; tests point it elsewhere with set_base_path.
QString BASE_PATH();
void set_base_path(const QString &path); // empty: back to the default
QString HELP_URL();
QString WEB_URL();  // "https://" + admin host + "/api/"
QString DATA_URL(); // "http://" + data host + ":9091/"
QString WS_URL();   // "ws://" + data host + ":9091/ws"
QString ICON_URL();
QString CONFIG_PATH();
// The CA certificate file the client trusts for its services (the demo CA in a build left
// on the demo hosts); empty: the system's CAs.
QString EXTRA_CA_PATH();

bool is_win11_build(int build_number);
bool isWin11();

// "Documents/vorn" under the home folder (not created here); when there is no usable
// home folder, a folder the user can write to. No value when neither can be had.
std::optional<QString> get_user_documents_dir();

// The theme entries read straight from the settings file, for windows built before or
// apart from the main window. A configured "Auto" gives the system's theme.
struct ThemeSetting
{
    std::optional<QString> mode;
    std::optional<QString> color;
};
ThemeSetting init_theme();
