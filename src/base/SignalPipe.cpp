#include "base/SignalPipe.h"

#include "base/BresolanError.h"

#include <array>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace bresolan {

namespace {

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The write end while a SignalPipe exists, and the first signal received: all the handler touches.
std::atomic<int> g_writeEnd{-1};
std::atomic<int> g_firstSignal{0};
// The process that made the pipe: a child forked from it (before its exec) shares the pipe and the
// handler, and a signal it takes there is not this process's.
std::atomic<pid_t> g_owner{0};
static_assert(std::atomic<int>::is_always_lock_free);

void recordAndWrite(int signal)
{
    const int fd = g_writeEnd.load();
    if (fd < 0 || ::getpid() != g_owner.load())
        return;
    int none = 0;
    g_firstSignal.compare_exchange_strong(none, signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

extern "C" void writeSignalToPipe(int signal)
{
    const int savedErrno = errno;
    recordAndWrite(signal);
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

SignalPipe::SignalPipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw BresolanError(QStringLiteral("Cannot create the signal pipe"));
    int expected = -1;
    if (!g_writeEnd.compare_exchange_strong(expected, ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw BresolanError(QStringLiteral("Signal handling is already installed"));
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    g_owner.store(::getpid());
    g_firstSignal.store(0);
    installHandler(writeSignalToPipe);
}

SignalPipe::~SignalPipe()
{
    installHandler(m_ignoreAfterwards ? SIG_IGN : SIG_DFL);
    g_writeEnd.store(-1);
    ::close(m_writeEnd);
    ::close(m_readEnd);
}

int SignalPipe::firstSignal()
{
    return g_firstSignal.load();
}

void SignalPipe::deliver(int signal)
{
    recordAndWrite(signal);
}

void SignalPipe::reassert()
{
    if (g_writeEnd.load() >= 0)
        installHandler(writeSignalToPipe);
}

} // namespace bresolan
