#include "cli/ReportModes.h"

#include "audit/AuditManifest.h"
#include "audit/PackBackupSource.h"
#include "base/BresolanError.h"
#include "cli/AuditPackCommand.h"
#include "cli/BackupRestore.h"
#include "cli/ConsoleText.h"
#include "cli/ReportCommand.h"
#include "cli/ReportSource.h"
#include "db/RestoredCopy.h"

#include <QCryptographicHash>

namespace bresolan {

int runWritePackMode(const ReportRun &run)
{
    // The signing key and certificates are read before anything else is done.
    std::shared_ptr<const ManifestSealer> sealer;
    try {
        sealer = packSealer(run.options);
    } catch (const BresolanError &e) {
        printText(run.err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
        return ReportBadCommandLine;
    }
    // A pack records the backup's SHA-256: of the very bytes restored, taken as they are read.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    ReportSource source;
    if (const auto status = source.open(run.options, run.programFolder, run.interrupts, run.err, &digest))
        return *status;
    std::optional<PackBackupSource> backup;
    if (source.restored())
        backup = packBackupSource(*source.restored(), digest);
    return runAuditPack(source.connection(), run.options, run.locale, backup, sealer, run.out, run.err, run.interrupts);
}

int runVerifyPackMode(const ReportRun &run)
{
    return runVerifyPack(run.options, run.programFolder, run.out, run.err, run.interrupts);
}

} // namespace bresolan
