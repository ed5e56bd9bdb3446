// The outputs of a run under faults: renames, links and syncs that fail (strace's inject=), a full
// file system (a small tmpfs), /dev/full, a closed or full pipe, signals held at a chosen rename
// (delay_enter), a file system without hard links (an exFAT image on a loop device), streams named
// as targets and the database named as an output. For each: the exit status and the state of
// every target (inode, contents, mode): all new, all old, or, where putting back failed too, the
// new contents at the target and the old ones exactly where standard error says; never a hidden
// file besides those.
#include "ManyVisitsPractice.h"
#include "PracticeFixture.h"
#include "Traced.h"

#include "base/ReplacingFile.h"
#include "report/ExportFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <map>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct FileState
{
    ino_t inode = 0;
    mode_t mode = 0;
    QByteArray contents;
    bool operator==(const FileState &) const = default;
};

FileState stateOf(const QString &path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_ino, mode_t(status.st_mode & 07777), readFile(path)};
}

QStringList hiddenIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

struct Shell
{
    int exitCode = -1;
    QString err;
    QByteArray out;
};

// Runs `command` in bash (so that pipes and redirections are the shell's); `during` runs while it
// does, with the pid of bresolan-report (found under strace, when strace runs it).
// A process below `root` (its children, theirs, ...) whose command starts with `program`; 0 when none.
qint64 descendantRunning(qint64 root, const QString &program)
{
    QList<qint64> below{root};
    for (qsizetype i = 0; i < below.size(); ++i) {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(below[i]));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            const qint64 pid = child.trimmed().toLongLong();
            if (pid <= 0)
                continue;
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (command.open(QIODevice::ReadOnly) && command.readAll().startsWith(QFile::encodeName(program) + '\0'))
                return pid;
            below.append(pid);
        }
    }
    return 0;
}

Shell runShell(const QString &command, const std::function<void(qint64 pid)> &during = {})
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("REPORT"), QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    EXPECT_TRUE(shell.waitForStarted());
    if (during) {
        // This run's own program, among the shell's descendants (through strace where it runs
        // under it): never the newest of the name, which may be another test's, run beside this one.
        qint64 pid = 0;
        QElapsedTimer guard;
        guard.start();
        while (pid == 0 && guard.elapsed() < 60000)
            pid = descendantRunning(shell.processId(), QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"));
        if (pid)
            during(pid);
    }
    Shell run;
    if (!shell.waitForFinished(180000)) { // a hang guard only
        shell.kill();
        shell.waitForFinished();
        return run;
    }
    run.exitCode = shell.exitCode();
    run.err = QString::fromLocal8Bit(shell.readAllStandardError());
    run.out = shell.readAllStandardOutput();
    return run;
}

// Waits for `condition`, with a generous guard.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer guard;
    guard.start();
    while (!condition()) {
        if (guard.elapsed() > 60000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

const char *const kTargets[] = {"v.csv", "a.csv", "b.xls", "c.pdf"};

// The run with `faults` injected, the trace itself thrown away.
QString strace(const QString &faults)
{
    return underStrace("-o /dev/null " + faults);
}

// Puts last quarter's outputs in `folder`: each with its own contents and mode.
std::map<QString, FileState> prepareOld(const QString &folder)
{
    std::map<QString, FileState> before;
    const mode_t modes[] = {0640, 0604, 0640, 0600};
    int i = 0;
    for (const char *name : kTargets) {
        const QString path = folder + u'/' + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("last quarter's " + QByteArray(name));
        file.close();
        ::chmod(QFile::encodeName(path).constData(), modes[i++]);
        before[QLatin1String(name)] = stateOf(path);
    }
    return before;
}

enum class Expect { AllOld, AllNew, OldWhereSaid };

// Checks every target against `before`. OldWhereSaid: a target standard error says "holds the new
// contents" has new contents, and its old file (inode, contents, mode) is at the name given; the
// others are old; the hidden files are exactly those named.
void expectState(Expect expect, const QString &folder, const std::map<QString, FileState> &before, const Shell &run,
                 bool modesKept = true)
{
    QStringList named;
    for (const auto &[name, old] : before) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder + u'/' + name;
        const FileState now = stateOf(path);
        bool isNew = expect == Expect::AllNew;
        if (expect == Expect::OldWhereSaid) {
            // Renamed aside (no hard links) and the new one not renamed in: the target is absent.
            const QRegularExpression line(QStringLiteral("\"%1\" (holds the new contents|is absent); its old contents are in \"([^\"]+)\"")
                                              .arg(QRegularExpression::escape(path)));
            const QRegularExpressionMatch match = line.match(run.err);
            isNew = match.hasMatch();
            if (isNew) {
                EXPECT_EQ(stateOf(match.captured(2)), old) << "the old contents where the message says";
                named << QFileInfo(match.captured(2)).fileName();
                if (match.captured(1) == QLatin1String("is absent")) {
                    EXPECT_FALSE(QFileInfo::exists(path));
                    continue;
                }
            } else {
                EXPECT_TRUE(run.err.contains(QStringLiteral("\"%1\" holds its old contents").arg(path))) << run.err.toStdString();
            }
        }
        if (isNew) {
            EXPECT_NE(now.contents, old.contents);
            EXPECT_FALSE(now.contents.isEmpty());
            if (modesKept) {
                EXPECT_EQ(now.mode, old.mode);
            }
        } else {
            EXPECT_EQ(now, old) << "not the old file as it was";
        }
    }
    named.sort();
    EXPECT_EQ(hiddenIn(folder), named);
}

class ReportOutputFaults : public testing::Test
{
protected:
    static void SetUpTestSuite() { fixture = std::make_unique<PracticeFixture>(QStringLiteral("output-faults"), manyVisits()); }
    static void TearDownTestSuite() { fixture.reset(); }
    static inline std::unique_ptr<PracticeFixture> fixture;

    static QString outputs(const QString &folder)
    {
        return QStringLiteral("--visits '%1/v.csv' --csv '%1/a.csv' --xls '%1/b.xls' --pdf '%1/c.pdf'").arg(folder);
    }
    static QString report(const QString &arguments)
    {
        return QStringLiteral("\"$REPORT\" --database '%1' --all %2").arg(fixture->tcpName(), arguments);
    }
};

struct FaultRow
{
    const char *name;
    QString faults; // strace's options; empty: no strace
    int exitCode;
    Expect expect;
    const char *errorContains;
};

TEST_F(ReportOutputFaults, EveryTargetAllNewAllOldOrOldWhereSaid)
{
    const QString renames = QStringLiteral("rename,renameat,renameat2");
    const FaultRow rows[] = {
        {"no fault", {}, 0, Expect::AllNew, ""},
        {"the third rename fails once: all put back",
         QStringLiteral("-e inject=%1:error=EIO:when=3").arg(renames), 4, Expect::AllOld, "b.xls\". rename: Input/output error"},
        {"renames fail from the third on: putting back fails too",
         QStringLiteral("-e inject=%1:error=EIO:when=3+").arg(renames), 4, Expect::OldWhereSaid, "b.xls\". rename: Input/output error"},
        {"the folder's sync fails: all put back", QStringLiteral("-e inject=fsync:error=EIO:when=5"), 4, Expect::AllOld, "fsync: Input/output error"},
        {"the folder's sync fails, then every rename",
         QStringLiteral("-e inject=fsync:error=EIO:when=5 -e inject=%1:error=EIO:when=5+").arg(renames), 4, Expect::OldWhereSaid,
         "fsync: Input/output error"},
        {"no hard links: the old files renamed aside", QStringLiteral("-e inject=link,linkat:error=EPERM"), 0, Expect::AllNew, ""},
        {"no hard links, the fourth rename fails once",
         QStringLiteral("-e inject=link,linkat:error=EPERM -e inject=%1:error=EIO:when=4").arg(renames), 4, Expect::AllOld,
         "a.csv\". rename: Input/output error"},
        {"no hard links, renames fail from the fourth on",
         QStringLiteral("-e inject=link,linkat:error=EPERM -e inject=%1:error=EIO:when=4+").arg(renames), 4, Expect::OldWhereSaid,
         "a.csv\". rename: Input/output error"},
        {"a link that fails otherwise: nothing changed", QStringLiteral("-e inject=link,linkat:error=EIO:when=2"), 4, Expect::AllOld,
         "link: Input/output error"},
    };
    for (const FaultRow &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const auto before = prepareOld(folder.path());
        const QString command = (row.faults.isEmpty() ? QString() : strace(row.faults)) + report(outputs(folder.path())) + " >/dev/null";
        const Shell run = runShell(command);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(row.errorContains))) << run.err.toStdString();
        expectState(row.expect, folder.path(), before, run);
    }
}

// A hidden file that cannot be removed (an append-only folder, a failing unlink) stays where it
// is and is named on standard error with what it holds; the outcome is the run's own.
TEST_F(ReportOutputFaults, HiddenFilesThatCannotBeRemovedAreNamed)
{
    const QString unlinkFails = QStringLiteral("-e inject=unlink,unlinkat:error=EPERM ");
    const FaultRow rows[] = {
        {"the run succeeds", unlinkFails, 0, Expect::AllNew, "old contents of"},
        {"the third rename fails once", unlinkFails + QStringLiteral("-e inject=rename,renameat,renameat2:error=EIO:when=3"), 4,
         Expect::AllOld, "new contents meant for"},
    };
    for (const FaultRow &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const auto before = prepareOld(folder.path());
        const Shell run = runShell(strace(row.faults) + report(outputs(folder.path())) + " >/dev/null");
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(row.errorContains))) << run.err.toStdString();
        QStringList named;
        const QRegularExpression line(QStringLiteral("\"([^\"]+)\" could not be removed \\(unlink: Operation not permitted\\); it holds (the "
                                                     "old contents of|the new contents meant for|nothing; it was made to try the place of) \"([^\"]+)\""));
        for (auto match = line.globalMatch(run.err); match.hasNext();) {
            const QRegularExpressionMatch one = match.next();
            named << QFileInfo(one.captured(1)).fileName();
            if (one.captured(2) == QLatin1String("the old contents of")) {
                const QString target = QFileInfo(one.captured(3)).fileName();
                ASSERT_TRUE(before.count(target)) << one.captured(3).toStdString();
                EXPECT_EQ(stateOf(one.captured(1)).contents, before.at(target).contents);
            }
        }
        for (const auto &[name, old] : before) {
            SCOPED_TRACE(name.toStdString());
            const FileState now = stateOf(folder.filePath(name));
            if (row.expect == Expect::AllNew)
                EXPECT_NE(now.contents, old.contents);
            else
                EXPECT_EQ(now, old);
        }
        named.sort();
        EXPECT_FALSE(named.isEmpty());
        EXPECT_EQ(hiddenIn(folder.path()), named) << run.err.toStdString();
    }
}

TEST_F(ReportOutputFaults, FullDisksStreamsAndPipes)
{
    struct Row
    {
        const char *name;
        std::function<QString(const QString &folder)> command;
        int exitCode;
        Expect expect;
        const char *errorContains;
    };
    const Row rows[] = {
        {"/dev/full as the workbook: written after the decision, fails, all put back",
         [](const QString &f) { return report(outputs(f).replace(f + "/b.xls", "/dev/full")) + " >/dev/null"; }, 4, Expect::AllOld,
         "\"/dev/full\". write: No space left on device"},
        {"a pipe nobody reads as the csv: refused at once, no hang",
         [](const QString &f) { return "mkfifo '" + f + "/p' && " + report(outputs(f).replace(f + "/a.csv", f + "/p")) + " >/dev/null"; },
         4, Expect::AllOld, "open: No such device or address"},
        {"standard output closed early: EPIPE, all put back",
         [](const QString &f) { return report(outputs(f).replace(f + "/v.csv", "-")) + " | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}"; },
         4, Expect::AllOld, "standard output could not be written: Broken pipe"},
        {"standard output is /dev/full", [](const QString &f) { return report(outputs(f)) + " >/dev/full"; }, 4, Expect::AllOld,
         "No space left on device"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        auto before = prepareOld(folder.path());
        const Shell run = runShell(row.command(folder.path()));
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(row.errorContains))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << "one line: " << run.err.toStdString();
        QDir(folder.path()).remove(QStringLiteral("p"));
        expectState(row.expect, folder.path(), before, run);
    }

    // /dev/stdout appended to a log: the log is not replaced, it gets the CSV after what it held.
    {
        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("log.txt"));
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier lines\n");
        file.close();
        const FileState old = stateOf(log);
        const Shell run = runShell(report(QStringLiteral("--csv /dev/stdout")) + " >> '" + log + "'");
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const FileState now = stateOf(log);
        EXPECT_EQ(now.inode, old.inode);
        EXPECT_TRUE(now.contents.startsWith("earlier lines\n\"Prov ID\",")) << now.contents.left(200).toStdString();
        EXPECT_EQ(hiddenIn(folder.path()), QStringList());
        // A run that fails (its workbook cannot be put in place) writes nothing into the stream.
        const Shell failed = runShell(strace(QStringLiteral("-e inject=rename,renameat,renameat2:error=EIO"))
                                      + report(QStringLiteral("--csv /dev/stdout --xls '%1/b.xls'").arg(folder.path())) + " >> '" + log + "'");
        EXPECT_EQ(failed.exitCode, 4) << failed.err.toStdString();
        EXPECT_EQ(stateOf(log), now);
    }

    // A small file system fills up while the visit list is written: nothing changes.
    if (::geteuid() == 0) {
        QTemporaryDir mountPoint;
        const Shell mount = runShell("mount -t tmpfs -o size=96k tmpfs '" + mountPoint.path() + "'");
        if (mount.exitCode == 0) {
            auto before = prepareOld(mountPoint.path());
            const Shell run = runShell(report(outputs(mountPoint.path())) + " >/dev/null");
            EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("No space left on device"))) << run.err.toStdString();
            expectState(Expect::AllOld, mountPoint.path(), before, run);
            runShell("umount '" + mountPoint.path() + "'");
        }
    }
}

TEST_F(ReportOutputFaults, SignalsHeldAtTheSecondRenameOrAFullPipePutEverythingBack)
{
    // Every rename from the second on waits 1 s; the signal comes once the first target was
    // replaced, while the next rename waits. From the second on, not the second alone: a rename
    // of a library's own (a font cache written on the way) may come first and take the delay.
    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        const auto before = prepareOld(folder.path());
        const Shell run = runShell(strace(QStringLiteral("-e inject=rename,renameat,renameat2:delay_enter=1000000:when=2+"))
                                     + report(outputs(folder.path())) + " >/dev/null",
                                 [&](qint64 pid) {
                                     // The first rename done, whichever target it was.
                                     ASSERT_TRUE(waitFor([&] {
                                         for (const auto &[name, old] : before)
                                             if (stateOf(folder.filePath(name)).inode != old.inode)
                                                 return true;
                                         return false;
                                     }));
                                     ::kill(pid_t(pid), signal);
                                 });
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err.toStdString();
        expectState(Expect::AllOld, folder.path(), before, run);
    }
    // Standard output is a pipe that is not read: the write blocks after the decision; a signal
    // still takes effect at once.
    {
        QTemporaryDir folder;
        const auto before = prepareOld(folder.path());
        const QString fifo = folder.filePath(QStringLiteral("out"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString visits = folder.filePath(QStringLiteral("v.csv"));
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // never read
        ASSERT_GE(reader, 0);
        const Shell run = runShell(report(outputs(folder.path()).replace(visits, "-")) + " > '" + fifo + "'", [&](qint64 pid) {
            ASSERT_TRUE(waitFor([&] { return stateOf(folder.filePath("a.csv")).inode != before.at("a.csv").inode; }));
            ::kill(pid_t(pid), SIGTERM);
        });
        ::close(reader);
        EXPECT_EQ(run.exitCode, 143) << run.err.toStdString();
        QFile::remove(fifo);
        auto others = before;
        others.erase(QStringLiteral("v.csv"));
        expectState(Expect::AllOld, folder.path(), others, run);
    }
}

// The pack: in place only once its line is printed and its folder synced; every message names the
// pack as the user gave it.
TEST_F(ReportOutputFaults, PackTakenBackWhenItsLineOrSyncFails)
{
    const auto expectNoPack = [](const QString &folder, const Shell &run) {
        EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(folder + "/pack")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("/proc/"))) << run.err.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    };
    {
        SCOPED_TRACE("the line cannot be printed");
        QTemporaryDir folder;
        expectNoPack(folder.path(), runShell(report("--audit-pack '" + folder.path() + "/pack'") + " >/dev/full"));
    }
    {
        SCOPED_TRACE("the sync of the folder holding the pack fails");
        QTemporaryDir folder;
        QTemporaryDir trace;
        const Shell counted = runShell(underStrace("-e trace=fsync -o '" + trace.path() + "/t'") + report("--audit-pack '" + folder.path() + "/pack'")
                                       + " >/dev/null");
        ASSERT_EQ(counted.exitCode, 0) << counted.err.toStdString();
        const int last = int(readFile(trace.path() + "/t").count("fsync("));
        QDir(folder.path() + "/pack").removeRecursively();
        expectNoPack(folder.path(), runShell(strace(QStringLiteral("-e inject=fsync:error=EIO:when=%1").arg(last))
                                             + report("--audit-pack '" + folder.path() + "/pack'") + " >/dev/null"));
    }
    if (::geteuid() == 0) {
        SCOPED_TRACE("a full disk");
        QTemporaryDir mountPoint;
        if (runShell("mount -t tmpfs -o size=96k tmpfs '" + mountPoint.path() + "'").exitCode == 0) {
            const Shell run = runShell(report("--audit-pack '" + mountPoint.path() + "/pack'") + " >/dev/null");
            expectNoPack(mountPoint.path(), run);
            EXPECT_TRUE(run.err.contains(QStringLiteral("No space left on device"))) << run.err.toStdString();
            runShell("umount '" + mountPoint.path() + "'");
        }
    }
}

// A pack that fails where its unfinished folder cannot be removed either (an append-only folder)
// names that folder, which holds patient data, instead of leaving it in silence.
TEST_F(ReportOutputFaults, AnUnfinishedPackThatCannotBeRemovedIsNamed)
{
    QTemporaryDir folder;
    const Shell run = runShell(strace(QStringLiteral("-e inject=rename,renameat,renameat2:error=EPERM "
                                                     "-e inject=unlink,unlinkat,rmdir:error=EPERM"))
                               + report("--audit-pack '" + folder.path() + "/pack'") + " >/dev/null");
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("The unfinished pack \"([^\"]+)\" could not be removed")).match(run.err);
    ASSERT_TRUE(named.hasMatch()) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(named.captured(1)).isDir());
    EXPECT_EQ(hiddenIn(folder.path()), QStringList{QFileInfo(named.captured(1)).fileName()});
    QDir(named.captured(1)).removeRecursively();
}

TEST_F(ReportOutputFaults, TheDatabaseIsNeverAnOutput)
{
    const QString database = fixture->path();
    const FileState before = stateOf(database);
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("telvosetup.ini"));
    QFile ini(config);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[IB]\nNetPathMed=localhost:" + QFile::encodeName(fixture->folder()) + "\n");
    ini.close();
    const QString medical = fixture->folder() + QStringLiteral("medical.gdb");
    ASSERT_EQ(::symlink(QFile::encodeName(database).constData(), QFile::encodeName(folder.filePath("link.gdb")).constData()), 0);
    const QStringList names = {"inet://127.0.0.1/" + database, "inet4://localhost/" + database, "inet6://[::1]/" + database,
                               "xnet://" + database, "[::1]:" + database, "[::1]/3050:" + database, "localhost/3050:" + database,
                               QString::fromLocal8Bit(qgetenv("HOSTNAME").isEmpty() ? QByteArray("localhost") : qgetenv("HOSTNAME")) + ":" + database,
                               database};
    for (const QString &name : names) {
        for (const QString &option : QStringList{"--csv", "--xls", "--visits", "--pdf"}) {
            for (const QString &target : {database, folder.filePath("link.gdb")}) {
                SCOPED_TRACE((name + " " + option + " " + target).toStdString());
                const Shell run = runShell(QStringLiteral("\"$REPORT\" --database '%1' %2 '%3'").arg(name, option, target));
                EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains(option + " and --database name the same file")) << run.err.toStdString();
            }
        }
    }
    // An alias of the server's configuration for the database, with and without a host: the
    // server opens it (the figures come), and no output may be its file.
    if (QFile conf(QStringLiteral("/etc/firebird/3.0/databases.conf")); conf.open(QIODevice::ReadWrite)) {
        const QByteArray kept = conf.readAll();
        const QByteArray alias = "bresolan_test_" + QByteArray::number(::getpid());
        conf.write("\n" + alias + " = " + QFile::encodeName(database) + "\n");
        conf.close();
        const auto restore = qScopeGuard([&] {
            QFile back(conf.fileName());
            if (back.open(QIODevice::WriteOnly | QIODevice::Truncate))
                back.write(kept);
        });
        const QString tcpAlias = "127.0.0.1:" + QString::fromLatin1(alias);
        const Shell works = runShell(QStringLiteral("\"$REPORT\" --database '%1' --all --tsv >/dev/null").arg(tcpAlias));
        EXPECT_EQ(works.exitCode, 0) << "the server does not know the alias: " << works.err.toStdString();
        for (const QString &name : {tcpAlias, QString::fromLatin1(alias)}) {
            SCOPED_TRACE(name.toStdString());
            const Shell run = runShell(QStringLiteral("\"$REPORT\" --database '%1' --csv '%2'").arg(name, database));
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("--csv and --database name the same file")) << run.err.toStdString();
        }
    }
    // The configured database (NetPathMed and medical.gdb), when that is the file.
    if (QFileInfo(medical).exists()) {
        const Shell run = runShell(QStringLiteral("\"$REPORT\" --config '%1' --xls '%2'").arg(config, medical));
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    }
    EXPECT_EQ(stateOf(database).inode, before.inode) << "the database file was replaced";
    EXPECT_EQ(stateOf(database).mode, before.mode);
    // The window's Export shares the check.
    EXPECT_THROW(refuseDatabaseAsOutput(folder.filePath("link.gdb"), "inet://127.0.0.1/" + database), BresolanError);
    EXPECT_NO_THROW(refuseDatabaseAsOutput(folder.filePath("other.csv"), "inet://127.0.0.1/" + database));
    EXPECT_NO_THROW(refuseDatabaseAsOutput(database, "dbserver.example:" + database));
}

// An exFAT file system (no hard links) on a loop device: replacing last quarter's exports works,
// all or none; the window's Export (exportCsv) replaces its file there too.
TEST_F(ReportOutputFaults, ExFatStickWithoutHardLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an exFAT image needs root";
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("stick.img"));
    const QString stick = work.filePath(QStringLiteral("stick"));
    QDir().mkpath(stick);
    const Shell mount = runShell(QStringLiteral("truncate -s 32M '%1' && mkfs.exfat '%1' >/dev/null && loop=$(losetup -f --show '%1') "
                                              "&& echo $loop > '%1.loop' && mount.exfat-fuse $loop '%2' 2>&1")
                                   .arg(image, stick));
    if (mount.exitCode != 0)
        GTEST_SKIP() << "no loop device or FUSE here: " << mount.err.toStdString() << mount.out.toStdString();
    const auto cleanUp = qScopeGuard([&] {
        runShell(QStringLiteral("umount '%1'; losetup -d $(cat '%2.loop')").arg(stick, image));
    });
    // Hard links are refused there, as on the stick.
    ASSERT_NE(::link(QFile::encodeName(stick + "/x").constData(), QFile::encodeName(stick + "/y").constData()), 0);

    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the fourth rename fails" : "no fault");
        const auto before = prepareOld(stick);
        const QString faults = failing ? strace(QStringLiteral("-e inject=rename,renameat,renameat2:error=EIO:when=4")) : QString();
        const Shell run = runShell(faults + report(outputs(stick)) + " >/dev/null");
        EXPECT_EQ(run.exitCode, failing ? 4 : 0) << run.err.toStdString() << hiddenIn(stick).join(' ').toStdString();
        expectState(failing ? Expect::AllOld : Expect::AllNew, stick, before, run, false);
    }
    // The window's Export: one file, replaced by a rename.
    {
        const QString grid = stick + QStringLiteral("/grid.csv");
        QFile old(grid);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("last quarter");
        old.close();
        GridSnapshot snapshot;
        EXPECT_NO_THROW(exportCsv(snapshot, grid));
        EXPECT_NE(readFile(grid), "last quarter");
        EXPECT_EQ(hiddenIn(stick), QStringList());
    }
}

} // namespace
