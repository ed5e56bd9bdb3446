#pragma once
// The seal of a pack being verified: manifest.sig and manifest.tsr, when the pack has them,
// checked against the manifest's exact bytes, all three as the verification read them (once).

#include "signing/PackSeal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace bresolan {

struct PackSealCheck
{
    QStringList lines;     // for the report: who signed, when it was stamped, or that it is not
    QString alteredReason; // "manifest.sig: ..." when the seal does not hold; empty otherwise
    std::optional<QDateTime> timestampTime; // the authority's time, when the timestamp holds
};

PackSealCheck checkSealFiles(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                             const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors);

// The timestamp against the manifest's `created` time: the distance is added to the lines; a
// timestamp more than a few minutes before the creation contradicts it and makes the seal not
// hold (a pack cannot be stamped before it was made).
void compareWithCreation(PackSealCheck &seal, const QDateTime &created);

} // namespace bresolan
