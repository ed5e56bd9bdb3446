#pragma once
// The files and folders the process has made under temporary names beside their targets, in
// one list, and the one point where outputs are put in place.
//
// Whoever creates a temporary file or folder lists it (add) and takes it off the list when it
// is renamed into place or removed (drop). putInPlace() runs a run's renames under the list's
// lock, unless the run was stopped first; abandon() takes the same lock, removes everything still
// listed (a folder with what it holds) and refuses every later putInPlace() and add();
// abandonAndExit() does that and ends the process without letting go of the lock. So an ending
// forced from another thread (a second Ctrl-C, a command that does not come back from the
// server, the window closed while its worker waits on the server) leaves no temporary path, and
// finds a run's outputs either all renamed into place or none.
//
// Thread-safe. Paths are bytes as the system takes them.

#include <QByteArray>
#include <QString>

#include <functional>

namespace bresolan {

namespace TemporaryPaths {

// Lists a path just created. After abandon() removes it at once and throws FileWriteError
// naming `target` ("the program is ending").
void add(const QByteArray &path, const QString &target);
// Takes a path off the list (renamed into place, or removed by its owner).
void drop(const QByteArray &path);

// Under the lock: when `stopped` answers false and nothing was abandoned, calls `renames` and
// returns true; else returns false without calling it. `stopped` and `renames` must not call
// into this list, except drop() from `renames`.
bool putInPlace(const std::function<bool()> &stopped, const std::function<void()> &renames);

// Under the lock, unless `keep` answers true (then returns false and changes nothing): removes
// every listed path, refuses all later additions and renames, and returns true.
bool abandon(const std::function<bool()> &keep = {});

// The way to end the process while other threads may still make temporary paths: abandon(keep),
// then `last` (a line for standard error, say) and std::_Exit(status), all under the lock. Returns
// only when `keep` answered true.
void abandonAndExit(int status, const std::function<bool()> &keep = {}, const std::function<void()> &last = {});

// Runs `work` under the lock (for a signal watcher to record a signal atomically with respect to
// putInPlace()).
void underLock(const std::function<void()> &work);

} // namespace TemporaryPaths

} // namespace bresolan
