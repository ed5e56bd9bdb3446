#pragma once
// The seal of a pack being verified: manifest.sig and manifest.tsr, when the pack has them, read
// from the pack's folder (plain files, sizes bounded) and checked against the manifest's exact
// bytes as they were read for the verification.

#include "PackSeal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class PackFolder;

struct PackSealCheck
{
    QStringList lines;     // for the report: who signed, when it was stamped, or that it is not
    QString alteredReason; // "manifest.sig: ..." when the seal does not hold; empty otherwise
};

PackSealCheck checkSealFiles(const PackFolder &folder, const QByteArray &manifest, const TrustAnchors &anchors);

// manifest.sig or manifest.tsr: files a pack may hold beside those its manifest lists.
bool isPackSealFile(const QString &name);
