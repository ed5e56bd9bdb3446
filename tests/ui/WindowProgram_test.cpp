// The window program as a process: SIGTERM and SIGINT end it as closing the window does, after
// the client library has made its first call, and Qt's own options do not reach it.
#include "ReliabilitySupport.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

using namespace bresolan;

using namespace reliability;

namespace {

// The window program copied into a program folder beside its practice database (the program
// reads telvosetup.ini from its own folder), running offscreen.
class WindowProcess
{
public:
    explicit WindowProcess(const QStringList &arguments = {})
    {
        m_folder.createPractice(practiceWith(2));
        const QString program = m_folder.path() + QStringLiteral("/Bresolan");
        EXPECT_TRUE(QFile::copy(QStringLiteral(BRESOLAN_BIN_DIR "/Bresolan"), program));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, arguments);
        EXPECT_TRUE(m_process.waitForStarted());
    }

    ~WindowProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // The server's count of this process's attachments to the practice database.
    int attachments() const
    {
        const QStringList lines = isqlQuery(QStringLiteral("127.0.0.1:") + m_folder.databasePath(),
                                            QStringLiteral("select count(*) from mon$attachments where mon$remote_pid = %1")
                                                .arg(pid()));
        return lines.isEmpty() ? -1 : lines.first().toInt();
    }

    bool waitForAttachment()
    {
        for (int i = 0; i < 300; ++i) {
            if (attachments() == 1)
                return true;
            if (m_process.waitForFinished(100))
                return false;
        }
        return false;
    }

private:
    PracticeFolder m_folder;
    QProcess m_process;
};

TEST(WindowProgram, EndTheAttachedWindowWithinTwoSecondsAsClosingItDoes)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        WindowProcess window;
        ASSERT_TRUE(window.waitForAttachment()) << "the window never attached";

        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(window.pid()), signal), 0);
        ASSERT_TRUE(window.process().waitForFinished(2000)) << "still running 2 s after the signal";
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(window.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.process().exitCode(), 0);
        EXPECT_EQ(window.attachments(), 0) << "the window detached";
    }
}

TEST(WindowProgram, QtOptionsOnTheCommandLineChangeNothing)
{
    // Were these Qt's, the application would stop at once for want of the named platform.
    WindowProcess window({QStringLiteral("-platform"), QStringLiteral("no-such-platform"), QStringLiteral("-reverse")});
    ASSERT_TRUE(window.waitForAttachment()) << "the window did not start";
    ASSERT_EQ(::kill(static_cast<pid_t>(window.pid()), SIGTERM), 0);
    ASSERT_TRUE(window.process().waitForFinished(2000));
    EXPECT_EQ(window.process().exitCode(), 0);
}

} // namespace
