// The one writer of our files: whole or not at all, with the old file's mode, owner and
// links kept, and the system's reason when it fails.
#include "base/ReplacingFile.h"
#include "base/TemporaryPaths.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every name in the folder, hidden ones (temporary files) included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct stat statusOf(const QString &path)
{
    struct stat status{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// The message of the FileWriteError the call throws; empty when it throws none.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FileWriteError &error) {
        return error.message();
    }
    return {};
}

class ReplacingFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString at(const QString &name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

    QTemporaryDir m_folder;
};

TEST_F(ReplacingFileTest, NewFileTakesTheUmasksModeAndStreamedPiecesInOrder)
{
    const mode_t umask = ::umask(027);
    {
        ReplacingFile file(at("new.csv"));
        file.write("first,");
        file.write(QByteArray(100000, 'x'));
        file.write("");
        file.write(",last");
        EXPECT_EQ(entries(folder()).size(), 1); // only the temporary file so far
        EXPECT_FALSE(QFile::exists(at("new.csv")));
        file.commit();
    }
    ::umask(umask);
    EXPECT_EQ(readFile(at("new.csv")), "first," + QByteArray(100000, 'x') + ",last");
    EXPECT_EQ(statusOf(at("new.csv")).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(folder()), QStringList{"new.csv"});
}

TEST_F(ReplacingFileTest, ReplacingKeepsTheOldFilesModeOwnerAndGroup)
{
    const QString target = at("private.xls");
    writeFile(target, "old contents, longer than the new ones");
    const QByteArray path = QFile::encodeName(target);
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    // Root may give the file away: to another owner and group, which replacing must keep.
    const bool privileged = ::geteuid() == 0;
    if (privileged) {
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
    }
    const struct stat before = statusOf(target);

    replaceFileContents(target, "new");

    const struct stat after = statusOf(target);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_NE(after.st_ino, before.st_ino); // a new file renamed into place, not rewritten
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (privileged) {
        EXPECT_EQ(after.st_gid, 65534u);
    }
    EXPECT_EQ(entries(folder()), QStringList{"private.xls"});
}

TEST_F(ReplacingFileTest, WritingOntoALinkReplacesTheFileItFinallyPointsTo)
{
    ASSERT_TRUE(QDir(folder()).mkpath("real"));
    ASSERT_TRUE(QDir(folder()).mkpath("links"));
    writeFile(at("real/r.xls"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(at("real/r.xls")).constData(), 0640), 0);
    // links/one -> ../links/two -> ../real/r.xls, both relative to the link's own folder;
    // links/absolute -> the file by its full path; links/dangling -> a file not yet there.
    const struct { const char *link; QString pointsTo; } links[] = {
        {"links/two", "../real/r.xls"},
        {"links/one", "../links/two"},
        {"links/absolute", at("real/r.xls")},
        {"links/dangling", "../real/new.xls"},
    };
    for (const auto &l : links)
        ASSERT_EQ(::symlink(QFile::encodeName(l.pointsTo).constData(), QFile::encodeName(at(l.link)).constData()), 0);

    replaceFileContents(at("links/one"), "through two links");
    EXPECT_EQ(readFile(at("real/r.xls")), "through two links");
    replaceFileContents(at("links/absolute"), "through an absolute link");
    EXPECT_EQ(readFile(at("real/r.xls")), "through an absolute link");
    EXPECT_EQ(statusOf(at("real/r.xls")).st_mode & 07777, 0640u);
    replaceFileContents(at("links/dangling"), "made where the link points");
    EXPECT_EQ(readFile(at("real/new.xls")), "made where the link points");

    for (const auto &l : links)
        EXPECT_TRUE(S_ISLNK(statusOf(at(l.link)).st_mode)) << l.link;
    EXPECT_EQ(entries(at("real")), QStringList({"new.xls", "r.xls"}));
    EXPECT_EQ(entries(at("links")), QStringList({"absolute", "dangling", "one", "two"}));
}

TEST_F(ReplacingFileTest, FailureLeavesTheOldFileAsItWasAndNoTemporaryFile)
{
    writeFile(at("old.pdf"), "old pdf");
    ASSERT_TRUE(QDir(folder()).mkpath("taken.pdf"));
    writeFile(at("taken.pdf/inside"), "kept");
    ASSERT_EQ(::symlink("loop", QFile::encodeName(at("loop")).constData()), 0);

    const QString tooLarge = failureOf([&] {
        const FileSizeLimit limit(4096);
        ReplacingFile file(at("old.pdf"));
        file.write(QByteArray(3000, 'a'));
        file.write(QByteArray(3000, 'b')); // crosses the limit: written in part, then EFBIG
        file.commit();
    });
    EXPECT_EQ(tooLarge, QStringLiteral("Cannot create file \"%1\". File too large").arg(at("old.pdf")));

    const struct { QString target; const char *reason; } cases[] = {
        {at("missing/old.pdf"), "No such file or directory"},
        {at("taken.pdf"), "Is a directory"},
        {at("old.pdf/x"), "Not a directory"},
        {at("loop"), "Too many levels of symbolic links"},
        {QString(), "No such file or directory"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureOf([&] { replaceFileContents(c.target, "new"); }),
                  QStringLiteral("Cannot create file \"%1\". %2").arg(c.target, c.reason));

    // Given up before commit(): nothing changes.
    {
        ReplacingFile file(at("old.pdf"));
        file.write("never committed");
    }
    EXPECT_EQ(readFile(at("old.pdf")), "old pdf");
    EXPECT_EQ(readFile(at("taken.pdf/inside")), "kept");
    EXPECT_EQ(entries(folder()), QStringList({"loop", "old.pdf", "taken.pdf"}));
}

TEST_F(ReplacingFileTest, PipeIsWrittenIntoAndStaysAPipe)
{
    const QByteArray pipe = QFile::encodeName(at("pipe"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // Opened for reading first: the writer does not wait for a reader (a pipe nobody reads
    // fails at once instead of hanging).
    EXPECT_NE(failureOf([&] { replaceFileContents(at("pipe"), "nobody reads"); }), QString());
    const int readEnd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    ::fcntl(readEnd, F_SETFL, 0);
    // A write end of the test's own, so that the reader sees no end before the file was written.
    const int keepOpen = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(keepOpen, 0);
    QByteArray received;
    std::thread reader([&] {
        QFile file;
        if (file.open(readEnd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            received = file.readAll();
    });
    // More than the pipe holds at once.
    EXPECT_EQ(failureOf([&] { replaceFileContents(at("pipe"), QByteArray(200000, 'p')); }), QString());
    ::close(keepOpen);
    reader.join();
    EXPECT_EQ(received, QByteArray(200000, 'p'));
    EXPECT_TRUE(S_ISFIFO(statusOf(at("pipe")).st_mode));
    EXPECT_EQ(entries(folder()), QStringList{"pipe"});
}

// A run of three outputs, the first two replacing files (one with a second hard link, one with
// an unusual mode), the third new: whichever rename fails, or when the run undoes itself after
// everything was put in place, every target is exactly what it was before, and nothing else is
// left in the folder.
TEST_F(ReplacingFileTest, ABatchThatFailsAnywherePutsEveryTargetBack)
{
    const auto prepare = [&] {
        writeFile(at("a.csv"), "old csv");
        ::chmod(QFile::encodeName(at("a.csv")).constData(), 0604);
        writeFile(at("b.xls"), "old workbook");
        ::chmod(QFile::encodeName(at("b.xls")).constData(), 0640);
        ::link(QFile::encodeName(at("b.xls")).constData(), QFile::encodeName(at("b-link.xls")).constData());
    };
    const auto expectAsBefore = [&](const ino_t csvInode) {
        EXPECT_EQ(readFile(at("a.csv")), "old csv");
        EXPECT_EQ(statusOf(at("a.csv")).st_mode & 07777, 0604u);
        EXPECT_EQ(statusOf(at("a.csv")).st_ino, csvInode) << "the old file itself, not a copy";
        EXPECT_EQ(readFile(at("b.xls")), "old workbook");
        EXPECT_EQ(statusOf(at("b.xls")).st_mode & 07777, 0640u);
        EXPECT_EQ(statusOf(at("b.xls")).st_ino, statusOf(at("b-link.xls")).st_ino) << "the hard link still shares it";
        EXPECT_EQ(statusOf(at("b.xls")).st_nlink, 2u);
        EXPECT_EQ(entries(folder()), QStringList({"a.csv", "b-link.xls", "b.xls"}));
    };
    const QStringList targets = {at("a.csv"), at("b.xls"), at("c.pdf")};
    // -1: every rename works, and the run is undone afterwards (standard output failed).
    for (const int failing : {0, 1, 2, -1}) {
        SCOPED_TRACE(failing);
        prepare();
        const ino_t csvInode = statusOf(at("a.csv")).st_ino;
        int renames = 0;
        QString failure;
        {
            ReplacingFileBatch batch([&](const char *from, const char *to) {
                if (renames++ == failing) {
                    errno = EXDEV;
                    return -1;
                }
                return ::rename(from, to);
            });
            for (const QString &target : targets)
                replaceFileContents(target, "new " + target.toUtf8());
            failure = failureOf([&] { batch.putInPlace({}); });
            if (failing < 0) {
                EXPECT_EQ(readFile(at("c.pdf")), "new " + at("c.pdf").toUtf8());
                batch.rollBack();
            }
        }
        if (failing >= 0) {
            EXPECT_EQ(failure, QStringLiteral("Cannot create file \"%1\". rename: Invalid cross-device link").arg(targets[failing]));
        }
        expectAsBefore(csvInode);
    }
    // Kept: the new files stay and the old files' second names go.
    {
        ReplacingFileBatch batch;
        for (const QString &target : targets)
            replaceFileContents(target, "new");
        ASSERT_TRUE(batch.putInPlace({}));
        batch.keep();
    }
    for (const QString &target : targets)
        EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(statusOf(at("b-link.xls")).st_nlink, 1u);
    EXPECT_EQ(entries(folder()), QStringList({"a.csv", "b-link.xls", "b.xls", "c.pdf"}));
}

// A forced ending (a second Ctrl-C, a task that does not come back) may come while another
// thread is making temporary files: in a child process one thread makes files as fast as it can
// while the other ends the process at a moment that differs from run to run. The folder is empty
// afterwards every time: no file is made and left between its creation and its listing.
TEST_F(ReplacingFileTest, AForcedEndingLeavesNoTemporaryFileWhateverAnotherThreadIsDoing)
{
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::thread([target = at("out.csv")] {
                std::vector<std::unique_ptr<ReplacingFile>> files;
                for (;;) {
                    try {
                        files.push_back(std::make_unique<ReplacingFile>(target));
                        if (files.size() > 20)
                            files.erase(files.begin()); // its file removed, as a failed run removes it
                    } catch (const FileWriteError &) {
                        // refused: the program is ending
                    }
                }
            }).detach();
            ::usleep(useconds_t(200 + 37 * run % 3000));
            // The last words take a moment (the line for standard error): the other thread runs on.
            TemporaryPaths::abandonAndExit(7, {}, [] { ::usleep(500); });
            ::_exit(1); // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        ASSERT_EQ(entries(folder()), QStringList());
    }
}

} // namespace
