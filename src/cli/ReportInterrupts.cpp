#include "cli/ReportInterrupts.h"

#include "base/TemporaryPaths.h"
#include "cli/ConsoleText.h"
#include "db/DatabaseConnection.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace bresolan {

namespace {

constexpr int kQuit = 0; // written by the destructor to end the watcher
constexpr auto kRetry = std::chrono::milliseconds(100);
constexpr auto kForcedExitAfter = std::chrono::milliseconds(1500);

} // namespace

ReportInterrupts::ReportInterrupts() : m_watcher(&ReportInterrupts::watch, this)
{
    // A closed pipe is a write that fails (EPIPE), with the outputs put back, not a silent death.
    ::signal(SIGPIPE, SIG_IGN);
}

void ReportInterrupts::undoable(std::function<void()> undo)
{
    TemporaryPaths::underLock([&] {
        // Closing the time to undo: a signal that came within it, even one the watcher has not
        // taken yet (waiting for this lock, or still pending in the kernel), is honoured here.
        if (!undo && m_undo) {
            if (const int pending = signalSinceDecision()) {
                m_undo();
                TemporaryPaths::abandonAndExit(128 + pending, {}, [this, pending] {
                    if (firstToSay()) {
                        const QByteArray line = message(pending).toLocal8Bit();
                        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), std::size_t(line.size()));
                    }
                });
            }
        }
        m_undo = std::move(undo);
    });
}

bool ReportInterrupts::writeThenKeep(std::FILE *out, const QByteArray &bytes)
{
    if (std::fflush(out) != 0)
        return false;
    const int descriptor = ::fileno(out);
    qsizetype done = 0;
    int failure = 0;
    bool signalled = false;
    while (done < bytes.size() && failure == 0 && !signalled) {
        pollfd writable{descriptor, POLLOUT, 0};
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) {
            failure = errno;
            break;
        }
        // A pipe that polls writable takes PIPE_BUF bytes without blocking: the lock is never
        // held across a wait for the reader.
        const std::size_t chunk = std::min<std::size_t>(PIPE_BUF, std::size_t(bytes.size() - done));
        TemporaryPaths::underLock([&] {
            // A signal since the decision puts the outputs back: no more of the text goes out.
            if ((signalled = signalSinceDecision() != 0))
                return;
            const ssize_t written = ::write(descriptor, bytes.constData() + done, chunk);
            if (written > 0)
                done += written;
            else if (written < 0 && errno != EINTR && errno != EAGAIN)
                failure = errno;
            if (done == bytes.size())
                m_undo = {}; // all of it is out: what it reports stays
        });
    }
    if (signalled) {
        undoable({}); // puts the outputs back and ends the process
        failure = EINTR; // (only were there nothing to put back)
    }
    errno = failure;
    return failure == 0;
}

int ReportInterrupts::signalSinceDecision() const
{
    // Before the decision a signal stops the run there: any recorded now came after it.
    if (const int recorded = SignalPipe::firstSignal())
        return recorded;
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0)
        return 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (sigismember(&pending, signal))
            return signal;
    return 0;
}

ReportInterrupts::~ReportInterrupts()
{
    const unsigned char quit = kQuit;
    [[maybe_unused]] const ssize_t written = ::write(m_pipe.writeEnd(), &quit, 1);
    m_watcher.join();
    // The outputs are in place: nothing may turn the run into a failure now.
    if (decided())
        m_pipe.ignoreAfterwards();
}

bool ReportInterrupts::decideUnlessInterrupted()
{
    if (interrupted())
        return true;
    m_decided.store(true);
    return false;
}

ReportInterrupts::Cancelling::Cancelling(ReportInterrupts &interrupts, DatabaseConnection &connection)
    : m_interrupts(interrupts)
{
    interrupts.setCancel([&connection] { return connection.cancelOperation(); });
}

void ReportInterrupts::setCancel(std::function<bool()> cancel)
{
    const std::lock_guard lock(m_cancelMutex);
    m_cancel = std::move(cancel);
}

void ReportInterrupts::reassert()
{
    SignalPipe::reassert();
}

QString ReportInterrupts::message() const
{
    return message(signal());
}

QString ReportInterrupts::message(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("bresolan-report: terminated\n");
    case SIGHUP:
        return QStringLiteral("bresolan-report: hung up\n");
    case SIGQUIT:
        return QStringLiteral("bresolan-report: quit\n");
    default:
        return QStringLiteral("bresolan-report: interrupted\n");
    }
}

bool ReportInterrupts::firstToSay()
{
    return !m_said.exchange(true);
}

std::optional<int> ReportInterrupts::settle(std::FILE *err)
{
    setCancel({});
    if (!interrupted())
        return std::nullopt;
    if (firstToSay())
        printText(err, message());
    return exitCode();
}

int ReportInterrupts::fail(std::FILE *err, const QString &text, int status)
{
    if (const auto signalled = settle(err))
        return *signalled;
    printText(err, text + u'\n');
    return status;
}

void ReportInterrupts::forceExit()
{
    TemporaryPaths::abandonAndExit(exitCode(), [this] { return decided(); }, [this] {
        if (firstToSay()) {
            const QByteArray line = message().toLocal8Bit();
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), std::size_t(line.size()));
        }
    });
}

bool ReportInterrupts::callCancel()
{
    const std::lock_guard lock(m_cancelMutex);
    return m_cancel && m_cancel();
}

void ReportInterrupts::watch()
{
    // What the watcher itself has read (interrupted() also knows a signal still in the pipe).
    const auto seen = [this] { return m_signal.load() != 0; };
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline{};
    bool cancelTaken = false;
    bool late = false; // a signal after the decision
    for (;;) {
        if (late && m_reported.load()) {
            // The outputs are in place and reported: what is still listed (the copy restored
            // from a backup, say) goes before the process does.
            TemporaryPaths::abandonAndExit(0);
        }
        int timeout = late ? 50 : -1;
        if (seen()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                forceExit(); // the command did not come back from the server
            timeout = static_cast<int>(cancelTaken ? left.count() : std::min(left, kRetry).count());
        }
        std::array<pollfd, 2> readable{{{m_pipe.readEnd(), POLLIN, 0}, {m_blocked.descriptor(), POLLIN, 0}}};
        const int ready = ::poll(readable.data(), readable.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && readable[1].revents != 0) {
            // Taken and recorded under the lock that closes the time to undo: in between the
            // signal is neither pending nor recorded, and undoable() would miss it.
            TemporaryPaths::underLock([&] {
                if (const int taken = m_blocked.take())
                    SignalPipe::deliver(taken); // read from the pipe next, as one the handler wrote
            });
        }
        if (ready > 0 && readable[0].revents != 0) {
            unsigned char byte = 0;
            const ssize_t got = ::read(m_pipe.readEnd(), &byte, 1);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got != 1 || byte == kQuit)
                return;
            if (seen()) {
                forceExit(); // a second Ctrl-C: at once
                continue;
            }
            // Atomic with the decision: a signal after it is ignored.
            TemporaryPaths::underLock([&] {
                if (!decided())
                    m_signal.store(byte);
                else
                    late = true;
            });
            if (late) {
                // Standard output (or a stream) still being written: the outputs go back, now.
                TemporaryPaths::abandonAndExit(128 + byte, [this] {
                    if (!m_undo)
                        return true;
                    m_undo();
                    return false;
                }, [this, byte] {
                    if (firstToSay()) {
                        const QByteArray line = message(byte).toLocal8Bit();
                        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), std::size_t(line.size()));
                    }
                });
                continue;
            }
            deadline = Clock::now() + kForcedExitAfter;
        }
        if (seen() && !cancelTaken)
            cancelTaken = callCancel();
    }
}

} // namespace bresolan
