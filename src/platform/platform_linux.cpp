/*
 * Answers the platform interface on systems other than Windows, from Qt, the C library and /proc.
 * Requests that exist only on Windows do nothing here and report false or 0.
 */
#include "platform/platform.h"

#ifndef Q_OS_WIN

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace platform {

int windows_build_number()
{
    return 0;
}

void limit_heap_arenas(int arenas)
{
#ifdef __GLIBC__
    if (!qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        return;
    // mallopt limits this process, the variable the helpers started later. With MALLOC_ARENA_MAX=4
    // already set neither happens; a variable set to empty text counts as unset.
    mallopt(M_ARENA_MAX, arenas);
    qputenv("MALLOC_ARENA_MAX", QByteArray::number(arenas));
#else
    Q_UNUSED(arenas);
#endif
}

void release_free_heap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::optional<bool> system_dark_mode()
{
    // Qt 6.4 has no colour-scheme query; the desktop's palette carries the choice.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return std::nullopt;
    const QPalette palette = QGuiApplication::palette();
    // A window darker than its text means a dark theme: lightness 40 under text of 230 gives true.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool set_mica_effect(quintptr, bool)
{
    return false; // a Windows 11 effect
}

bool is_win7()
{
    return false;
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
    // The user id keeps users apart in the shared temporary folder: id 1000 gives a name ending in
    // vorn-1000.
    return QDir::tempPath() + QStringLiteral("/vorn-") + QString::number(::getuid());
}

QString executable_dir()
{
    // The link resolves to the real executable, and the section drops the last part:
    // /opt/app/client gives /opt/app.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString executable_name(const QString &stem)
{
    return stem;
}

bool is_admin()
{
    return geteuid() == 0;
}

bool run_as_admin(const QStringList &arguments)
{
    Q_UNUSED(arguments);
    return false;
}

} // namespace platform

#endif
