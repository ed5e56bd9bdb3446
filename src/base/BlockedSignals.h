#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT taken as data instead of by a handler. While a
// BlockedSignals exists, all four
// are blocked in the thread that made it and in every thread started from that thread
// afterwards, and each one sent to the process waits on descriptor() (a signalfd) until take()
// reads it. No handler runs for them then, also not the one the Firebird client library puts on
// both signals during its first attach: that one starts the library's own shutdown beside ours,
// and the process may then hang or crash on its way out.
//
// Make it before the process starts any other thread: a thread started earlier keeps both
// signals unblocked and runs whatever handler is installed when one comes.

#include "base/UniqueDescriptor.h"

#include <signal.h>

namespace bresolan {

class BlockedSignals
{
public:
    // Throws BresolanError "Cannot take the signals".
    BlockedSignals();
    // Closes the descriptor and gives the calling thread its earlier mask back: a signal still
    // waiting is then handled as the handler installed by then says. Destroy it in the thread
    // that made it.
    ~BlockedSignals();
    // Blocks the same signals in the calling thread and leaves them blocked: called first thing in
    // main, before any thread starts, every later thread inherits the block, so that no thread
    // takes one through a handler and the descriptor is the only way in. One still waiting when
    // the descriptor is made is read from it.
    static void blockFromNowOn();
    BlockedSignals(const BlockedSignals &) = delete;
    BlockedSignals &operator=(const BlockedSignals &) = delete;

    // Readable while a signal waits.
    int descriptor() const { return m_descriptor.get(); }
    // The next signal waiting, 0 when none.
    int take();

private:
    sigset_t m_previous{};
    UniqueDescriptor m_descriptor;
};

} // namespace bresolan
