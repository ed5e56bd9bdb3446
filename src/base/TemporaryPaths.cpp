#include "TemporaryPaths.h"

#include "FileWriteError.h"

#include <QFile>

#include <algorithm>
#include <mutex>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::recursive_mutex g_mutex; // recursive: drop() from within putInPlace()'s renames
std::vector<QByteArray> g_paths;
bool g_abandoned = false;

int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// A file, or a folder with everything in it; links are removed, never followed.
void removeTree(const QByteArray &path)
{
    if (::unlink(path.constData()) != 0)
        ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

namespace TemporaryPaths {

void add(const QByteArray &path, const QString &target)
{
    const std::lock_guard lock(g_mutex);
    if (g_abandoned) {
        removeTree(path);
        throw FileWriteError(target, QStringLiteral("The program is ending"));
    }
    g_paths.push_back(path);
}

void drop(const QByteArray &path)
{
    const std::lock_guard lock(g_mutex);
    const auto found = std::find(g_paths.rbegin(), g_paths.rend(), path);
    if (found != g_paths.rend())
        g_paths.erase(std::next(found).base());
}

bool putInPlace(const std::function<bool()> &stopped, const std::function<void()> &renames)
{
    const std::lock_guard lock(g_mutex);
    if (g_abandoned || (stopped && stopped()))
        return false;
    renames();
    return true;
}

bool abandon(const std::function<bool()> &keep)
{
    const std::lock_guard lock(g_mutex);
    if (keep && keep())
        return false;
    g_abandoned = true;
    // The newest first: a file inside a folder listed before it. Another thread may have just
    // created a file in a listed folder and now waits for the lock to list it, so a folder that
    // is not empty after one pass is emptied again, a bounded number of times.
    for (auto path = g_paths.rbegin(); path != g_paths.rend(); ++path) {
        struct stat status;
        for (int attempt = 0; attempt < 100 && ::lstat(path->constData(), &status) == 0; ++attempt) {
            if (attempt > 0)
                ::usleep(2000);
            removeTree(*path);
        }
    }
    g_paths.clear();
    return true;
}

void underLock(const std::function<void()> &work)
{
    const std::lock_guard lock(g_mutex);
    work();
}

} // namespace TemporaryPaths
