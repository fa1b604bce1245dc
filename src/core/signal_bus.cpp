#include "core/signal_bus.h"

namespace {
SignalBus *g_bus = nullptr;
}

SignalBus::SignalBus(QObject *parent)
    : QObject(parent)
{
}

SignalBus &signalBus()
{
    Q_ASSERT_X(g_bus != nullptr, "signalBus", "the bus is created after a successful login");
    return *g_bus;
}

void set_signal_bus(SignalBus *bus)
{
    g_bus = bus;
}
