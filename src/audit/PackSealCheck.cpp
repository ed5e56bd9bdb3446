/*
 * Turns a check of a pack's seal into a PackSealCheck for the report. checkSealFiles runs
 * checkPackSeal on the three files' bytes, keeps its text line by line with each line escaped, and
 * keeps the authority's time when the pack is timestamped; a PackSealBroken or SigningError
 * becomes the altered reason instead. compareWithCreation runs afterwards with the manifest's
 * creation time.
 */
#include "audit/PackSealCheck.h"

#include "base/PrintableText.h"
#include "signing/SigningError.h"

namespace bresolan {

PackSealCheck checkSealFiles(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                             const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors)
{
    PackSealCheck check;
    try {
        // Certificates' names are the pack's claims: printed escaped.
        const PackSealFinding finding = checkPackSeal(manifest, signature, timestamp, anchors);
        for (const QString &line : finding.text().split(u'\n', Qt::SkipEmptyParts))
            check.lines << printableText(line);
        if (finding.timestamped)
            check.timestampTime = finding.time;
    } catch (const PackSealBroken &broken) {
        check.alteredReason = broken.message();
    } catch (const SigningError &e) {
        check.alteredReason = e.message();
    }
    return check;
}

void compareWithCreation(PackSealCheck &seal, const QDateTime &created)
{
    // Nothing to compare when no timestamp holds, the seal already failed, or the creation time is
    // unknown.
    if (!seal.timestampTime || !seal.alteredReason.isEmpty() || !created.isValid())
        return;
    // Positive when the stamp follows creation: created 12:00:00 and stamped 11:59:30 gives -30,
    // printed as "before" unless it is below -kSealClockToleranceSecs.
    const qint64 after = created.secsTo(*seal.timestampTime);
    const QString createdText = created.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    if (after < -kSealClockToleranceSecs) {
        seal.alteredReason = QStringLiteral("%1: the timestamp is %2 before the manifest's creation (%3)")
                                 .arg(timestampFileName(), sealDistanceText(after), createdText);
        return;
    }
    seal.lines << QStringLiteral("  %1 %2 the manifest's creation (%3)")
                      .arg(sealDistanceText(after), after < 0 ? QStringLiteral("before") : QStringLiteral("after"), createdText);
}

} // namespace bresolan
