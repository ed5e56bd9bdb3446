#pragma once
// Removes a file, or a folder with everything in it, never following a symbolic link (a link is
// removed itself). Best effort: what cannot be removed stays, and nothing is reported.

#include <QByteArray>

#include <fcntl.h>

namespace bresolan {

// `name` in the folder open as `folder` (AT_FDCWD: `name` is a path).
void removeTreeAt(int folder, const QByteArray &name) noexcept;

inline void removeTree(const QByteArray &path) noexcept
{
    removeTreeAt(AT_FDCWD, path);
}

} // namespace bresolan
