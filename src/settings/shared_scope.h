#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <QtGlobal>

#include "settings/qconfig.h"

// The program's shared objects (the settings, the store, the user record, the request
// service, the feed, the selection objects, the signal bus) are each reached through one
// accessor (cfg(), DB(), …). SharedScope is the only way to install one: the object is
// reachable from its installation to the end of the scope, and at the end the scope takes
// them down in reverse order: each object's teardown (stop a thread, close the store) runs,
// the accessor forgets it and, when the scope owns it, it is destroyed.
//
//   SharedScope shared;
//   Config &config = shared.install(std::make_unique<Config>());
//   DBMain &db = shared.install(std::make_unique<DBMain>(folder), [](DBMain &d) { d.stop_db(); });
//
// A configuration (anything derived from fluent::QConfig) is installed as the one QConfig:
// fluent::qconfig() and cfg() are then the same object. Installing a second object of a
// kind while one is installed is a programming error and ends the program.
namespace shared {

namespace detail {
template <typename T>
inline T *slot = nullptr;

// The accessor a type is installed under.
template <typename T>
using slot_type = std::conditional_t<std::is_base_of_v<fluent::QConfig, T>, fluent::QConfig, T>;
} // namespace detail

// The installed object of the kind; `name` is the accessor's, for the message when there
// is none (a programming error).
template <typename T>
T &get(const char *name)
{
    T *object = detail::slot<T>;
    if (object == nullptr)
        qFatal("%s: used while not installed", name);
    return *object;
}

template <typename T>
bool installed()
{
    return detail::slot<T> != nullptr;
}

} // namespace shared

class SharedScope final
{
public:
    SharedScope() = default;
    ~SharedScope() { clear(); }
    SharedScope(const SharedScope &) = delete;
    SharedScope &operator=(const SharedScope &) = delete;

    // Installs an object this scope owns.
    template <typename T>
    T &install(std::unique_ptr<T> object, std::type_identity_t<std::function<void(T &)>> teardown = {})
    {
        T &ref = *object;
        add<T>(ref, std::move(teardown), std::shared_ptr<T>(std::move(object)));
        return ref;
    }

    // Installs an object that lives elsewhere (on a test's stack); it must outlive the
    // scope or the scope's clear().
    template <typename T>
    T &install(T &object, std::type_identity_t<std::function<void(T &)>> teardown = {})
    {
        add(object, std::move(teardown), std::shared_ptr<T>());
        return object;
    }

    // Takes everything down now, newest first.
    void clear()
    {
        while (!m_entries.empty()) {
            std::function<void()> take_down = std::move(m_entries.back());
            m_entries.pop_back();
            take_down();
        }
    }

private:
    template <typename T>
    void add(T &object, std::function<void(T &)> teardown, std::shared_ptr<T> owned)
    {
        using Slot = shared::detail::slot_type<T>;
        Slot *&slot = shared::detail::slot<Slot>;
        if (slot != nullptr)
            qFatal("a shared object of this kind is installed already");
        slot = &object;
        m_entries.push_back([&object, teardown = std::move(teardown), owned = std::move(owned)]() mutable {
            if (teardown)
                teardown(object);
            shared::detail::slot<Slot> = nullptr;
            owned.reset();
        });
    }

    std::vector<std::function<void()>> m_entries;
};
