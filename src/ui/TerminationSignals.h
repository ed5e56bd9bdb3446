#pragma once
// SIGTERM and SIGINT end the window program the way closing the window does: the handler only
// writes the signal's number to a pipe (SignalPipe), and the event loop, reading it, calls
// `onSignal`.
//
// The Firebird client library puts its own handler on both signals at its first call; that
// handler drops every attachment of the process and leaves the process running, so that the
// window would stay up with a dead connection. reassert() puts this handler back in its place;
// call it after any call that may have been the client library's first.

#include "base/SignalPipe.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace bresolan {

class TerminationSignals : public QObject
{
public:
    // One at a time in a process.
    explicit TerminationSignals(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Installs the handler again when a TerminationSignals exists; does nothing otherwise.
    static void reassert();

private:
    void readSignal();

    SignalPipe m_pipe;
    std::function<void()> m_onSignal;
    QSocketNotifier *m_notifier; // child of this object
};

} // namespace bresolan
