#include "base/RemoveTree.h"

#include "base/FolderEntries.h"

#include <cerrno>

#include <unistd.h>

namespace bresolan {

namespace {

// Deeper than any folder this program makes; a bound on the recursion for anything else.
constexpr int kMaxDepth = 64;

void removeBelow(int folder, const char *name, int depth) noexcept
{
    if (::unlinkat(folder, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth > kMaxDepth)
        return;
    // O_NOFOLLOW: a link that replaced the folder meanwhile is not entered.
    const int descriptor = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    try {
        for (const QByteArray &entry : folderEntries(descriptor).names)
            removeBelow(descriptor, entry.constData(), depth + 1);
    } catch (...) {
        // No memory for the names: what is left stays.
    }
    ::close(descriptor);
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

} // namespace

void removeTreeAt(int folder, const QByteArray &name) noexcept
{
    if (!name.isEmpty())
        removeBelow(folder, name.constData(), 0);
}

} // namespace bresolan
