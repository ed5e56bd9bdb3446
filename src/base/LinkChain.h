#pragma once
// Paths as bytes: the folder a path names its last component in, and the name a chain of
// symbolic links finally stands for.

#include <QByteArray>

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
QByteArray folderOfPath(const QByteArray &path);

// Follows the chain of symbolic links that starts at `path` to the name it finally stands for;
// a name that does not exist (a new file, or a link pointing nowhere yet) ends the chain. 0, or
// an errno value (ELOOP after 40 links, as the kernel allows).
int resolveSymbolicLinks(QByteArray path, QByteArray &resolved);
