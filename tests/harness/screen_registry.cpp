/*
 * Keeps the screens that static registrations add before main runs, and looks one up by exact
 * name.
 */
#include "screen_registry.h"

namespace harness {

namespace {

std::vector<Screen> &registry()
{
    // Built on first use: registrations in other source files may run before this file's own
    // globals are constructed.
    static std::vector<Screen> list;
    return list;
}

} // namespace

ScreenRegistration::ScreenRegistration(Screen screen)
{
    registry().push_back(std::move(screen));
}

const std::vector<Screen> &screens()
{
    return registry();
}

const Screen *find_screen(const QString &name)
{
    for (const Screen &s : registry())
        if (s.name == name)
            return &s;
    return nullptr;
}

} // namespace harness
