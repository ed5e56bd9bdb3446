#pragma once
// Checks an audit pack: first against itself, then against the database.
//
// A pack is input from anywhere. Its folder is read with PackFolder (plain files in the folder
// itself, sizes checked before reading, read in pieces), its manifest is read with every value
// checked, and then the pack must agree with itself: each file's size and SHA-256 are the
// manifest's, providers.csv, providers.xls and report.pdf are the bytes the same writers make
// from the manifest's figures, and visits.csv holds exactly the manifest's visits, for each
// provider as many lines marked billed, rendered and Medicaid as its counts. Only a pack that
// agrees with itself is compared with the database, which is the reference: a pack carries no
// signature, so one changed throughout (figures and files together) agrees with itself and is
// then found different from the database.

#include "AuditManifest.h"
#include "PackSeal.h"

#include <QString>

#include <memory>
#include <optional>

class DatabaseConnection;
class PackFolder;

struct PackVerification
{
    enum Outcome {
        Intact,         // agrees with itself and with the database
        FiguresChanged, // agrees with itself; the database no longer gives its figures or visits
        Altered,        // its files were changed since it was written
        NotAPack,       // no folder, no manifest, or a manifest that is not a pack's
    };
    Outcome outcome = Intact;
    QString report; // the lines to show, each ended by a line break; names escaped
};

// The verdict's headline, one for each outcome: "This folder is not an audit pack.", "The pack's
// files were changed since it was written.", "The database no longer gives the pack's figures.",
// or that the pack is intact and the database still gives its figures.
QString packVerificationHeadline(PackVerification::Outcome outcome);

// The pack read and found to agree with itself (manifest set), or the reason it is not.
struct PackCheck
{
    std::optional<AuditManifest> manifest;
    PackVerification failure; // when manifest is empty
    std::shared_ptr<const PackFolder> folder;
    QStringList notes; // what the check could not prove (files another build wrote), for the report
};
// `anchors`: the certificates a signed pack's signer and time-stamping authority must chain to;
// the seal's findings go to `notes`.
PackCheck checkPackFiles(const QString &folder, const TrustAnchors &anchors = {});

// Reads the figures and the visits again with the pack's parameters, in one snapshot, and
// compares them with the pack's (the visit lines on the archive columns both have). The report
// names the database the pack was made from (and the backup, if it was made from one) and the
// one it was compared with: `comparedWith`, else the connection's database name. Reading
// failures raise BresolanError.
PackVerification compareWithDatabase(DatabaseConnection &connection, const PackCheck &check,
                                     const QString &comparedWith = {});
