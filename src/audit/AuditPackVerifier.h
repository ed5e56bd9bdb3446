#pragma once
// Checks an audit pack: first against itself, then against the database.
//
// A pack is input from anywhere; a file that cannot be read makes the pack Unreadable, never
// Altered. Its folder is read once (PackFolder: plain files in the folder
// itself, each opened once, its size checked against the manifest and a bound before a byte is
// read) into one PackContents that every check takes, so nothing checked later can differ from
// what was hashed. The manifest is read strictly (AuditManifest). Then every listed file must be
// proven by its content, whoever the manifest says wrote it: its size and SHA-256 are the
// manifest's; providers.csv holds the figures' records; providers.xls shows the figures' cells
// with the grid's look; report.pdf's text is, page by page and line by line, the report of the
// figures, dates and creation time, and each of its pages looks as that report's page does; visits.csv has exactly the manifest's header and, for each
// provider, as many lines marked billed, rendered and Medicaid as its counts. Only a pack that
// agrees with itself is compared with the database, which is the reference: a pack without a
// signature that was changed throughout (figures and files together) agrees with itself, and
// is then found different from the database.

#include "audit/AuditManifest.h"
#include "signing/PackSeal.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace bresolan {

class DatabaseConnection;
class PackFileHandle;
class PackFolder;

struct PackVerification
{
    enum Outcome {
        Intact,         // agrees with itself and with the database
        FiguresChanged, // agrees with itself; the database no longer gives its figures or visits
        Altered,        // its files were changed since it was written
        NotAPack,       // no folder, no manifest, or a manifest that is not a pack's
        Unreadable,     // a file or the folder could not be read (an I/O error): nothing proven either way
    };
    Outcome outcome = Intact;
    QString report; // the lines to show, each ended by a line break; names escaped
};

// The verdict's headline, one for each outcome: "This folder is not an audit pack.", "The pack's
// files were changed since it was written.", "The database no longer gives the pack's figures.",
// "The pack could not be read, so it was not verified.", or that the pack is intact and the
// database still gives its figures.
QString packVerificationHeadline(PackVerification::Outcome outcome);

// The pack read and found to agree with itself (manifest set), or the reason it is not.
// The one reading of a pack: the files' bytes (visits.csv, which may be large, stays open and is
// hashed again whenever it is read), manifest.sig and manifest.tsr when present.
struct PackContents
{
    std::shared_ptr<const PackFolder> folder;
    QByteArray manifestJson;
    std::map<QString, QByteArray> files;  // report.pdf, providers.csv, providers.xls
    std::shared_ptr<const PackFileHandle> visits;
    QString visitsSha256;
    std::optional<QByteArray> signature; // manifest.sig
    std::optional<QByteArray> timestamp; // manifest.tsr
};

struct PackCheck
{
    std::optional<AuditManifest> manifest;
    PackVerification failure; // when manifest is empty
    std::shared_ptr<const PackContents> contents;
    QStringList notes; // for the report: files beside the pack, what is proven beyond the content
};
// `anchors`: the certificates a signed pack's signer and time-stamping authority must chain to;
// the seal's findings go to `notes`. `stopped` is asked between files and between the report's
// pages; when it answers true the check ends by throwing PackCheckStopped (ReportPdfPages.h).
PackCheck checkPackFiles(const QString &folder, const TrustAnchors &anchors = {}, const std::function<bool()> &stopped = {});

// Reads the figures and the visits again with the pack's parameters, in one snapshot, and
// compares them with the pack's (the visit lines on the archive columns both have), from the
// pack's one reading. Provider rows are paired by id in the grid's order (the n-th row with an id
// then and now; rows without an id likewise). The report gives what the pack says it was made
// from as the pack's claim, and the database it was compared with: `comparedWith`, else the
// connection's database name. At most a few differences of a kind are named, then their count.
// Reading failures raise BresolanError.
PackVerification compareWithDatabase(DatabaseConnection &connection, const PackCheck &check,
                                     const QString &comparedWith = {});

} // namespace bresolan
