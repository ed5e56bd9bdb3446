#pragma once
// Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGQUIT for bresolan-report (SIGPIPE is ignored: a closed
// pipe is a failed write, EPIPE). All four are blocked in the command's threads; a
// watcher thread takes them as data (BlockedSignals) and passes each on as the handler would
// (SignalPipe::deliver: recorded as the first signal, its number written to a pipe; the handler
// itself stays for a thread that has them unblocked). Reading the pipe, the watcher
//   - at the first signal asks the cancel function (the connection's cancelOperation) to stop
//     the running statement, again every 100 ms until it takes; the command's loops that fetch
//     or write look at interrupted() and stop too, so that the command's own thread comes back,
//     removes its temporary files and folders and leaves with exitCode();
//   - at a second signal, or when the command has not left 1.5 s after the first (an attach in
//     progress, or a server that stopped answering, cannot be cancelled), removes every
//     temporary path the process listed (TemporaryPaths) and leaves at once with exitCode().
// The "interrupted" (or "terminated") line is printed once, however many signals came.
//
// The outcome is decided at one point: the rename that puts the outputs in place, done through
// TemporaryPaths::putInPlace with decideUnlessInterrupted() as its question. Before it, a signal
// means no output and 128 + the signal (130, 143, 129, 131); once it answered, the outputs are in
// place; while standard output is being written a signal puts them back (undoable()); after that
// the run is a success: later signals are ignored (also while the connection closes, after the handlers go);
// one that came before the run was reported ends the process with 0 once it is, after removing
// every path still listed (TemporaryPaths), as every other way out does.
//
// Make it before the process starts any thread, in the thread that runs the command. The
// Firebird client library puts its own handler on both signals at its first call (the attach):
// blocked, they never reach it; reassert() puts the pipe's handler back all the same.

#include "base/BlockedSignals.h"
#include "base/SignalPipe.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace bresolan {

class DatabaseConnection;

class ReportInterrupts
{
public:
    // Blocks both signals and installs the handlers; one at a time in a process.
    ReportInterrupts();
    // Stops the watcher, puts the default handlers back (or ignores both signals once the
    // outcome is decided) and unblocks them.
    ~ReportInterrupts();
    ReportInterrupts(const ReportInterrupts &) = delete;
    ReportInterrupts &operator=(const ReportInterrupts &) = delete;

    // What the first signal calls; returns whether the server took the cancel. Empty: nothing.
    void setCancel(std::function<bool()> cancel);

    void reassert();

    // setCancel(the connection's cancelOperation) for its lifetime; declared after the
    // connection, so that the watcher never calls into a connection that is gone.
    class Cancelling
    {
    public:
        Cancelling(ReportInterrupts &interrupts, DatabaseConnection &connection);
        ~Cancelling() { m_interrupts.setCancel({}); }
        Cancelling(const Cancelling &) = delete;
        Cancelling &operator=(const Cancelling &) = delete;

    private:
        ReportInterrupts &m_interrupts;
    };

    // For TemporaryPaths::putInPlace, under its lock: true after a signal (put nothing in
    // place); else marks the run as decided and answers false.
    bool decideUnlessInterrupted();
    bool decided() const { return m_decided.load(); }
    // After a decided run's outcome was printed and flushed: a signal from now on ends the
    // process at once with 0 (closing a connection to a server that stopped answering would
    // otherwise keep it waiting).
    void reported() { m_reported.store(true); }

    // After the decision, while the run may still undo it (standard output or a stream is being
    // written): `undo` puts every output back as it was. A signal now runs it on the watcher's
    // thread, under TemporaryPaths' lock, and ends the process with the signal's status at once,
    // also while a write to a full pipe blocks the command's thread. undoable({}) ends that time;
    // a signal that came within it and was not acted on yet is acted on there, on the calling
    // thread, and the process does not come back.
    void undoable(std::function<void()> undo);
    // Within the time to undo: writes `bytes` (text in the stream's encoding) to `out` and, in
    // the same step as its last byte, ends that time without undoing, so that what the text
    // reports holds even when a signal comes right after it is out (the signal then changes
    // nothing); a signal before that puts the outputs back there, with no more of the text
    // written, and the process ends. Each write is made under the lock a signal's undo takes,
    // at most a pipe's atomic size, when the stream can take it without blocking; while it
    // cannot (a full pipe) a signal still puts the outputs back, and what was written by then
    // stays written. False when the write failed (errno says why); the time to undo is still
    // open then.
    bool writeThenKeep(std::FILE *out, const QByteArray &bytes);

    // The first signal received, 0 while none: the watcher's, else one passed on to the pipe
    // that the watcher has not read yet (unless the outcome was decided before it).
    int signal() const
    {
        const int seen = m_signal.load();
        return seen != 0 || decided() ? seen : SignalPipe::firstSignal();
    }
    bool interrupted() const { return signal() != 0; }
    // 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
    int exitCode() const { return 128 + signal(); }
    // The line for standard error.
    QString message() const;
    static QString message(int signal);
    // Ends the cancelling (setCancel({})); after a signal writes message() to `err` and returns
    // exitCode(), so that the failure the cancel caused is not reported; nullopt without one.
    std::optional<int> settle(std::FILE *err);
    // For a failure: settle(); after a signal its exit code (the failure was the cancel's doing),
    // else writes `text` and a line end to `err` and returns `status`.
    int fail(std::FILE *err, const QString &text, int status);

private:
    void watch();
    bool callCancel();
    // A signal received since the decision (recorded, or still pending), 0 when none.
    int signalSinceDecision() const;
    // Removes the temporary paths and leaves, unless the outcome was decided already.
    void forceExit();
    // True for the one caller that is to print the interrupt's line: one line, however many
    // signals came and whichever thread ends the run.
    bool firstToSay();

    BlockedSignals m_blocked; // unblocked after the pipe put the default handlers back
    SignalPipe m_pipe; // before the watcher, which reads both
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_decided{false};
    std::atomic<bool> m_reported{false};
    std::atomic<bool> m_said{false};
    std::mutex m_cancelMutex;
    std::function<bool()> m_cancel;
    std::function<void()> m_undo; // under TemporaryPaths' lock
    std::thread m_watcher;
};

} // namespace bresolan
