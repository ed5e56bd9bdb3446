#pragma once
// Writes an audit pack: one folder with the printed report (report.pdf), the grid's exports
// (providers.csv, providers.xls), the visit list (visits.csv) and manifest.json, all read from
// one snapshot of the database; with a sealer in the parameters also manifest.sig and
// manifest.tsr over the manifest's bytes. The folder is built beside the target under a temporary name
// and renamed into place at the end, so a failure leaves neither the target nor the temporary
// folder; the target must not exist or be an empty folder.

#include "audit/AuditManifest.h"
#include "audit/PackReading.h"
#include "base/BresolanError.h"

namespace bresolan {

class DatabaseConnection;

// The pack could not be written (the target is taken, a file or the folder could not be
// written): the message says why.
class PackWriteFailure : public BresolanError
{
public:
    using BresolanError::BresolanError;
};

// After the pack is in place: says so (prints its line, say) and answers true; false when that
// failed, and the pack is taken back. `takeBack` does that from another thread (a signal while
// the line waits on a full pipe); the process must then end without coming back.
using PackAnnounce = std::function<bool(const AuditManifest &, const std::function<void()> &takeBack)>;

// The pack was in place but could not be announced, and was taken back; the announcer has said why.
class PackAnnounceFailure : public PackWriteFailure
{
public:
    using PackWriteFailure::PackWriteFailure;
};

// Reading failures raise BresolanError as the visit-count statement does; writing failures
// raise PackWriteFailure, as do a signature or a timestamp that cannot be had. `notice` takes the names of archive columns left out of the visits.
// `stopRequested` is asked at every visit line and before each file: when it answers true the
// pack is abandoned (PackWriteFailure, no folder left). `decideUnlessStopped` (else
// `stopRequested`) is the question at the one point that decides, asked under TemporaryPaths'
// lock just before the folder is renamed into place. `announce`, when given, is called once the
// pack is in place and synced; a false answer takes it back (PackAnnounceFailure). A failing sync
// of the folder holding the pack takes it back too (PackWriteFailure). Every failure to write one
// of the pack's files names it inside `folder` as given.
//
// The target is resolved as the kernel resolves a path (trailing slashes, symbolic links, every
// component of the folder holding it) and checked before the database is read. A new pack
// folder is 0750 less the umask, an empty folder it replaces lends it its mode, owner and group,
// and every file in it is 0640 at most.
AuditManifest writeAuditPack(DatabaseConnection &connection, const PackParameters &parameters, const QString &folder,
                             const QString &programName, const std::function<void(const QString &)> &notice = {},
                             const std::function<bool()> &stopRequested = {},
                             const std::function<bool()> &decideUnlessStopped = {}, const PackAnnounce &announce = {});

// The files a pack holds besides manifest.json, in the manifest's order.
const QStringList &auditPackFiles();

} // namespace bresolan
