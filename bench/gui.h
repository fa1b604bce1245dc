#pragma once

// Start of a benchmark that shows widgets: call before the QApplication is made.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QtGlobal>

namespace bench {

struct GuiOptions
{
    const char *screen = "1280x800x24"; // the virtual X server's screen
    bool web_engine = false;            // the program loads web pages
};

// Real X windows: without a display the program is run again under a virtual X server and
// its exit status is returned (0 with a note on stderr when there is no xvfb-run). With a
// display it returns nothing and the program carries on with the xcb platform.
inline std::optional<int> start_on_x(const char *name, int argc, char **argv, GuiOptions options = {})
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("VORN_BENCH_XVFB")) {
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s")};
        std::string screen = std::string("-screen 0 ") + options.screen;
        args.push_back(screen.data());
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        qputenv("VORN_BENCH_XVFB", "1");
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "%s: no display and no xvfb-run: skipped\n", name);
        return 0;
    }
    // WebEngine refuses to run as root with its sandbox on.
    if (options.web_engine && geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    return std::nullopt;
}

// Widgets without a screen: the offscreen platform when there is no display and no
// platform was chosen.
inline void offscreen_without_display()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
