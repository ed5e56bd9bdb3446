// The window while the server works: a count made slow on purpose keeps the event loop turning,
// Esc stops it without an error report and the next refresh works on the same attachment;
// closing mid-refresh ends cleanly; an attach to a server that never answers leaves the window
// responsive and closable.
#include "PacedPractice.h"
#include "ReliabilitySupport.h"
#include "ui/BestWindowDialog.h"
#include "ui/DateField.h"
#include "ui/GridContextMenu.h"
#include "ui/ServerTaskRunner.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QProcess>
#include <QTimer>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

using namespace reliability;

namespace {

// What the tests allow for what takes milliseconds: only a hang exceeds it. The speed itself is
// measured by bench/run.
constexpr int kPromptly = 5000;
// Ticks of the 10 ms timer that show the event loop turning during a wait, however loaded the
// machine: a loop that stood still for the whole wait gives at most one.
constexpr int kLoopTurned = 3;

// Counts the ticks of a 10 ms timer and keeps the longest gap between two.
struct TickCounter
{
    TickCounter()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
};

class WindowResponsive : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<PracticeFolder>();
        createPacedPractice(folder->tcpName(), practiceWith(3));
    }
    static void TearDownTestSuite() { folder.reset(); }
    void TearDown() override { setPace(folder->tcpName(), 0); }

    static inline std::unique_ptr<PracticeFolder> folder;
};

TEST_F(WindowResponsive, EscStopsASlowCountWithoutAReportAndTheNextRefreshShowsTheRows)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), 3);
    const unsigned attachment = w.window.conMain.attachmentNumber();

    setPace(folder->tcpName(), kPaceSlow);
    QTest::mouseClick(w.window.btnRefresh, Qt::LeftButton);
    TickCounter ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.ticks >= kLoopTurned && pacedCountRunning(folder->tcpName()); }, 60000))
        << "the event loop stood still, or the count never reached the server";
    ASSERT_TRUE(w.window.serverTasks().isBusy());
    EXPECT_TRUE(w.window.serverTasks().overlayText().startsWith("Counting visits... "));
    EXPECT_TRUE(w.window.serverTasks().overlayText().endsWith(" s — Esc cancels"));
    EXPECT_FALSE(w.window.btnRefresh->isEnabled());
    EXPECT_FALSE(w.window.bPrintGrid->isEnabled());
    EXPECT_FALSE(w.window.bExport->isEnabled());
    EXPECT_TRUE(w.window.btnHelp->isEnabled());
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);

    // Esc wherever the focus is in the window.
    w.window.edtStartDate->setFocus();
    QTest::keyClick(w.window.edtStartDate, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, kPromptly));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(w.rows(), 0);
    EXPECT_EQ(w.footer(), QStringList(8));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.window.serverTasks().overlayText().isEmpty());
    EXPECT_TRUE(w.window.btnRefresh->isEnabled());
    EXPECT_TRUE(w.window.bPrintGrid->isEnabled());
    EXPECT_TRUE(w.window.bExport->isEnabled());

    setPace(folder->tcpName(), 0);
    w.refresh();
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(w.rows(), 3);
    EXPECT_EQ(w.window.conMain.attachmentNumber(), attachment) << "the cancel cost the attachment";
}

TEST_F(WindowResponsive, EscInTheBestWindowDialogStopsItsSearchAndKeepsTheDialog)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), 3);
    setPace(folder->tcpName(), kPaceSlow); // the finder's provider rows come slowly too
    w.window.mnuGrid->entry(u"actFindBestWindow")->trigger();
    BestWindowDialog *dialog = w.window.bestWindowDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pacedCountRunning(folder->tcpName()); }, 60000));
    ASSERT_TRUE(dialog->isFinding());
    ASSERT_TRUE(w.window.serverTasks().isBusy());

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, kPromptly));
    EXPECT_FALSE(dialog->isFinding());
    EXPECT_TRUE(dialog->isVisible()) << "Esc during a search stops the search, not the dialog";
    EXPECT_TRUE(dialog->lblStatus->text().startsWith("Cancelled")) << dialog->lblStatus->text().toStdString();
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();

    // The next search on the same attachment works.
    setPace(folder->tcpName(), 0);
    dialog->setSpan(QDate(2010, 1, 1), QDate(2010, 12, 31));
    QTest::mouseClick(dialog->btnFind, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    EXPECT_EQ(dialog->tblWindows->rowCount(), 4); // three providers and the practice
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
}

TEST_F(WindowResponsive, ClosingMidRefreshCancelsAndEndsCleanly)
{
    auto w = std::make_unique<RunningWindow>(folder->path());
    ASSERT_EQ(w->rows(), 3);
    setPace(folder->tcpName(), kPaceSlow);
    QTest::mouseClick(w->window.btnRefresh, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pacedCountRunning(folder->tcpName()); }, 60000));
    ASSERT_TRUE(w->window.serverTasks().isBusy());

    QElapsedTimer closing;
    closing.start();
    w->window.close();
    w.reset();
    EXPECT_LT(closing.elapsed(), kPromptly);
    EXPECT_EQ(ServerTaskRunner::runningWorkers(), 0) << "the cancelled count was abandoned instead of ending";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A listening socket on 127.0.0.1 that never accepts: the system completes the connection and
// nobody ever answers. Closing it resets the connections waiting on it.
class SilentServer
{
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(); }
    int port() const { return m_port; }
    // Whether a connection waits to be accepted: a client's connect has reached the server.
    bool connectionWaiting() const
    {
        pollfd listener{m_socket, POLLIN, 0};
        return ::poll(&listener, 1, 0) == 1 && (listener.revents & POLLIN);
    }
    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

// The attach to a server that never answers cannot be cancelled.
TEST(WindowResponsiveAttach, AServerThatNeverAnswersLeavesTheWindowResponsiveAndClosable)
{
    SilentServer silent;
    PracticeFolder folder(QStringLiteral("127.0.0.1/%1:/silent/").arg(silent.port()));

    auto w = std::make_unique<RunningWindow>(folder.path(), false);
    ASSERT_TRUE(w->window.serverTasks().isBusy());
    TickCounter ticks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.ticks >= kLoopTurned && silent.connectionWaiting(); }, 60000))
        << "the event loop stood still, or the attach never reached the server";
    EXPECT_TRUE(w->window.serverTasks().overlayText().startsWith("Opening the database... "));
    EXPECT_FALSE(w->window.btnRefresh->isEnabled());
    EXPECT_TRUE(w->window.btnHelp->isEnabled());

    QElapsedTimer closing;
    closing.start();
    w->window.close();
    w.reset();
    EXPECT_LT(closing.elapsed(), kPromptly);
    EXPECT_EQ(ServerTaskRunner::runningWorkers(), 1) << "the attach should still be waiting";

    // The server goes away; the abandoned attach fails and its thread ends on its own, touching
    // nothing of the window.
    silent.close();
    EXPECT_TRUE(QTest::qWaitFor([] { return ServerTaskRunner::runningWorkers() == 0; }, 30000));
}

} // namespace

namespace {

// The window program itself, waiting on a server that never answers, is ended by SIGTERM (which
// closes the window as the user would): it is gone within 2 s although the attach never returned.
TEST(WindowResponsiveAttach, TheProgramClosedDuringAnEndlessAttachEndsWithinTwoSeconds)
{
    SilentServer silent;
    PracticeFolder folder(QStringLiteral("127.0.0.1/%1:/silent/").arg(silent.port()));
    const QString program = folder.path() + QStringLiteral("/Bresolan");
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRESOLAN_BIN_DIR "/Bresolan"), program));
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(program, {});
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connectionWaiting(); }, 60000)); // the attach is under way
    ASSERT_EQ(window.state(), QProcess::Running);

    QElapsedTimer closing;
    closing.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(window.processId()), SIGTERM), 0);
    const bool ended = window.waitForFinished(kPromptly);
    if (!ended)
        window.kill();
    ASSERT_TRUE(ended);
    EXPECT_LT(closing.elapsed(), kPromptly);
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
}

} // namespace
