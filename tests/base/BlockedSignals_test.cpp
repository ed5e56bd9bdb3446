// SIGINT and SIGTERM taken as data: while a BlockedSignals exists no handler runs for them, also
// one installed after it (as the Firebird client library does during its first attach) and in a
// thread started after it; each waits on the descriptor until taken. Afterwards handlers run again.
#include "base/BlockedSignals.h"

#include <atomic>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

std::atomic<int> g_handled{0};

extern "C" void countSignal(int)
{
    g_handled.fetch_add(1);
}

void install(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool readableWithin(int descriptor, int milliseconds)
{
    pollfd readable{descriptor, POLLIN, 0};
    return ::poll(&readable, 1, milliseconds) == 1;
}

} // namespace

TEST(BlockedSignals, SignalsWaitToBeTakenAndNoHandlerRunsUntilItGoes)
{
    {
        BlockedSignals blocked;
        install(countSignal); // a handler put on the signals later, like the client library's
        EXPECT_EQ(blocked.take(), 0);

        // Sent from a thread started now: it inherits the mask, so the handler runs nowhere.
        std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
        ASSERT_TRUE(readableWithin(blocked.descriptor(), 2000));
        EXPECT_EQ(blocked.take(), SIGTERM);
        EXPECT_EQ(blocked.take(), 0);

        ::kill(::getpid(), SIGINT);
        ::kill(::getpid(), SIGTERM);
        ASSERT_TRUE(readableWithin(blocked.descriptor(), 2000));
        const int first = blocked.take();
        const int second = blocked.take();
        EXPECT_EQ(first + second, SIGINT + SIGTERM);
        EXPECT_EQ(blocked.take(), 0);
        EXPECT_EQ(g_handled.load(), 0);
    }
    // Unblocked again: the handler runs, before kill() returns to the thread that sent it.
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(g_handled.load(), 1);
    install(SIG_DFL);
}
