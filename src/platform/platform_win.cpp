#include "platform/platform.h"

#ifdef Q_OS_WIN

#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QSettings>

namespace platform {

void limit_heap_arenas(int)
{
    // The Windows heap has no per-thread arenas to limit.
}

void release_free_heap()
{
    // The process heap gives freed memory back by itself.
}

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

bool set_mica_effect(quintptr window_handle, bool dark)
{
    if (window_handle == 0 || windows_build_number() < 22000)
        return false;
    const HWND hwnd = reinterpret_cast<HWND>(window_handle);
    const BOOL use_dark = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(hwnd, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &use_dark, sizeof(use_dark));
    const int backdrop = 2; // DWMSBT_MAINWINDOW: Mica
    return SUCCEEDED(DwmSetWindowAttribute(hwnd, 38 /* DWMWA_SYSTEMBACKDROP_TYPE */, &backdrop, sizeof(backdrop)));
}

bool is_win7()
{
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    return os.type() == QOperatingSystemVersion::Windows && os.majorVersion() == 6 && os.minorVersion() == 1;
}

bool open_in_browser(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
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

bool is_admin()
{
    return IsUserAnAdmin() != FALSE;
}

bool run_as_admin(const QStringList &arguments)
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    const std::wstring parameters = arguments.join(QLatin1Char(' ')).toStdWString();
    // The elevated copy would otherwise start in the system folder; it must install into
    // the folder this copy was started in.
    const std::wstring directory = QDir::toNativeSeparators(QDir::currentPath()).toStdWString();
    // The result is not examined: a declined prompt ends this copy all the same.
    ShellExecuteW(nullptr, L"runas", buffer, parameters.c_str(), directory.c_str(), SW_SHOWNORMAL);
    return true;
}

} // namespace platform

#endif
