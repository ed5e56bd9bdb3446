/*
 * Turns a termination signal into a call of onSignal on the event loop's thread. The signal
 * handler writes bytes into a pipe, a socket notifier watches the pipe's read end, and readSignal
 * drains it.
 */
#include "ui/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>

#include <unistd.h>

namespace bresolan {

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject *parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    m_notifier = new QSocketNotifier(m_pipe.readEnd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
}

TerminationSignals::~TerminationSignals()
{
    delete m_notifier; // before the pipe's ends close
}

void TerminationSignals::reassert()
{
    SignalPipe::reassert();
}

void TerminationSignals::readSignal()
{
    std::array<unsigned char, 16> bytes{};
    bool received = false;
    // Several queued signals read here give a single call of onSignal.
    while (::read(m_pipe.readEnd(), bytes.data(), bytes.size()) > 0)
        received = true;
    if (received && m_onSignal)
        m_onSignal();
}

} // namespace bresolan
