// Backups read and restored in-process: the header record, the private folders and their stale
// leftovers, and a restore that stops, fails or succeeds leaving only what it should.
#include "base/BresolanError.h"
#include "db/BackupHeader.h"
#include "db/RestoredCopy.h"
#include "db/RestoreFolders.h"
#include "db/WorkerSandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// Builds one tagged item as the header reader expects it: a code byte, a single length byte, then
// the value; because the length is one char, only values of up to 255 bytes get their true length.
QByteArray item(char code, const QByteArray &value)
{
    return QByteArray(1, code) + QByteArray(1, static_cast<char>(value.size())) + value;
}

QByteArray format(int version)
{
    // A code-2 item of four bytes whose first byte is the version and whose other three are zero,
    // so format(10) gives the bytes 02 04 0a 00 00 00.
    return item(2, QByteArray::fromHex("00000000").replace(0, 1, QByteArray(1, static_cast<char>(version))));
}

TEST(BackupHeader, ReadsWhatTheBackupSaysOfItselfAndRefusesOtherFiles)
{
    // A leading zero byte, the format item, a code-4 item, the database name under code 7 and the
    // time under code 1, then a zero byte and trailing bytes that stand for the rest of the backup
    // and must not disturb the reading.
    const QByteArray good = QByteArray(1, 0) + format(10) + item(4, QByteArray::fromHex("01000000")) +
                            item(7, "/srv/gdbmed/medical.gdb") + item(1, "Sun Mar 31 23:05:12 2019") + QByteArray(1, 0) +
                            "\x0e\x0e rest of the backup";
    const BackupHeader header = readBackupHeader(good);
    EXPECT_EQ(header.formatVersion, 10);
    EXPECT_EQ(header.databaseName, "/srv/gdbmed/medical.gdb");
    EXPECT_EQ(header.madeAt, "Sun Mar 31 23:05:12 2019");

    // Only an empty input has its own reason; every other refusal shares one message, which is
    // compared exactly.
    const struct { const char *what; QByteArray bytes; const char *reason; } bad[] = {
        {"empty", QByteArray(), "it is empty"},
        {"text", "create database 'x';", "it is not a Firebird backup"},
        {"a database's header page", QByteArray::fromHex("0100003900000000"), "it is not a Firebird backup"},
        {"no format first", QByteArray(1, 0) + item(7, "x") + QByteArray(1, 0), "it is not a Firebird backup"},
        {"header cut short", good.left(20), "it is not a Firebird backup"},
        {"length past the end", QByteArray(1, 0) + format(10) + "\x07\x40/srv", "it is not a Firebird backup"},
        {"format zero", QByteArray(1, 0) + format(0) + QByteArray(1, 0), "it is not a Firebird backup"},
    };
    // Any case that returns normally is a failure, since every one of these inputs must throw.
    for (const auto &c : bad) {
        SCOPED_TRACE(c.what);
        try {
            readBackupHeader(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const BresolanError &e) {
            EXPECT_EQ(e.message(), c.reason);
        }
    }
}

QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed too, and the result is sorted by name so that it can be
    // compared with an exact list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// lstat reports a symbolic link itself rather than its target, and the mask keeps the permission
// bits together with setuid, setgid and sticky, dropping the file type.
mode_t modeOf(const QString &path)
{
    struct stat status{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// The number of a process that has ended.
long endedProcess()
{
    // Waiting for /bin/true to finish means the returned number belonged to a process that has
    // already exited.
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    child.waitForStarted();
    const qint64 pid = child.processId();
    child.waitForFinished();
    return static_cast<long>(pid);
}

QString ownStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    EXPECT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces, so the split starts after the last ')', and
    // +2 skips it and the space; index 19 from there is the 22nd field, the process's start time.
    return QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2)).split(u' ').at(19);
}

TEST(RestoreFolders, PrivateRootAndOnlyTheCopiesOfEndedRunsRemoved)
{
    QTemporaryDir top;
    const QString root = top.filePath(QStringLiteral("cache/bresolan/restored"));
    // The first call creates the nested folders; the second, after the mode has been opened to
    // 0755, must narrow it back to 0700.
    preparePrivateRoot(root);
    EXPECT_EQ(modeOf(root), 0700u);
    ::chmod(QFile::encodeName(root).constData(), 0755);
    preparePrivateRoot(root);
    EXPECT_EQ(modeOf(root), 0700u) << "an existing root is made private again";

    // Copy folders are named pid-start-suffix: here an ended process's number, our own number with
    // our real start time, our own number with a start time of 1 that stands for an earlier holder
    // of the same number, and a name outside the pattern.
    const QString dead = QStringLiteral("%1/%2-12345-AbC123").arg(root).arg(endedProcess());
    const QString alive = QStringLiteral("%1/%2-%3-XyZ789").arg(root).arg(::getpid()).arg(ownStart());
    const QString reused = QStringLiteral("%1/%2-1-QrS456").arg(root).arg(::getpid()); // same number, other start
    const QString foreign = root + QStringLiteral("/notes");
    for (const QString &folder : {dead, alive, reused, foreign}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        // Each folder holds a file, so a removal has to take non-empty folders.
        QFile file(folder + QStringLiteral("/restored.fdb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Only the ended process's folder and the one with the mismatched start time count as stale;
    // the folder of the running process and the name outside the pattern stay.
    EXPECT_EQ(removeStaleCopies(root), 2);
    EXPECT_EQ(entries(root), QStringList({QFileInfo(alive).fileName(), QStringLiteral("notes")}));

    {
        // A CopyFolder makes its own private folder under the root, named from this process's
        // number, and takes it away when it is destroyed.
        CopyFolder copy(root);
        EXPECT_EQ(modeOf(copy.path()), 0700u);
        EXPECT_EQ(removeStaleCopies(root), 0) << "a running process's copy stays";
        EXPECT_TRUE(QFileInfo(copy.path()).fileName().startsWith(QString::number(::getpid()) + u'-'));
    }
    EXPECT_EQ(entries(root).size(), 2) << "the copy's folder goes with the object";

    const QString link = top.filePath(QStringLiteral("link"));
    // The link points at a valid private root, so the refusal can only come from the root being a
    // link.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_THROW(preparePrivateRoot(link), BresolanError) << "a symbolic link as the root";
}

TEST(RestoreFolders, EveryFolderFromTheBaseDownIsTheUsersOwnUnlinkedAndClosedToOthers)
{
    QTemporaryDir top; // the base: the deepest folder that exists above the root
    const QString middle = top.filePath(QStringLiteral("cache"));
    const QString root = middle + QStringLiteral("/bresolan/restored");
    const QString elsewhere = top.filePath(QStringLiteral("elsewhere"));
    const auto encoded = [](const QString &path) { return QFile::encodeName(path); };
    struct Case
    {
        const char *what;
        std::function<void()> make;
        QString reason; // empty: accepted
    };
    // Each case builds the middle folder in its own way, and an expected refusal quotes the
    // offending path in full.
    std::vector<Case> cases = {
        {"own folders", [&] { QDir().mkpath(middle); }, {}},
        {"a linked middle folder",
         [&] {
             QDir().mkpath(elsewhere);
             ::symlink(encoded(elsewhere).constData(), encoded(middle).constData());
         },
         middle + " is a symbolic link, not a folder of this user's own"},
        {"a middle folder open to others",
         [&] {
             QDir().mkpath(middle);
             ::chmod(encoded(middle).constData(), 0777);
         },
         "the folder " + middle + " can be written by other users"},
    };
    if (::getuid() == 0) // only root can give a folder to another user
        cases.push_back({"a foreign middle folder",
                         [&] {
                             QDir().mkpath(middle);
                             ::chmod(encoded(middle).constData(), 0755);
                             // Hands the folder to another user id and leaves its group unchanged.
                             ASSERT_EQ(::chown(encoded(middle).constData(), 65534, static_cast<gid_t>(-1)), 0);
                         },
                         middle + " is not a folder of this user's own"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left: the middle folder, or a link in its place, and the
        // link's target.
        std::filesystem::remove_all(encoded(middle).toStdString());
        ::unlink(encoded(middle).constData());
        std::filesystem::remove_all(encoded(elsewhere).toStdString());
        c.make();
        try {
            preparePrivateRoot(root);
            EXPECT_TRUE(c.reason.isEmpty()) << "accepted";
            EXPECT_EQ(modeOf(root), 0700u);
        } catch (const BresolanError &e) {
            EXPECT_EQ(e.message(), c.reason);
        }
        // Checked after every case, whether it was accepted or refused, so a refusal must come
        // before anything is created under the link.
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/bresolan"))) << "nothing made through the link";
    }
    ::unlink(encoded(middle).constData());

    // Without HOME the password database names the home folder.
    const QByteArray home = qgetenv("HOME");
    // An empty HOME is treated as unset, so homeFolder has to fall back to the password database
    // entry.
    qputenv("HOME", "");
    const struct passwd *entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(homeFolder(), QFile::decodeName(entry->pw_dir));
    qputenv("HOME", home);
    EXPECT_EQ(homeFolder(), QFile::decodeName(home));
}

// A small database backed up with gbak, made embedded in a private folder.
QString backupOfSmallDatabase(const QTemporaryDir &folder)
{
    // isql reads the script from standard input and creates the database with one row holding 7;
    // gbak -b then writes the backup, and its error output is shown if it fails.
    const QString database = folder.filePath(QStringLiteral("small.fdb"));
    const QString backup = folder.filePath(QStringLiteral("small.fbk"));
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    isql.write(QStringLiteral("create database '%1';\ncreate table t (id integer);\ninsert into t values (7);\ncommit;\n")
                   .arg(database)
                   .toUtf8());
    isql.closeWriteChannel();
    EXPECT_TRUE(isql.waitForFinished(60000));
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), database, backup});
    EXPECT_TRUE(gbak.waitForFinished(60000));
    EXPECT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
    return backup;
}

TEST(RestoredCopy, RestoresIntoAPrivateFolderAndLeavesNothingOnFailureOrStop)
{
    QTemporaryDir folder;
    const QString backup = backupOfSmallDatabase(folder);
    const QString root = folder.filePath(QStringLiteral("restored"));
    QFile file(backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QDateTime backupTime = QFileInfo(backup).lastModified();

    QString copyFolder;
    {
        // The progress hook keeps only the latest count, so the check below shows that the last
        // report covered every byte of the backup.
        qint64 lastRead = 0;
        RestoreHooks hooks;
        hooks.progress = [&lastRead](const RestoreProgress &p) { lastRead = p.bytesRead; };
        RestoredCopy copy(backup, hooks, root);
        copyFolder = copy.folder();
        // The header names the file the backup was made from, not the restored copy.
        EXPECT_EQ(copy.header().databaseName, folder.filePath(QStringLiteral("small.fdb")));
        EXPECT_FALSE(copy.header().madeAt.isEmpty());
        EXPECT_EQ(lastRead, bytes.size());
        EXPECT_TRUE(QFile::exists(copy.databaseName()));
        EXPECT_EQ(modeOf(copyFolder), 0700u);
        QProcess isql;
        // Querying the restored file proves that the data came through, not just that a file
        // exists.
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), copy.databaseName()});
        isql.write("set heading off;\nselect id from t;\n");
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(isql.readAllStandardOutput()).simplified(), "7");
    }
    // Once the copy is destroyed its folder must be gone.
    EXPECT_FALSE(QFileInfo::exists(copyFolder));
    EXPECT_EQ(QFileInfo(backup).lastModified(), backupTime) << "the backup is only read";

    const QString truncated = folder.filePath(QStringLiteral("cut.fbk"));
    {
        QFile cut(truncated);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Half of a valid backup: the header reads, but the restore runs out of data.
        cut.write(bytes.left(bytes.size() / 2));
    }
    // The flag is already set when the restore begins.
    std::atomic<bool> stop{true};
    RestoreHooks stopping;
    stopping.stop = &stop;
    const struct { const char *what; QString file; RestoreHooks hooks; const char *reason; } failing[] = {
        {"truncated", truncated, {}, "the backup is truncated"},
        {"stopped", backup, stopping, "the restore was stopped"},
    };
    for (const auto &c : failing) {
        SCOPED_TRACE(c.what);
        try {
            RestoredCopy copy(c.file, c.hooks, root);
            ADD_FAILURE() << "restored";
        } catch (const BresolanError &e) {
            // Only the start of the message is fixed; what follows it may vary.
            EXPECT_TRUE(e.message().startsWith(c.reason)) << e.message().toStdString();
        }
        // The root must be empty after each failure, so a constructor that throws leaves no folder
        // behind.
        EXPECT_EQ(entries(root), QStringList()) << "nothing left behind";
    }
}

// What a worker can still do once its sandbox is in place, tried in a child process: each bit of
// the exit status is one thing that went as it must.
TEST(WorkerSandbox, KeepsTheWorkerToItsFolderWithoutNetworkAndWithinItsFileSize)
{
    // The secret lies in a separate temporary folder, outside the folder the worker is confined
    // to.
    QTemporaryDir outside;
    QTemporaryDir copy;
    const QByteArray secret = QFile::encodeName(outside.filePath(QStringLiteral("secret")));
    {
        QFile file(outside.filePath(QStringLiteral("secret")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("patients");
    }
    const QByteArray inside = QFile::encodeName(copy.filePath(QStringLiteral("restored.fdb")));
    // The sandbox is applied in a forked child, so the test process itself stays unrestricted.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int result = 0;
        try {
            // The returned list names the protections that could not be applied; when Landlock is
            // among them, the check for the outside file is waived.
            const QStringList missing = applyWorkerSandbox(copy.path(), {64 * 1024, 30});
            const bool landlock = missing.filter(QStringLiteral("Landlock")).isEmpty();
            const int own = ::open(inside.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (own >= 0)
                result |= 1;
            const std::string block(128 * 1024, 'x');
            // With a 64 KiB limit, a 128 KiB write must stop at exactly 64 KiB, and the next write
            // must fail with EFBIG; if SIGXFSZ killed the child instead, WIFEXITED below would
            // fail.
            if (own >= 0 && ::write(own, block.data(), block.size()) == 64 * 1024 &&
                ::write(own, block.data(), block.size()) < 0 && errno == EFBIG)
                result |= 2;
            if (!landlock || (::open(secret.constData(), O_RDONLY | O_CLOEXEC) < 0 && errno == EACCES))
                result |= 4;
            // Both an IPv4 stream and an IPv6 datagram socket must be refused for the bit to be
            // set.
            if (::socket(AF_INET, SOCK_STREAM, 0) < 0 && ::socket(AF_INET6, SOCK_DGRAM, 0) < 0)
                result |= 8;
            const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (local >= 0)
                result |= 16;
            // Reading either system file is enough to set the bit.
            if (::open("/etc/hostname", O_RDONLY | O_CLOEXEC) >= 0 || ::open("/etc/passwd", O_RDONLY | O_CLOEXEC) >= 0)
                result |= 32;
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const struct { int bit; const char *what; } checks[] = {
        {1, "a file in its own folder can be made"},
        {2, "a write past the file-size limit fails with EFBIG (no signal)"},
        {4, "a file outside its folder cannot be opened"},
        {8, "no network socket can be made"},
        {16, "a local socket can be made"},
        {32, "the system's files can be read"},
    };
    // Each missing bit is reported on its own, with its description.
    for (const auto &check : checks)
        EXPECT_TRUE(WEXITSTATUS(status) & check.bit) << check.what;
}

} // namespace
