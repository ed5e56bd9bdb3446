#pragma once
// Paths as bytes: the folder a path names its last component in, and the name a chain of
// symbolic links finally stands for.

#include <QByteArray>

namespace bresolan {

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
QByteArray folderOfPath(const QByteArray &path);

// What a link's text that ends in slashes names: for a folder that is to be made, the name
// without them (as the kernel reads "name/"); for a file, the text as it is.
enum class TrailingSlashes { Kept, Dropped };

// Follows the chain of symbolic links that starts at `path` to the name it finally stands for;
// a name that does not exist (a new file, or a link pointing nowhere yet) ends the chain. 0, or
// an errno value (ELOOP after 40 links, as the kernel allows).
int resolveSymbolicLinks(QByteArray path, QByteArray &resolved, TrailingSlashes slashes = TrailingSlashes::Kept);

} // namespace bresolan
