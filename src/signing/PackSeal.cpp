#include "signing/PackSeal.h"

#include "signing/CertificateFiles.h"
#include "signing/PackSignature.h"
#include "signing/PackTimestamp.h"
#include "signing/TimestampClient.h"

namespace bresolan {

TrustAnchors::TrustAnchors(const QString &file) : m_store(loadTrustAnchors(file).release(), X509_STORE_free)
{
}

struct ManifestSealer::Keys
{
    SigningIdentity identity;
    TrustAnchors anchors;
};

ManifestSealer::ManifestSealer(const PackSigningSettings &settings) : m_settings(settings), m_keys(std::make_unique<Keys>())
{
    if (settings.keyFile.isEmpty() || settings.certificateFile.isEmpty())
        throw SigningError(QStringLiteral("Signing a pack needs both a signing key and a signing certificate (a "
                                          "timestamp is over a signed pack)"));
    m_keys->identity = loadSigningIdentity(settings.keyFile, settings.certificateFile);
    if (!settings.trustFile.isEmpty())
        m_keys->anchors = TrustAnchors(settings.trustFile);
}

ManifestSealer::~ManifestSealer() = default;

PackSeal ManifestSealer::seal(const QByteArray &manifest, const std::function<bool()> &stopRequested) const
{
    PackSeal seal;
    seal.signature = signDetached(manifest, m_keys->identity);
    if (m_settings.timestampUrl.isEmpty())
        return seal;
    try {
        const TimestampRequest request(manifest);
        const QByteArray reply = postTimestampQuery(m_settings.timestampUrl, request.der(), m_settings.timeoutMs, stopRequested);
        try {
            request.checkReply(reply, m_keys->anchors.store());
        } catch (const TimestampMismatch &mismatch) {
            throw SigningError(QStringLiteral("The time-stamping authority %1 gave no usable timestamp: %2")
                                   .arg(m_settings.timestampUrl, mismatch.message()));
        }
        seal.timestamp = reply;
    } catch (const SigningError &e) {
        if (!m_settings.timestampOptional || (stopRequested && stopRequested()))
            throw;
        seal.notice = e.message();
    }
    return seal;
}

const QString &signatureFileName()
{
    static const QString name = QStringLiteral("manifest.sig");
    return name;
}

const QString &timestampFileName()
{
    static const QString name = QStringLiteral("manifest.tsr");
    return name;
}

QString PackSealFinding::text() const
{
    const QString trust = anchorsGiven ? QStringLiteral("chained to the trusted certificates")
                                       : QStringLiteral("not checked against trusted certificates (none given)");
    if (!signedPack && !timestamped)
        return QStringLiteral("unsigned: the pack has no %1 and no %2\n").arg(signatureFileName(), timestampFileName());
    QString text;
    if (signedPack)
        text += QStringLiteral("signed by %1\n  certificate SHA-256 %2\n  %3\n").arg(signer, signerFingerprint, trust);
    else
        text += QStringLiteral("unsigned: the pack has no %1\n").arg(signatureFileName());
    if (timestamped)
        text += QStringLiteral("timestamped %1 by %2\n  certificate SHA-256 %3\n  %4\n")
                    .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")), authority, authorityFingerprint, trust);
    else
        text += QStringLiteral("no timestamp: the pack has no %1\n").arg(timestampFileName());
    return text;
}

PackSealFinding checkPackSeal(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                              const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors)
{
    PackSealFinding finding;
    finding.anchorsGiven = anchors.given();
    const QString unchained = QStringLiteral("intact, but %1 (%2) is not chained to the trusted certificates");
    if (signature) {
        SignatureFinding signer;
        try {
            signer = verifyDetached(manifest, *signature, anchors.store());
        } catch (const SignatureMismatch &mismatch) {
            throw PackSealBroken(signatureFileName(), mismatch.message());
        }
        if (anchors.given() && !signer.chained)
            throw PackSealBroken(signatureFileName(), unchained.arg(QStringLiteral("its signer"), signer.subject));
        finding.signedPack = true;
        finding.signer = signer.subject;
        finding.signerFingerprint = signer.fingerprint;
    }
    if (timestamp) {
        TimestampFinding stamp;
        try {
            stamp = verifyTimestamp(manifest, *timestamp, anchors.store());
        } catch (const TimestampMismatch &mismatch) {
            throw PackSealBroken(timestampFileName(), mismatch.message());
        }
        if (anchors.given() && !stamp.chained)
            throw PackSealBroken(timestampFileName(), unchained.arg(QStringLiteral("its authority"), stamp.authority));
        finding.timestamped = true;
        finding.time = stamp.time;
        finding.authority = stamp.authority;
        finding.authorityFingerprint = stamp.fingerprint;
    }
    return finding;
}

} // namespace bresolan
