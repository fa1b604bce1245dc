#include "platform/platform.h"

#ifdef Q_OS_WIN

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QSettings>

namespace platform {

int windows_build_number()
{
    return QOperatingSystemVersion::current().microVersion();
}

std::optional<bool> system_dark_mode()
{
    if (windows_build_number() < 14393)
        return std::nullopt;
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (!light.isValid())
        return std::nullopt;
    return light.toInt() == 0;
}

QString home_dir()
{
    return QDir::homePath();
}

QString fallback_data_root()
{
    return QDir::tempPath() + QStringLiteral("/vorn");
}

QString executable_dir()
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(buffer, int(n))).absolutePath();
}

QString executable_name(const QString &stem)
{
    return stem + QStringLiteral(".exe");
}

} // namespace platform

#endif
