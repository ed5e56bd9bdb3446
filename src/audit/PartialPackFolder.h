#pragma once

#include "audit/AuditManifest.h"
#include "base/UniqueDescriptor.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/stat.h>

namespace bresolan {

// The folder the pack is built in, beside its target, and the target as the kernel resolves it:
// trailing slashes name the folder itself, a symbolic link (or a chain of them) stands for the
// name it finally points to, and the folder holding the target is opened once, so that every later
// step works in that very folder (a path such as x/../p with x missing fails here, as the kernel
// would fail it). The target must not exist or be an empty folder; an empty folder's mode, owner
// and group go to the pack, which replaces it. A new pack folder is 0750 less the umask.
//
// Everything is checked when the object is made, before the database is read. The temporary
// folder is listed in TemporaryPaths and removed with everything in it unless it was put in place,
// also when making the object fails after the folder was created (its owner and group refused).
class PartialPackFolder
{
public:
    explicit PartialPackFolder(const QString &target);
    ~PartialPackFolder() = default;
    PartialPackFolder(const PartialPackFolder &) = delete;
    PartialPackFolder &operator=(const PartialPackFolder &) = delete;

    // A file in the folder, named through the opened parent folder (the bytes of the target's
    // path never go through a text conversion again).
    QString file(const QString &name) const;

    // Narrows a file of the pack to 0640 at most and reads it back for the manifest.
    PackFile describe(const QString &name) const;

    // The one point: renames the folder onto the target (an empty folder there is replaced) when
    // `stopped` answers false under TemporaryPaths' lock, and syncs the parent folder so the new
    // name survives a power cut; returns false, leaving the folder temporary, otherwise. A sync
    // that fails takes the pack back (takeBack) and throws.
    bool putInPlace(const std::function<bool()> &stopped);

    // After putInPlace(): the pack leaves the target again (renamed aside and removed with this
    // object, or at once by a forced ending), and an empty folder it replaced is made again with
    // its mode, owner and group. Under TemporaryPaths' lock; callable from another thread while
    // the one that made the pack is held up.
    void takeBack();

    // Removes the temporary folder now (as this object's end would); empty when it is gone, else
    // a line naming what stayed (an append-only folder, a share that refuses the removal).
    QString discard();

private:
    // Opens the folder holding the resolved target and keeps the target's last name.
    void split(const QByteArray &path);
    // Throws unless the target found there is an empty folder.
    void checkEmptyFolder(const struct stat &status) const;
    // Makes the hidden folder beside the target and lists it for removal.
    void create();

    // Removes the temporary folder unless it was put in place. A member, declared last, so that
    // it runs first, and also when the constructor throws after creating the folder.
    struct Removal
    {
        PartialPackFolder &folder;
        explicit Removal(PartialPackFolder &owner) : folder(owner) {}
        Removal(const Removal &) = delete;
        Removal &operator=(const Removal &) = delete;
        ~Removal();
    };

    QString m_target;        // as given, for messages
    QByteArray m_parentPath; // the folder holding the target, as resolved
    QByteArray m_name;       // the target's last component
    UniqueDescriptor m_parent; // that folder, opened once
    QByteArray m_hidden;     // the temporary folder's name in it; empty once put in place
    QByteArray m_inside;     // the temporary folder reached through m_parent
    QByteArray m_listed;     // its path as listed in TemporaryPaths
    bool m_replacing = false;
    struct stat m_replaced{}; // the empty folder being replaced
    Removal m_removal{*this};
};

} // namespace bresolan
