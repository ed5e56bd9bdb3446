// Where bresolan-report puts a pack and a visit list: names resolved as the kernel resolves them,
// taken byte for byte, the temporary name always short enough, every refusal before the
// database is read, an empty folder's mode, owner and group kept, and visit lines never readable
// by others whatever the umask.
#include "PacedPractice.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

struct ShellRun
{
    int exitCode = -1;
    QString err;
};

// Runs `script` with /bin/sh in `folder`, so that names can hold any byte ($REPORT is the program).
ShellRun shell(const QString &folder, const QString &script, int timeoutMs = 60000)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("REPORT"), QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

mode_t modeOf(const QByteArray &path)
{
    struct stat status{};
    return ::lstat(path.constData(), &status) == 0 ? status.st_mode : 0;
}

bool isPack(const QByteArray &path)
{
    return ::access((path + "/manifest.json").constData(), F_OK) == 0;
}

PracticeData oneVisit()
{
    PracticeData data;
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    data.providers.push_back({1, QStringLiteral("Provider 1, MD"), 1});
    data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), 1, 1, {}, {}});
    return data;
}

class ReportPackFolders : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        quick = std::make_unique<PracticeFixture>(QStringLiteral("pack-folders"), oneVisit());
        // A database whose count takes minutes: a refusal that comes after reading never comes.
        slowFolder = std::make_unique<QTemporaryDir>(fixtureFolder() + QStringLiteral("/pack-folders-slow-XXXXXX"));
        ::chmod(slowFolder->path().toLocal8Bit().constData(), 0777);
        slow = QStringLiteral("127.0.0.1:") + slowFolder->filePath(QStringLiteral("medical.gdb"));
        createPacedPractice(slow, oneVisit());
        setPace(slow, kPaceSlow);
    }
    static void TearDownTestSuite()
    {
        quick.reset();
        slowFolder.reset();
    }
    static inline std::unique_ptr<PracticeFixture> quick;
    static inline std::unique_ptr<QTemporaryDir> slowFolder;
    static inline QString slow;
};

TEST_F(ReportPackFolders, TargetsAsTheKernelResolvesThem)
{
    const QString longName = QString(240, u'n');
    // `setup` runs first in an empty folder; `target` is a shell word.
    const struct { const char *what; QString setup; QString target; int exitCode; const char *errPart; QByteArray packAt; } cases[] = {
        {"new folder with a trailing slash", "", "packC/", 0, "", "packC"},
        {"existing empty folder with a trailing slash", "mkdir packB", "packB/", 0, "", "packB"},
        {"a 240-byte name", "", longName, 0, "", longName.toUtf8()},
        {"a name that is not UTF-8", "", "\"$(printf 'pk\\377')\"", 0, "", "pk\xff"},
        {"a link to an empty folder", "mkdir real && ln -s real link", "link", 0, "", "real"},
        {"a link with a trailing slash", "mkdir real && ln -s real link", "link/", 0, "", "real"},
        {"x/../p2 with x missing", "", "x/../p2", 4, "Cannot create folder \"x/../p2\". No such file or directory", ""},
        {"a folder that is missing", "", "missing/p", 4, "No such file or directory", ""},
        {"a folder that is not empty", "mkdir full && touch full/f", "full", 4, "\"full\" exists and is not an empty folder", ""},
        {"a file", "touch afile", "afile", 4, "\"afile\" exists and is not an empty folder", ""},
        {"a link to a file", "touch afile && ln -s afile link", "link", 4, "exists and is not an empty folder", ""},
        {"the root folder", "", "/", 4, "Cannot create folder \"/\"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const bool refused = c.exitCode != 0;
        const QString setup = c.setup.isEmpty() ? QStringLiteral(":") : c.setup;
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const ShellRun run = shell(folder.path(), QStringLiteral("%1 && exec \"$REPORT\" --database '%2' --audit-pack %3")
                                                      .arg(setup, refused ? slow : quick->tcpName(), c.target),
                                   refused ? 10000 : 60000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString() << (run.exitCode == -1 ? "(it read the database first)" : "");
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.errPart))) << run.err.toStdString();
        const QByteArray root = QFile::encodeName(folder.path()) + '/';
        if (!refused) {
            EXPECT_TRUE(isPack(root + c.packAt));
            if (c.setup.contains(QStringLiteral("ln -s"))) {
                EXPECT_TRUE(S_ISLNK(modeOf(root + "link"))) << "the link stays a link";
            }
        }
        // Nothing hidden beside the target, whatever the outcome.
        for (const QString &name : QDir(folder.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        if (refused && c.setup.isEmpty()) { // nothing made
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        }
        shell(folder.path(), QStringLiteral("rm -rf -- *")); // names Qt cannot spell
    }
}

TEST_F(ReportPackFolders, OutputFilesAreCheckedBeforeTheDatabaseIsRead)
{
    // Against the database whose count takes minutes: each refusal comes at once.
    for (const char *option : {"--csv", "--xls", "--pdf", "--visits"}) {
        for (const char *target : {"missing/out", "afolder", "x/../out"}) {
            SCOPED_TRACE(testing::Message() << option << " " << target);
            QTemporaryDir folder;
            const ShellRun run = shell(folder.path(), QStringLiteral("mkdir afolder && exec \"$REPORT\" --database '%1' %2 %3")
                                                          .arg(slow, QString::fromUtf8(option), QString::fromUtf8(target)),
                                       10000);
            EXPECT_EQ(run.exitCode, 4) << run.err.toStdString() << (run.exitCode == -1 ? "(it read the database first)" : "");
            const QString message = option == QLatin1String("--xls") ? QStringLiteral("Can't create the export output file.\n")
                                                                     : QStringLiteral("Cannot create file \"%1\". ").arg(QString::fromUtf8(target));
            EXPECT_TRUE(run.err.startsWith(message)) << run.err.toStdString();
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{"afolder"});
        }
    }
}

TEST_F(ReportPackFolders, VisitLinesAreNeverReadableByOthers)
{
    // A group this process may give a folder: its own, or another it belongs to.
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    gid_t otherGroup = ::getegid();
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid())
            otherGroup = groups[i];
    if (::geteuid() == 0)
        if (const group *firebird = ::getgrnam("firebird"))
            otherGroup = firebird->gr_gid;

    const struct { const char *what; const char *umask; const char *setup; mode_t folder; mode_t files; bool otherGroup; } cases[] = {
        {"umask 0", "000", ": %1", 0750, 0640, false},
        {"umask 022", "022", ": %1", 0750, 0640, false},
        {"umask 077", "077", ": %1", 0700, 0600, false},
        {"an empty folder 2770 of another group", "000", "mkdir p && chmod 2770 p && chgrp %1 p", 02770, 0640, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const ShellRun run = shell(folder.path(), QStringLiteral("umask %1 && %2 && \"$REPORT\" --database '%3' --audit-pack p && "
                                                                  "exec \"$REPORT\" --database '%3' --visits \"$(printf 'v\\377.csv')\"")
                                                      .arg(QString::fromUtf8(c.umask), QString::fromUtf8(c.setup).arg(otherGroup),
                                                           quick->tcpName()));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QByteArray root = QFile::encodeName(folder.path()) + '/';
        EXPECT_EQ(modeOf(root + "p") & 07777, c.folder);
        struct stat status{};
        ASSERT_EQ(::stat((root + "p").constData(), &status), 0);
        EXPECT_EQ(status.st_gid, c.otherGroup ? otherGroup : ::getegid());
        for (const char *name : {"manifest.json", "report.pdf", "providers.csv", "providers.xls", "visits.csv"})
            EXPECT_EQ(modeOf(root + "p/" + name) & 07777, c.files) << name;
        EXPECT_EQ(modeOf(root + "v\xff.csv") & 07777, c.files) << "the visit list, under its name byte for byte";
        shell(folder.path(), QStringLiteral("rm -rf -- *"));
    }
}

TEST_F(ReportPackFolders, OneTargetOneOutputRefusedBeforeAnythingIsRead)
{
    // $DB is the database whose count takes minutes, $FILE its file: each refusal comes at once.
    const struct { const char *what; const char *setup; const char *arguments; const char *options; } cases[] = {
        {"one new name three times", ":", "--database \"$DB\" --csv same.out --xls same.out --visits same.out", "--csv and --xls"},
        {"a link to a new file", "ln -s same.out link.out", "--database \"$DB\" --csv link.out --xls same.out", "--csv and --xls"},
        {"a link to a file", "echo old > same.out && ln -s same.out link.out", "--database \"$DB\" --pdf link.out --visits same.out",
         "--pdf and --visits"},
        {"a hard link", "echo old > same.out && ln same.out other.out", "--database \"$DB\" --csv same.out --pdf other.out",
         "--csv and --pdf"},
        {"through ..", "mkdir sub", "--database \"$DB\" --csv sub/../g.csv --xls g.csv", "--csv and --xls"},
        {"the database file", ":", "--database \"$DB\" --csv \"$FILE\"", "--csv and --database"},
        {"the backup", "echo old > m.fbk", "--backup m.fbk --visits ./m.fbk", "--visits and --backup"},
        {"the pack folder and the backup", "mkdir p && ln -s . p/here && echo old > m.fbk", "--backup p/here/../m.fbk --audit-pack m.fbk",
         "--audit-pack and --backup"},
    };
    const QString file = slow.section(u':', 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        shell(folder.path(), QString::fromUtf8(c.setup));
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const ShellRun run = shell(folder.path(), QStringLiteral("DB='%1'; FILE='%2'; exec \"$REPORT\" %3")
                                                      .arg(slow, file, QString::fromUtf8(c.arguments)), 10000);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString() << (run.exitCode == -1 ? "(it read the database first)" : "");
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("bresolan-report: %1 name the same file\n").arg(QString::fromUtf8(c.options))))
            << run.err.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QFile old(folder.filePath("same.out"));
        if (old.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(old.readAll(), "old\n");
        }
    }
}

TEST_F(ReportPackFolders, StandardOutputThatCannotBeWrittenPutsTheFilesBack)
{
    // The files were in place when writing standard output failed: they go back to what they were.
    for (const char *stdoutOption : {"", "--csv -", "--visits -"}) {
        SCOPED_TRACE(stdoutOption);
        QTemporaryDir folder;
        shell(folder.path(), QStringLiteral("echo old > g.xls && chmod 604 g.xls"));
        const ShellRun run = shell(folder.path(), QStringLiteral("exec \"$REPORT\" --database '%1' --pdf g.pdf --xls g.xls %2 >/dev/full")
                                                      .arg(quick->tcpName(), QString::fromUtf8(stdoutOption)));
        EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith("bresolan-report: standard output could not be written: No space left on device\n"))
            << run.err.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"g.xls"});
        QFile old(folder.filePath("g.xls"));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old\n");
        EXPECT_EQ(modeOf(QFile::encodeName(folder.filePath("g.xls"))) & 07777, 0604u);
    }
}

TEST_F(ReportPackFolders, APackSetUpThatFailsForAnotherUserLeavesNothing)
{
    // An empty folder of root's, in a folder anyone may write to: another user cannot give the
    // pack its owner, and the hidden folder made for the pack goes again.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    QTemporaryDir folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    const ShellRun run = shell(folder.path(), QStringLiteral("mkdir pack && exec setpriv --reuid=nobody --regid=nogroup --clear-groups "
                                                             "\"$REPORT\" --database '%1' --audit-pack pack").arg(quick->tcpName()));
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot give the pack the owner and group of \"pack\". Operation not permitted")))
        << run.err.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"pack"});
    EXPECT_EQ(QDir(folder.filePath("pack")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace
