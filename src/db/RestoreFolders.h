#pragma once
// Where restored copies live: one folder per copy, <root>/<pid>-<start>-XXXXXX, where pid and
// start (the process's start time in clock ticks since boot) name the process that owns it.
// The root (by default $XDG_CACHE_HOME/bresolan/restored, else ~/.cache/bresolan/restored)
// and every copy's folder are 0700: nothing but this user's processes can open a copy.

#include <QString>

// The default root folder.
QString defaultRestoreRoot();

// Creates the root (and the folders above it) as needed; a root that is a symbolic link, not a
// folder or not the user's own throws BresolanError; an existing one is made 0700.
void preparePrivateRoot(const QString &root);

// Removes every copy's folder in `root` whose owner process is gone (a run ended by SIGKILL or
// a power cut); folders of running processes, and entries not made by this program, stay.
// Returns how many were removed. Raises nothing.
int removeStaleCopies(const QString &root) noexcept;

// A new copy's folder in `root`, 0700, owned by this process; removed with everything in it
// when the object is destroyed, or by TemporaryPaths::abandon() when the program is forced to end.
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
