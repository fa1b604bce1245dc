#pragma once

#include <QObject>
#include <QString>

// The one application-wide bus through which windows that do not own each other talk.
// It carries signals only; every emitter and receiver is on the GUI thread.
class SignalBus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalBus)
public:
    explicit SignalBus(QObject *parent = nullptr);

signals:
    // The Mica switch of the settings page changed.
    void micaEnableChanged(bool enabled);
    // A prediction case was submitted: case kind ("study" or "tech") and method name.
    void techDataSignal(const QString &kind, const QString &method);
    // Ask the chart to scroll: action word ("scroll") and a "%Y-%m-%d %H:%M" time.
    void overlaySignal(const QString &action, const QString &time);
    // Ask the chart for the range it shows; it answers with sendRangeSignal.
    void rangeSignal();
    // First and last visible bar times, in milliseconds, as text.
    void sendRangeSignal(const QString &first, const QString &last);
};

// The one bus, created after a successful login.
SignalBus &signalBus();
