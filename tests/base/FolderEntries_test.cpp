// Listing a folder through a descriptor: every name but "." and "..", never more than asked for,
// and the system's reason when it cannot be listed.
#include "base/FolderEntries.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// Directory order is unspecified, so names are sorted before comparing.
std::vector<QByteArray> sorted(std::vector<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FolderEntries, ListsEveryNameUpToTheBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path());
    // Three files, one of them dotted, plus the folder below make four entries besides "." and
    // "..".
    for (const char *name : {"a", ".hidden", "b"})
        ASSERT_EQ(::close(::open((path + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    ASSERT_EQ(::mkdir((path + "/sub").constData(), 0700), 0);
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);

    struct Case
    {
        std::size_t most;
        bool tooMany;
        std::size_t count;
    };
    // size_t(-1) sets no bound. A bound of exactly 4 is not too many. Bounds of 3 and 0 set
    // tooMany and return that many names.
    for (const Case &c : {Case{std::size_t(-1), false, 4}, Case{4, false, 4}, Case{3, true, 3}, Case{0, true, 0}}) {
        SCOPED_TRACE(c.most);
        const FolderEntries entries = folderEntries(folder, c.most);
        EXPECT_EQ(entries.error, 0);
        EXPECT_EQ(entries.tooMany, c.tooMany);
        EXPECT_EQ(entries.names.size(), c.count);
        // Contents are compared only when the listing is complete.
        if (!c.tooMany) {
            EXPECT_EQ(sorted(entries.names), (std::vector<QByteArray>{".hidden", "a", "b", "sub"}));
        }
    }
    // The caller's descriptor stays open and usable.
    EXPECT_EQ(::faccessat(folder, "sub", F_OK, 0), 0);
    ::close(folder);

    const int file = ::open((path + "/a").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // A descriptor of a plain file reports ENOTDIR in error rather than throwing.
    EXPECT_EQ(folderEntries(file).error, ENOTDIR);
    ::close(file);
}
