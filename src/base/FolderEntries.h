#pragma once
// The one way a folder of ours, or one given to us, is listed.

#include <QByteArray>

#include <cstddef>
#include <limits>
#include <vector>

namespace bresolan {

struct FolderEntries
{
    int error = 0;        // errno of the listing that failed; 0 when it was listed
    bool tooMany = false; // it holds more than the names asked for at most: listing stopped there
    std::vector<QByteArray> names; // "." and ".." left out, in the order the system lists them
};

// Lists the folder open as `directory` (a descriptor the caller opened with the flags it needs,
// such as O_NOFOLLOW; it stays open and owned by the caller). At most `most` names are read, so
// that a folder from anywhere costs no more than the caller allows.
FolderEntries folderEntries(int directory, std::size_t most = std::numeric_limits<std::size_t>::max());

} // namespace bresolan
