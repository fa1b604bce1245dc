#pragma once

#include <optional>

#include <QString>

// What the client needs from the operating system, behind one small interface.
// Each function has a Windows implementation and the Linux counterpart used here.
namespace platform {

// The Windows build number; 0 on every other system.
int windows_build_number();

// Whether the system asks for dark application windows; no value when the system
// does not say (on Linux the answer is derived from the application palette, so it
// needs the GUI application object).
std::optional<bool> system_dark_mode();

// The current user's home (profile) folder; empty when there is none.
QString home_dir();

// A folder the current user can always write to, used when the home folder is
// missing or read-only.
QString fallback_data_root();

// The folder that holds the running executable (known before any QCoreApplication).
QString executable_dir();

// Executable name with the platform's suffix (".exe" only on Windows).
QString executable_name(const QString &stem);

} // namespace platform
