#include "ReportInterrupts.h"

#include "BresolanError.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};
constexpr int kQuit = 0; // written by the destructor to end the watcher
constexpr auto kRetry = std::chrono::milliseconds(100);
constexpr auto kForcedExitAfter = std::chrono::milliseconds(1500);

// The pipe's write end while a ReportInterrupts exists; the handler may only touch this.
std::atomic<int> g_writeEnd{-1};

extern "C" void writeSignalToPipe(int signal)
{
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void installHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

ReportInterrupts::ReportInterrupts()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw BresolanError(QStringLiteral("Cannot create the signal pipe"));
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    int expected = -1;
    if (!g_writeEnd.compare_exchange_strong(expected, m_writeEnd)) {
        ::close(m_readEnd);
        ::close(m_writeEnd);
        throw BresolanError(QStringLiteral("Signal handling is already installed"));
    }
    m_watcher = std::thread(&ReportInterrupts::watch, this);
    installHandler(writeSignalToPipe);
}

ReportInterrupts::~ReportInterrupts()
{
    installHandler(SIG_DFL);
    g_writeEnd.store(-1);
    const unsigned char quit = kQuit;
    [[maybe_unused]] const ssize_t written = ::write(m_writeEnd, &quit, 1);
    m_watcher.join();
    ::close(m_writeEnd);
    ::close(m_readEnd);
}

void ReportInterrupts::setCancel(std::function<bool()> cancel)
{
    const std::lock_guard lock(m_cancelMutex);
    m_cancel = std::move(cancel);
}

void ReportInterrupts::reassert()
{
    installHandler(writeSignalToPipe);
}

QString ReportInterrupts::message() const
{
    return signal() == SIGTERM ? QStringLiteral("bresolan-report: terminated\n")
                               : QStringLiteral("bresolan-report: interrupted\n");
}

bool ReportInterrupts::callCancel()
{
    const std::lock_guard lock(m_cancelMutex);
    return m_cancel && m_cancel();
}

void ReportInterrupts::watch()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline{};
    bool cancelTaken = false;
    for (;;) {
        int timeout = -1;
        if (interrupted()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                std::_Exit(exitCode()); // the command did not come back from the server
            timeout = static_cast<int>(cancelTaken ? left.count() : std::min(left, kRetry).count());
        }
        pollfd readable{m_readEnd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0) {
            unsigned char byte = 0;
            if (::read(m_readEnd, &byte, 1) != 1 || byte == kQuit)
                return;
            if (interrupted())
                std::_Exit(exitCode()); // a second Ctrl-C: at once
            m_signal.store(byte);
            deadline = Clock::now() + kForcedExitAfter;
        }
        if (interrupted() && !cancelTaken)
            cancelTaken = callCancel();
    }
}
