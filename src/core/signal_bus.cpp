/*
 * Looks the bus up in the shared scope by type and name.
 */
#include "core/signal_bus.h"
#include "settings/shared_scope.h"

SignalBus::SignalBus(QObject *parent)
    : QObject(parent)
{
}

SignalBus &signalBus()
{
    return shared::get<SignalBus>("signalBus");
}
