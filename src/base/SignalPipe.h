#pragma once
// The signals that end a run (SIGINT, SIGTERM, SIGHUP: a closed terminal or a dropped session,
// SIGQUIT) as bytes on a pipe: while a SignalPipe exists, the handler of each
// writes the signal's number to the pipe's write end and does nothing else, so that whoever
// reads the other end (an event loop, a watcher thread) decides what the signal means, outside
// the handler. Both ends are non-blocking and closed on exec. One at a time in a process; the
// destructor puts the default handlers back.
//
// SIGPIPE is not among them: whoever writes to a pipe or a socket ignores it and takes EPIPE as
// the write's failure.
//
// The Firebird client library puts its own handler on both signals at its first call (the
// attach): call reassert() after it.

namespace bresolan {

class SignalPipe
{
public:
    // Throws BresolanError "Cannot create the signal pipe" or "Signal handling is already
    // installed".
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe &) = delete;
    SignalPipe &operator=(const SignalPipe &) = delete;

    int readEnd() const { return m_readEnd; }
    // For a byte of one's own (a watcher's request to stop, say).
    int writeEnd() const { return m_writeEnd; }

    // Installs the handler again while a SignalPipe exists; does nothing otherwise.
    static void reassert();

    // The first signal the handler received since the SignalPipe was made, 0 while none: known
    // at once, before whoever reads the pipe has read it.
    static int firstSignal();

    // What the handler does, for a signal taken another way (BlockedSignals): records it as the
    // first signal when none came before and writes its number to the pipe. Does nothing while
    // no SignalPipe exists.
    static void deliver(int signal);

    // Makes the destructor ignore the signals instead of putting the default handlers back: for
    // a process whose outcome is settled, so that nothing after it (closing a connection,
    // leaving) turns it into a death by signal.
    void ignoreAfterwards() { m_ignoreAfterwards = true; }

private:
    bool m_ignoreAfterwards = false;
    int m_readEnd = -1;
    int m_writeEnd = -1;
};

} // namespace bresolan
