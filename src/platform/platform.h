#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the client needs from the operating system, behind one small interface.
// Each function has a Windows implementation and the Linux counterpart used here.
namespace platform {

// The Windows build number; 0 on every other system.
int windows_build_number();

// Whether the system asks for dark application windows; no value when the system
// does not say (on Linux the answer is derived from the application palette, so it
// needs the GUI application object).
std::optional<bool> system_dark_mode();

// Gives the top-level window with the native handle `window_handle` the Windows 11 Mica
// backdrop. True when it was applied; on every other system nothing happens and the
// answer is false.
bool set_mica_effect(quintptr window_handle, bool dark);

// Chooses Qt Multimedia's ffmpeg back end (QT_MEDIA_BACKEND) unless the environment
// names one already. Call before Qt Multimedia is first used, best before other threads
// start: it changes the process environment.
void use_ffmpeg_media_backend();

// The client's heap arenas: two keep the many threads of the window and the web engine from
// waiting on one another, without each keeping memory of its own.
inline constexpr int kHeapArenas = 2;

// Caps the number of heap arenas of this process, and of the helper processes it starts
// later (the web engine's zygotes and renderer take the limit from the environment), at
// `arenas`. By default the C library gives busy threads their own arenas, and memory freed
// in one of them is kept there for that arena's next use: a long-running client with many
// short-lived and pooled threads ends up holding much freed memory. A limit already named
// in the environment is left as it is. Call before other threads start: it changes the
// process environment. Nothing happens where the C library has no such arenas.
void limit_heap_arenas(int arenas = kHeapArenas);

// Hands the free memory that the heap keeps back to the system, on the allocator that
// supports it (glibc's malloc_trim); elsewhere nothing happens.
void release_free_heap();

// Windows 7, where a frameless main window is placed by hand when maximised; false on
// every other system.
bool is_win7();

// Opens an address in the user's default browser; false when nothing could open it.
bool open_in_browser(const QUrl &url);

// The current user's home (profile) folder; empty when there is none.
QString home_dir();

// A folder the current user can always write to, used when the home folder is
// missing or read-only.
QString fallback_data_root();

// The folder that holds the running executable (known before any QCoreApplication).
QString executable_dir();

// Protected storage for the current operating-system user on this computer: the form
// that protect_secret gives can be turned back only by the same user on the same
// computer. On Linux it is libsodium's secretbox under a random key kept in a file only
// that user can read (~/.config/vorn/secret.key, 0600), mixed with the machine's id.
// The protected form is printable text that starts with protected_prefix().
QByteArray protected_prefix();
// Empty when the secret cannot be protected (no key can be made).
QByteArray protect_secret(const QByteArray &plain);
// No value when the text is not in protected form or was protected under another key
// or on another computer.
std::optional<QByteArray> unprotect_secret(const QByteArray &stored);
bool is_protected(const QByteArray &stored);

// Executable name with the platform's suffix (".exe" only on Windows).
QString executable_name(const QString &stem);

// The program `stem` (suffix added by executable_name) in the running program's own
// folder, else in the working directory; PATH is never searched. Empty when neither has it.
QString find_program_by_bare_name(const QString &stem);
// Starts that program detached, without arguments, in the current working directory
// with the inherited environment. False, with the reason in *error, when it cannot.
bool start_program_by_bare_name(const QString &stem, QString *error = nullptr);

// The executable names of the running processes (the process list).
QStringList running_program_names();
// Whether a process of the program `stem` runs: a case-sensitive search for its
// executable name in the process list.
bool is_program_running(const QString &stem);
// Whether the program file at `path` runs. Linux: a process whose executable is that very
// file (a program of the same name elsewhere, another installation's or another user's,
// does not count). Windows: its file name in the process list `tasklist` prints. Nothing
// when it cannot be told (tasklist cannot run, fails or takes longer than 10 s), with the
// reason in *error.
std::optional<bool> is_program_file_running(const QString &path, QString *error = nullptr);

// Whether the process runs with administrator rights (Windows: IsUserAnAdmin; elsewhere:
// the effective user is root). False when it cannot be told.
bool is_admin();
// Asks the system to start this executable again with administrator rights, passing
// `arguments` on (joined with single blanks, unquoted) and keeping the working directory;
// the caller then ends with status 0. False when the request cannot be made at all, which
// is always the case on Linux: there is no prompt that reaches the user's display, and a
// root process must not write into the user's folders.
bool run_as_admin(const QStringList &arguments);

} // namespace platform
