#include "audit/PackSealCheck.h"

#include "audit/PackNames.h"
#include "signing/SigningError.h"

namespace bresolan {

PackSealCheck checkSealFiles(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                             const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors)
{
    PackSealCheck check;
    try {
        // Certificates' names are the pack's claims: printed escaped.
        for (const QString &line : checkPackSeal(manifest, signature, timestamp, anchors).text().split(u'\n', Qt::SkipEmptyParts))
            check.lines << printableText(line);
    } catch (const PackSealBroken &broken) {
        check.alteredReason = broken.message();
    } catch (const SigningError &e) {
        check.alteredReason = e.message();
    }
    return check;
}

} // namespace bresolan
