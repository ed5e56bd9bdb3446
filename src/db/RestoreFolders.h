#pragma once
// Where restored copies live: one folder per copy, <root>/<pid>-<start>-XXXXXX, where pid and
// start (the process's start time in clock ticks since boot) name the process that owns it.
// The root (by default $XDG_CACHE_HOME/bresolan/restored, else ~/.cache/bresolan/restored)
// and every copy's folder are 0700: nothing but this user's processes can open a copy.
//
// The folders from the base down to the root are each the user's own, no symbolic link, and
// writable by nobody else (not by others, and by the group only when it is the user's own
// group), checked on descriptors opened one below the other: no other user can move or swap a
// folder on the way, so a copy's path names the copy. The base is the home folder when the root
// lies in it, else $XDG_CACHE_HOME when it lies in that and exists, else the deepest existing
// folder above the root that is no symbolic link; the folders above the base are only passed
// through.

#include <QString>

namespace bresolan {

// The user's home folder: $HOME, or the password database's entry when HOME is unset or empty.
QString homeFolder();

// The default root folder.
QString defaultRestoreRoot();

// Creates the root (and the folders between the base and it, 0700) as needed and checks each
// folder from the base down as above; throws BresolanError naming the first folder that fails.
// An existing root is made 0700.
void preparePrivateRoot(const QString &root);

// Removes every copy's folder in `root` whose owner process is gone (a run ended by SIGKILL or
// a power cut); folders of running processes, and entries not made by this program, stay.
// Returns how many were removed. Raises nothing.
int removeStaleCopies(const QString &root) noexcept;

// What each program does first, whatever it is asked to do: removes the stale copies in the
// default root when it exists and passes the checks above. Raises nothing.
void removeStaleCopiesAtStart() noexcept;

// A new copy's folder in `root`, 0700, owned by this process; created and listed under the
// temporary paths' lock, removed with everything in it when the object is destroyed, or by
// TemporaryPaths::abandon() when the program is forced to end.
class CopyFolder
{
public:
    explicit CopyFolder(const QString &root);
    ~CopyFolder();
    CopyFolder(const CopyFolder &) = delete;
    CopyFolder &operator=(const CopyFolder &) = delete;

    QString path() const { return m_path; }
    // Removes it now (also what the destructor does); raises nothing.
    void remove() noexcept;

private:
    QString m_path;
};

} // namespace bresolan
