#include "base/TemporaryPaths.h"

#include "base/FileWriteError.h"
#include "base/RemoveTree.h"

#include <QFile>

#include <algorithm>
#include <mutex>
#include <vector>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

std::recursive_mutex g_mutex; // recursive: drop() from within putInPlace()'s renames
std::vector<QByteArray> g_paths;
bool g_abandoned = false;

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

void abandonAndExit(int status, const std::function<bool()> &keep, const std::function<void()> &last)
{
    const std::lock_guard lock(g_mutex);
    if (!abandon(keep))
        return;
    if (last)
        last();
    // Still under the lock: a thread that creates a path does so and lists it (or, refused,
    // removes it) under this lock, so the process never ends between the two.
    std::_Exit(status);
}

void underLock(const std::function<void()> &work)
{
    const std::lock_guard lock(g_mutex);
    work();
}

} // namespace TemporaryPaths

} // namespace bresolan
