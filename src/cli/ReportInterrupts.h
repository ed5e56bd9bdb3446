#pragma once
// Ctrl-C (SIGINT) and SIGTERM for bresolan-report. The handler only writes the signal's number
// to a pipe; a watcher thread reads it and
//   - at the first signal asks the cancel function (the connection's cancelOperation) to stop
//     the running statement, again every 100 ms until it takes, so that the command's own
//     thread returns from the server, writes nothing more and leaves with exitCode();
//   - leaves the process at once with exitCode() at a second signal, or when the command has not
//     left 1.5 s after the first (an attach in progress cannot be cancelled).
// The command starts no output file after the first signal. Output files are written only after
// the statement, each to a temporary file beside its target that is renamed into place, so a
// signal during the statement leaves neither an output nor a temporary file; only a forced exit
// in the milliseconds of writing could leave a writer's temporary file behind.
//
// The Firebird client library puts its own handler on both signals at its first call (the
// attach): call reassert() after it.

#include "SignalPipe.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class ReportInterrupts
{
public:
    // Installs the handlers; one at a time in a process.
    ReportInterrupts();
    // Puts the default handlers back and stops the watcher.
    ~ReportInterrupts();
    ReportInterrupts(const ReportInterrupts &) = delete;
    ReportInterrupts &operator=(const ReportInterrupts &) = delete;

    // What the first signal calls; returns whether the server took the cancel. Empty: nothing.
    void setCancel(std::function<bool()> cancel);

    void reassert();

    // The first signal received, 0 while none.
    int signal() const { return m_signal.load(); }
    bool interrupted() const { return signal() != 0; }
    // 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
    int exitCode() const { return 128 + signal(); }
    // The line for standard error.
    QString message() const;
    // Ends the cancelling (setCancel({})); after a signal writes message() to `err` and returns
    // exitCode(), so that the failure the cancel caused is not reported; nullopt without one.
    std::optional<int> settle(std::FILE *err);
    // For a failure: settle(); after a signal its exit code (the failure was the cancel's doing),
    // else writes `text` and a line end to `err` and returns `status`.
    int fail(std::FILE *err, const QString &text, int status);

private:
    void watch();
    bool callCancel();

    SignalPipe m_pipe; // before the watcher, which reads it
    std::atomic<int> m_signal{0};
    std::mutex m_cancelMutex;
    std::function<bool()> m_cancel;
    std::thread m_watcher;
};
