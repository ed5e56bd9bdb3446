#pragma once
// The seal of a pack being verified: manifest.sig and manifest.tsr, when the pack has them,
// checked against the manifest's exact bytes, all three as the verification read them (once).

#include "signing/PackSeal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace bresolan {

struct PackSealCheck
{
    QStringList lines;     // for the report: who signed, when it was stamped, or that it is not
    QString alteredReason; // "manifest.sig: ..." when the seal does not hold; empty otherwise
};

PackSealCheck checkSealFiles(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                             const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors);

} // namespace bresolan
