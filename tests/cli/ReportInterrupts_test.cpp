// bresolan-report interrupted while the server counts: Ctrl-C or SIGTERM cancels the statement,
// writes no output and leaves no temporary file, and the command ends with 130 or 143; a second
// Ctrl-C ends it at once even during an attach that cannot be cancelled.
#include "PacedPractice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// What only a hang exceeds; the speed itself is measured by bench/run.
constexpr int kPromptly = 20000;

// Builds the practice data used by the suite: one carrier and three providers numbered 1 to 3,
// each with one 99213 transaction dated 2 November 2010, whose two number fields both carry the
// loop counter i.
PracticeData threeProviders()
{
    PracticeData data;
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    for (int i = 1; i <= 3; ++i) {
        data.providers.push_back({i, QStringLiteral("Provider %1, MD").arg(i), 1});
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), i, i, {}, {}});
    }
    return data;
}

// Holds the result of one interrupted run; -1 in exitCode or endedAfterMs means the run was still
// going after kPromptly and was killed, and exitCode alone is -1 when the process died of a signal
// instead of exiting.
struct Interrupted
{
    int exitCode = -1;
    qint64 endedAfterMs = -1;
    QString out;
    QString err;
};

// Starts bresolan-report, waits `before` ms, sends the signals 100 ms apart, and waits for its end.
Interrupted interrupt(const QStringList &arguments, int before, const QList<int> &signals_)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR")); // as in a scheduled run
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
    EXPECT_TRUE(process.waitForStarted());
    // Used as a sleep that ends early if the command finishes on its own; the next line reports
    // that case, since a signal would then come too late.
    process.waitForFinished(before);
    EXPECT_EQ(process.state(), QProcess::Running) << "ended before the signal";
    QElapsedTimer timer;
    timer.start();
    const qint64 pid = process.processId();
    // Each signal is followed by a wait of up to 100 ms, so two SIGINTs arrive about 100 ms apart
    // unless the first one has already ended the process.
    for (const int signal : signals_) {
        ::kill(static_cast<pid_t>(pid), signal);
        process.waitForFinished(100);
    }
    Interrupted result;
    // After the last signal the command gets up to kPromptly more; if it still runs it is killed
    // and the -1 defaults are returned, which the tests' EXPECT_GE on endedAfterMs catches.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(kPromptly)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // The timer started just before the first signal, so this count includes the 100 ms waits
    // between signals.
    result.endedAfterMs = timer.elapsed();
    // A process ended by the signal's default action is not a NormalExit and gives -1, so an
    // expected 130 or 143 proves the command handled the signal and chose that exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

class ReportInterrupts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder is opened to every user (0777) before the database is created in it through
        // the server at 127.0.0.1.
        folder = std::make_unique<QTemporaryDir>(fixtureFolder() + QStringLiteral("/interrupts-XXXXXX"));
        ::chmod(folder->path().toLocal8Bit().constData(), 0777);
        database = QStringLiteral("127.0.0.1:") + folder->filePath(QStringLiteral("medical.gdb"));
        createPacedPractice(database, threeProviders());
        // The suite shares this one slow database; a test that changes the pace must set kPaceSlow
        // again before it uses the database.
        setPace(database, kPaceSlow);
    }
    static void TearDownTestSuite() { folder.reset(); }

    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline QString database;
};

TEST_F(ReportInterrupts, CtrlCOrSigtermDuringTheCountCancelsItAndWritesNothing)
{
    // The expected codes follow 128 plus the signal number: 2 + 128 = 130 for SIGINT, 15 + 128 =
    // 143 for SIGTERM.
    const struct { int signal; int exitCode; const char *line; } cases[] = {
        {SIGINT, 130, "bresolan-report: interrupted\n"},
        {SIGTERM, 143, "bresolan-report: terminated\n"},
    };
    for (const auto &c : cases) {
        for (const bool pack : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.signal << (pack ? " --audit-pack" : " --csv --xls"));
            QTemporaryDir out;
            const QStringList outputs = pack ? QStringList{"--audit-pack", out.filePath("pack")}
                                             : QStringList{"--csv", out.filePath("grid.csv"), "--xls", out.filePath("grid.xls")};
            const Interrupted run = interrupt(QStringList{"--database", database} + outputs, 1500, {c.signal});
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
            EXPECT_GE(run.endedAfterMs, 0) << "still running";
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.line);
            // An empty folder means that neither a named output nor any hidden temporary file was
            // left behind.
            EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
                << "an output or temporary file was left";
        }
    }
}

TEST_F(ReportInterrupts, VerifyPackAndBestWindowCancelTheStatementToo)
{
    // A pack written at the ordinary pace, then checked against the slow database.
    QTemporaryDir out;
    const QString pack = out.filePath(QStringLiteral("pack"));
    // Pace 0 lets the pack be written quickly; the slow pace is restored before the interrupted
    // runs, because setPace changes the shared suite database.
    setPace(database, 0);
    QProcess writer;
    writer.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), {"--database", database, "--audit-pack", pack});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    setPace(database, kPaceSlow);

    const struct { int signal; int exitCode; const char *line; } cases[] = {
        {SIGINT, 130, "bresolan-report: interrupted\n"},
        {SIGTERM, 143, "bresolan-report: terminated\n"},
    };
    for (const auto &c : cases) {
        for (const QStringList &mode : {QStringList{"--verify-pack", pack}, QStringList{"--best-window", "30"}}) {
            SCOPED_TRACE(testing::Message() << c.signal << " " << mode.first().toStdString());
            const Interrupted run = interrupt(QStringList{"--database", database} + mode, 1500, {c.signal});
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.line);
            // The server took the cancel and the command came back (kPromptly is a hang guard).
            EXPECT_GE(run.endedAfterMs, 0);
        }
    }
    // The interrupted runs neither remove nor add anything beside the pack written earlier.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"pack"});
}

TEST(ReportInterruptsAttach, ASecondCtrlCEndsAnAttachThatCannotBeCancelled)
{
    // A listening socket that never accepts: the attach waits for an answer that never comes.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, so bind takes a free port that getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog even though nothing ever calls accept, so
    // the client connects but never gets a reply.
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const QString name = QStringLiteral("127.0.0.1/%1:/silent/medical.gdb").arg(ntohs(address.sin_port));

    QTemporaryDir out;
    // The first SIGINT cannot cancel an attach that has not finished, so the second one, about 100
    // ms later, must end the command.
    const Interrupted twice = interrupt({"--database", name, "--csv", out.filePath("grid.csv")}, 1000, {SIGINT, SIGINT});
    EXPECT_EQ(twice.exitCode, 130);
    EXPECT_GE(twice.endedAfterMs, 0) << "the second Ctrl-C did not end it";
    EXPECT_EQ(twice.err, "bresolan-report: interrupted\n") << "one line, however many signals";
    // One Ctrl-C: the command gives the attach a moment, then leaves all the same.
    const Interrupted once = interrupt({"--database", name, "--csv", out.filePath("grid.csv")}, 1000, {SIGINT});
    EXPECT_EQ(once.exitCode, 130);
    EXPECT_GE(once.endedAfterMs, 0);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    ::close(silent);
}

} // namespace
