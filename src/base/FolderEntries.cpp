#include "base/FolderEntries.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace bresolan {

FolderEntries folderEntries(int directory, std::size_t most)
{
    FolderEntries listed;
    // A descriptor of its own for the listing, which closedir() closes; the caller's stays open.
    const int own = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        listed.error = errno;
        return listed;
    }
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        listed.error = errno;
        ::close(own);
        return listed;
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> closing(dir, ::closedir);
    ::rewinddir(dir); // the duplicate shares the caller's position
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            listed.error = errno;
            return listed;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (listed.names.size() >= most) {
            listed.tooMany = true;
            return listed;
        }
        listed.names.push_back(name);
    }
}

} // namespace bresolan
