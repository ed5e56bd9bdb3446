// Every output of bresolan-report is whole or absent under every interrupt: a pack, or --visits,
// --csv, --xls and --pdf together, is either complete, in place and reported with exit status 0,
// or absent with 130/143, and no temporary file or folder is ever left. Signals (one INT, one
// TERM, INT then INT, INT then TERM 1 ms apart) arrive at moments spread over the whole run,
// against a server that answers and against one that stops answering (a proxy that stops
// forwarding), where only the forced exit can end the run.
#include "ManyVisitsPractice.h"
#include "PracticeFixture.h"
#include "StallingProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// Files: every output a file; StandardOutput: the same with the grid's CSV on standard output.
enum class Outputs { Pack, Files, StandardOutput };

struct ReportRun
{
    int exitCode = -1; // -1: still running after the wait
    bool killed = false; // ended by the signal itself: it came before the handlers were installed
    QString out;
    QString err;
    qint64 elapsedMs = 0;
};

QStringList argumentsFor(Outputs outputs, const QString &database, const QString &folder)
{
    QStringList arguments{"--database", database, "--all"};
    if (outputs == Outputs::Pack)
        return arguments + QStringList{"--audit-pack", folder + "/pack"};
    if (outputs == Outputs::StandardOutput)
        return arguments + QStringList{"--visits", folder + "/v.csv", "--csv", "-", "--xls", folder + "/g.xls", "--pdf", folder + "/g.pdf"};
    return arguments + QStringList{"--visits", folder + "/v.csv", "--csv", folder + "/g.csv",
                                   "--xls", folder + "/g.xls", "--pdf", folder + "/g.pdf"};
}

// Starts the report, lets `beforeSignals` run `delayMs` in, sends the signals 1 ms apart and
// waits for the end.
ReportRun runWithSignals(const QStringList &arguments, int delayMs, const QList<int> &signals_,
                   const std::function<void()> &beforeSignals = {}, int stallAtMs = -1,
                   const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
    EXPECT_TRUE(process.waitForStarted());
    if (stallAtMs >= 0) {
        process.waitForFinished(stallAtMs);
        if (beforeSignals)
            beforeSignals();
    }
    process.waitForFinished(std::max<qint64>(0, delayMs - timer.elapsed()));
    for (qsizetype i = 0; i < signals_.size() && process.state() != QProcess::NotRunning; ++i) {
        if (i > 0)
            ::usleep(1000);
        ::kill(static_cast<pid_t>(process.processId()), signals_[i]);
    }
    ReportRun run;
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(8000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.elapsedMs = timer.elapsed();
    run.killed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = run.killed ? 128 + signals_.value(0) : process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Whole and reported with 0, or absent with 130/143; never a temporary path. Returns the outcome.
QString expectWholeOrAbsent(const ReportRun &run, Outputs outputs, const QString &folder)
{
    const QStringList left = entries(folder);
    if (run.exitCode == 0) {
        if (outputs == Outputs::Pack) {
            EXPECT_EQ(left, QStringList{"pack"});
            EXPECT_EQ(entries(folder + "/pack"),
                      (QStringList{"manifest.json", "providers.csv", "providers.xls", "report.pdf", "visits.csv"}));
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("audit pack written to "))) << run.out.toStdString();
        } else {
            const bool csvOnStandardOutput = outputs == Outputs::StandardOutput;
            EXPECT_EQ(left, (csvOnStandardOutput ? QStringList{"g.pdf", "g.xls", "v.csv"} : QStringList{"g.csv", "g.pdf", "g.xls", "v.csv"}));
            if (csvOnStandardOutput) {
                EXPECT_TRUE(run.out.startsWith(QStringLiteral("\"Prov ID\",")) && run.out.endsWith(QStringLiteral("\r\n")))
                    << run.out.toStdString();
            }
            QFile visits(folder + "/v.csv");
            EXPECT_TRUE(visits.open(QIODevice::ReadOnly));
            // Every visit once per provider it counts for, and the header.
            qsizetype lines = 1;
            for (const TransactionRow &row : manyVisits().transactions)
                lines += row.billedBy == row.renderedBy ? 1 : 2;
            EXPECT_EQ(visits.readAll().count('\n'), lines);
            EXPECT_TRUE(run.out.contains(QStringLiteral("Provider 4, MD"))) << run.out.toStdString();
        }
        return QStringLiteral("whole");
    }
    EXPECT_TRUE(run.exitCode == 130 || run.exitCode == 143) << run.exitCode << " " << run.err.toStdString();
    EXPECT_EQ(left, QStringList()) << "an output or a temporary path was left; "
                                   << (run.killed ? "ended by a signal" : "exit status ") << run.exitCode
                                   << ", standard error: " << run.err.toStdString();
    if (outputs == Outputs::StandardOutput) {
        // A signal while standard output is being written puts the files back; what had reached
        // the pipe by then cannot be taken back, so it is at most a beginning of the CSV.
        EXPECT_TRUE(run.out.isEmpty() || run.out.startsWith(QStringLiteral("\"Prov ID\","))) << run.out.toStdString();
    } else {
        EXPECT_EQ(run.out, "");
    }
    if (!run.killed) { // a shell reports 128 + the signal for a process it ended; no line then
        EXPECT_TRUE(run.err.endsWith(run.exitCode == 130 ? "bresolan-report: interrupted\n" : "bresolan-report: terminated\n"))
        << run.err.toStdString();
    }
    return QStringLiteral("absent");
}

const struct Kind { const char *name; QList<int> signals_; } kKinds[] = {
    {"INT", {SIGINT}},
    {"TERM", {SIGTERM}},
    {"INT+INT", {SIGINT, SIGINT}},
    {"INT+TERM", {SIGINT, SIGTERM}},
};

class ReportSignalTable : public testing::Test
{
protected:
    static void SetUpTestSuite() { fixture = std::make_unique<PracticeFixture>(QStringLiteral("signal-table"), manyVisits()); }
    static void TearDownTestSuite() { fixture.reset(); }
    static inline std::unique_ptr<PracticeFixture> fixture;
};

TEST_F(ReportSignalTable, AnsweringServerEveryOutputWholeOrAbsent)
{
    for (const Outputs outputs : {Outputs::Pack, Outputs::Files, Outputs::StandardOutput}) {
        // The whole run, uninterrupted, sets the moments.
        QTemporaryDir first;
        const ReportRun whole = runWithSignals(argumentsFor(outputs, fixture->tcpName(), first.path()), 0, {});
        ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
        expectWholeOrAbsent(whole, outputs, first.path());
        QMap<QString, int> outcomes;
        for (const Kind &kind : kKinds) {
            for (const double share : {0.15, 0.45, 0.7, 0.85, 0.95, 1.0}) {
                const int delay = int(share * double(whole.elapsedMs));
                SCOPED_TRACE(testing::Message() << int(outputs) << " (pack, files, standard output) " << kind.name << " at "
                                                << delay << " ms of " << whole.elapsedMs);
                QTemporaryDir folder;
                const ReportRun run = runWithSignals(argumentsFor(outputs, fixture->tcpName(), folder.path()), delay, kind.signals_);
                ++outcomes[expectWholeOrAbsent(run, outputs, folder.path())];
            }
        }
        // The moments reach into the run: some runs were interrupted.
        EXPECT_GT(outcomes.value(QStringLiteral("absent")), 0);
    }
}

TEST_F(ReportSignalTable, StalledServerEveryOutputAbsentAndNothingLeft)
{
    for (const Outputs outputs : {Outputs::Pack, Outputs::Files}) {
        QTemporaryDir first;
        StallingProxy timing;
        const ReportRun whole = runWithSignals(argumentsFor(outputs, timing.databaseName(fixture->path()), first.path()), 0, {});
        ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
        for (const Kind &kind : kKinds) {
            for (const double share : {0.35, 0.7}) {
                const int stallAt = int(share * double(whole.elapsedMs));
                SCOPED_TRACE(testing::Message() << (outputs == Outputs::Pack ? "pack " : "files ") << kind.name
                                                << ", server stalls at " << stallAt << " ms of " << whole.elapsedMs);
                StallingProxy proxy;
                QTemporaryDir folder;
                const ReportRun run = runWithSignals(argumentsFor(outputs, proxy.databaseName(fixture->path()), folder.path()),
                                               stallAt + 300, kind.signals_, [&proxy] { proxy.stall(); }, stallAt);
                ASSERT_NE(run.exitCode, -1) << "still running: the forced exit did not end it";
                expectWholeOrAbsent(run, outputs, folder.path());
                EXPECT_LT(run.elapsedMs, stallAt + 300 + 8000) << "a hang guard only: the forced exit takes 1.5 s";
            }
        }
    }
}

TEST_F(ReportSignalTable, SignalsNearTheEndOfABackupRunLeaveNoCopy)
{
    // The run's restored copy holds the practice's data: whether a signal comes before the
    // decision, during it or after the outputs are in place, the copy is gone when the run is.
    QTemporaryDir work;
    const QString backup = work.filePath(QStringLiteral("medical.fbk"));
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"), {"-b", "-user", "SYSDBA", "-password", "masterkey", fixture->tcpName(), backup});
    ASSERT_TRUE(gbak.waitForFinished(120000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
    QProcessEnvironment cache;
    cache.insert(QStringLiteral("XDG_CACHE_HOME"), work.filePath(QStringLiteral("cache")));
    const QString copies = work.filePath(QStringLiteral("cache/bresolan/restored"));
    const auto argumentsIn = [&](const QString &folder) {
        return QStringList{"--backup", backup, "--all", "--csv", folder + "/g.csv", "--visits", folder + "/v.csv"};
    };

    QTemporaryDir first;
    const ReportRun whole = runWithSignals(argumentsIn(first.path()), 0, {}, {}, -1, cache);
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_EQ(entries(copies), QStringList());
    for (const Kind &kind : kKinds) {
        for (const double share : {0.8, 0.9, 0.95, 1.0, 1.05}) {
            const int delay = int(share * double(whole.elapsedMs));
            SCOPED_TRACE(testing::Message() << kind.name << " at " << delay << " ms of " << whole.elapsedMs);
            QTemporaryDir folder;
            const ReportRun run = runWithSignals(argumentsIn(folder.path()), delay, kind.signals_, {}, -1, cache);
            ASSERT_NE(run.exitCode, -1) << "still running";
            if (run.exitCode == 0) {
                EXPECT_EQ(entries(folder.path()), (QStringList{"g.csv", "v.csv"}));
                EXPECT_TRUE(run.out.contains(QStringLiteral("Provider 4, MD"))) << run.out.toStdString();
            } else {
                EXPECT_TRUE(run.exitCode == 130 || run.exitCode == 143) << run.exitCode << " " << run.err.toStdString();
                EXPECT_EQ(entries(folder.path()), QStringList());
                EXPECT_EQ(run.out, "");
                if (!run.killed) { // one line, however many signals
                    EXPECT_EQ(run.err.count(QStringLiteral("bresolan-report: ")), 1) << run.err.toStdString();
                }
            }
            EXPECT_EQ(entries(copies), QStringList()) << "the restored copy outlived the run";
        }
    }
}

} // namespace
