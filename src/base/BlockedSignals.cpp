/*
 * Takes SIGINT, SIGTERM, SIGHUP and SIGQUIT off handlers: the constructor blocks them and opens a
 * non-blocking signalfd, take() reads them from it, and the destructor closes it and restores the
 * saved mask.
 */
#include "base/BlockedSignals.h"

#include "base/BresolanError.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace bresolan {

namespace {

sigset_t bothSignals()
{
    sigset_t both;
    sigemptyset(&both);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&both, signal);
    return both;
}

} // namespace

BlockedSignals::BlockedSignals()
{
    const sigset_t both = bothSignals();
    // A signalfd receives only blocked signals, so the block comes first; the old mask goes into
    // m_previous for the destructor.
    if (::pthread_sigmask(SIG_BLOCK, &both, &m_previous) != 0)
        throw BresolanError(QStringLiteral("Cannot take the signals"));
    m_descriptor.reset(::signalfd(-1, &both, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!m_descriptor.valid()) {
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        throw BresolanError(QStringLiteral("Cannot take the signals"));
    }
}

void BlockedSignals::blockFromNowOn()
{
    const sigset_t both = bothSignals();
    if (::pthread_sigmask(SIG_BLOCK, &both, nullptr) != 0)
        throw BresolanError(QStringLiteral("Cannot take the signals"));
}

BlockedSignals::~BlockedSignals()
{
    m_descriptor.reset();
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

int BlockedSignals::take()
{
    signalfd_siginfo info{};
    // The descriptor does not block: with no signal waiting the read fails, and a short or failed
    // read gives 0.
    if (::read(m_descriptor.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return 0;
    return static_cast<int>(info.ssi_signo);
}

} // namespace bresolan
