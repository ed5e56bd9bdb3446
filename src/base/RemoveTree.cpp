#include "base/RemoveTree.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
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
    if (DIR *entries = ::fdopendir(descriptor)) {
        while (const dirent *entry = ::readdir(entries))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                removeBelow(descriptor, entry->d_name, depth + 1);
        ::closedir(entries); // closes the descriptor too
    } else {
        ::close(descriptor);
    }
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

} // namespace

void removeTreeAt(int folder, const QByteArray &name) noexcept
{
    if (!name.isEmpty())
        removeBelow(folder, name.constData(), 0);
}

} // namespace bresolan
