/*
 * Makes and checks the seal over a pack's manifest. ManifestSealer loads the key, the certificate
 * and the trust anchors once; seal then signs the manifest and, when a URL is set, has the same
 * bytes timestamped. checkPackSeal works the other way. It tests the signature alone, then the
 * timestamp, then the signer's chain at the time the timestamp proves, and fills one
 * PackSealFinding that text() turns into report lines. TrustAnchors holds the two optional anchor
 * sets, and a role that is given makes its file required.
 */
#include "signing/PackSeal.h"

#include "signing/CertificateChain.h"
#include "signing/CertificateFiles.h"
#include "signing/PackSignature.h"
#include "signing/PackTimestamp.h"
#include "signing/TimestampClient.h"

namespace bresolan {

namespace {

std::shared_ptr<STACK_OF(X509)> anchorsOf(const QString &file, const QString &what)
{
    // An empty file name means the role was not given; the null pointer is what signersGiven and
    // authoritiesGiven test.
    if (file.isEmpty())
        return nullptr;
    // Ownership moves from the unique_ptr into a shared_ptr with the same stack deleter, so copies
    // of TrustAnchors share one stack and the last copy frees it.
    return std::shared_ptr<STACK_OF(X509)>(loadTrustedCertificates(file, what).release(), X509StackFree());
}

QString distanceText(qint64 seconds)
{
    // Only the size counts, so a time before or after reads the same. Each unit truncates: 90
    // gives "90 seconds", 7199 gives "119 minutes", 7200 gives "2 hours" and 200000 gives "2
    // days".
    const qint64 magnitude = std::abs(seconds);
    if (magnitude < 120)
        return QStringLiteral("%1 seconds").arg(magnitude);
    if (magnitude < 2 * 3600)
        return QStringLiteral("%1 minutes").arg(magnitude / 60);
    if (magnitude < 2 * 86400)
        return QStringLiteral("%1 hours").arg(magnitude / 3600);
    return QStringLiteral("%1 days").arg(magnitude / 86400);
}

} // namespace

TrustAnchors::TrustAnchors(const QString &signerFile, const QString &authorityFile)
    : m_signers(anchorsOf(signerFile, QStringLiteral("trusted signers' certificate file"))),
      m_authorities(anchorsOf(authorityFile, QStringLiteral("trusted time-stamping authorities' certificate file")))
{
}

QString sealDistanceText(qint64 seconds)
{
    return distanceText(seconds);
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
    // Anchors load after the identity, so a bad key or certificate is reported before a bad anchor
    // file.
    m_keys->anchors = TrustAnchors(settings.trustCaFile, settings.trustTsaFile);
    // A signer the practice's own trusted signers would refuse makes no pack.
    if (m_keys->anchors.signersGiven()) {
        // The certificate file's own intermediates are offered as the path to the trusted signers,
        // and the certificate is judged in the signer role.
        const ChainCheck chain = checkChain(m_keys->identity.certificate.get(), m_keys->identity.chain.get(),
                                            m_keys->anchors.signers(), CertificateRole::Signer);
        if (!chain.holds)
            throw SigningError(QStringLiteral("The signing certificate \"%1\" is not chained to the trusted signers \"%2\": %3")
                                   .arg(settings.certificateFile, settings.trustCaFile, chain.reason));
    }
}

// Defaulted here, where Keys is a complete type, because the unique_ptr's deleter must see its
// full definition.
ManifestSealer::~ManifestSealer() = default;

PackSeal ManifestSealer::seal(const QByteArray &manifest, const std::function<bool()> &stopRequested) const
{
    PackSeal seal;
    // The signature is made first and outside the try below, so its failure always throws,
    // whatever timestampOptional says.
    seal.signature = signDetached(manifest, m_keys->identity);
    if (m_settings.timestampUrl.isEmpty())
        return seal;
    try {
        // The request hashes the manifest and carries a fresh nonce; the same object then checks
        // that the reply answers it.
        const TimestampRequest request(manifest);
        const QByteArray reply = postTimestampQuery(m_settings.timestampUrl, request.der(), m_settings.timeoutMs, stopRequested);
        try {
            // The reply is checked against the request, and against the trusted authorities when
            // they are given, before it is stored. A mismatch is rewrapped as SigningError naming
            // the URL, so the optional rule below applies to it.
            request.checkReply(reply, m_keys->anchors.authorities());
        } catch (const TimestampMismatch &mismatch) {
            throw SigningError(QStringLiteral("The time-stamping authority %1 gave no usable timestamp: %2")
                                   .arg(m_settings.timestampUrl, mismatch.message()));
        }
        seal.timestamp = reply;
    } catch (const SigningError &e) {
        // Only failures of the timestamp steps reach this catch. They are rethrown when the
        // timestamp is required, and also when the caller asked to stop, so a cancelled wait never
        // quietly yields an unstamped pack. Otherwise the pack keeps its signature and the reason
        // goes into notice.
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
    QString text;
    // The lines follow what checkPackSeal recorded: signersGiven says whether the chain was judged
    // at all, and judgedAtTimestamp says whether that was at the timestamp's time or now.
    if (signedPack) {
        text += QStringLiteral("signed by %1\n  certificate SHA-256 %2\n").arg(signer, signerFingerprint);
        if (signingTime)
            text += QStringLiteral("  signing time %1, as the signer's clock stated it\n").arg(utcText(*signingTime));
        if (!signersGiven)
            text += QStringLiteral("  not checked against trusted certificates (no trusted signers given)\n");
        else if (!judgedAtTimestamp)
            text += QStringLiteral("  chained to the trusted signers through %1, valid now (no trusted timestamp)\n").arg(signerAnchor);
        else {
            text += QStringLiteral("  chained to the trusted signers through %1, valid at the timestamp's time\n").arg(signerAnchor);
            // Reached only when the signer was judged at the timestamp's time, so a certificate
            // that expired later is reported as expired, not as a broken seal.
            if (signerExpiry < QDateTime::currentDateTimeUtc())
                text += QStringLiteral("  signed on %1, certificate valid then, expired since %2\n")
                            .arg(utcText(time), utcText(signerExpiry));
        }
    } else {
        text += QStringLiteral("unsigned: the pack has no %1\n").arg(signatureFileName());
    }
    if (timestamped) {
        text += QStringLiteral("timestamped %1 by %2\n  certificate SHA-256 %3\n")
                    .arg(utcText(time), authority, authorityFingerprint);
        text += authoritiesGiven
                    ? QStringLiteral("  chained to the trusted time-stamping authorities through %1\n").arg(authorityAnchor)
                    : QStringLiteral("  not checked against trusted certificates (no trusted time-stamping authorities given)\n");
    } else {
        text += QStringLiteral("no timestamp: the pack has no %1\n").arg(timestampFileName());
    }
    // With neither file present, the lines built above are dropped for this one line.
    if (!signedPack && !timestamped)
        return QStringLiteral("unsigned: the pack has no %1 and no %2\n").arg(signatureFileName(), timestampFileName());
    return text;
}

namespace {

// A seal's certificate as the finding records it: its subject and fingerprint, whether anchors
// were given for its role, and the anchor its chain ends in.
void recordCertificate(const QString &subject, const QString &fingerprint, const std::optional<ChainCheck> &chain,
                       QString &who, QString &whoFingerprint, bool &anchorsGiven, QString &anchor)
{
    who = subject;
    whoFingerprint = fingerprint;
    // A chain result exists only when anchors of that role were passed, so its presence also tells
    // whether anchors were given.
    anchorsGiven = bool(chain);
    anchor = chain ? chain->anchor : QString();
}

// The timestamp, checked and, with trusted authorities, chained to them.
void checkTimestampFile(const QByteArray &manifest, const std::optional<QByteArray> &timestamp,
                        const TrustAnchors &anchors, PackSealFinding &finding)
{
    if (!timestamp) {
        // With trusted authorities a timestamp is required; without them an absent file just
        // leaves finding.timestamped false.
        if (anchors.authoritiesGiven())
            throw PackSealBroken(timestampFileName(),
                                 QStringLiteral("missing, though a timestamp chained to the trusted time-stamping "
                                                "authorities was asked for"));
        return;
    }
    TimestampFinding stamp;
    try {
        // authorities() may be null; verifyTimestamp then checks the token only against its own
        // signer and leaves chain empty.
        stamp = verifyTimestamp(manifest, *timestamp, anchors.authorities());
    } catch (const TimestampMismatch &mismatch) {
        throw PackSealBroken(timestampFileName(), mismatch.message());
    }
    // verifyTimestamp records a failed chain without throwing, so the rule for this role is
    // enforced here.
    if (stamp.chain && !stamp.chain->holds)
        throw PackSealBroken(timestampFileName(),
                             QStringLiteral("intact, but its authority (%1) is not chained to the trusted time-stamping "
                                            "authorities: %2")
                                 .arg(stamp.authority, stamp.chain->reason));
    finding.timestamped = true;
    finding.time = stamp.time;
    recordCertificate(stamp.authority, stamp.fingerprint, stamp.chain, finding.authority, finding.authorityFingerprint,
                      finding.authoritiesGiven, finding.authorityAnchor);
}

// The signature, checked and, with trusted signers, chained to them at the trusted timestamp's
// time or, without one, now.
void checkSignatureFile(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                        const TrustAnchors &anchors, PackSealFinding &finding)
{
    if (!signature) {
        if (anchors.signersGiven())
            throw PackSealBroken(signatureFileName(),
                                 QStringLiteral("missing, though a signature chained to the trusted signers was asked for"));
        return;
    }
    // A timestamp proves a time only when its authority chained to trusted anchors; an untrusted
    // timestamp leaves the signer judged now.
    const bool provenTime = finding.timestamped && finding.authoritiesGiven;
    SignatureFinding signer;
    try {
        signer = verifyDetached(manifest, *signature, anchors.signers(),
                                provenTime ? std::optional<QDateTime>(finding.time) : std::nullopt);
    } catch (const SignatureMismatch &mismatch) {
        throw PackSealBroken(signatureFileName(), mismatch.message());
    }
    if (signer.chain && !signer.chain->holds)
        throw PackSealBroken(signatureFileName(),
                             QStringLiteral("intact, but its signer (%1) is not chained to the trusted signers %2: %3")
                                 .arg(signer.subject,
                                      provenTime ? QStringLiteral("at the trusted timestamp's time %1").arg(utcText(finding.time))
                                                 : QStringLiteral("now (no trusted timestamp proves an earlier time)"),
                                      signer.chain->reason));
    // secsTo is positive when the timestamp is later. Below -300 the signer claims a time more
    // than five minutes after the authority saw the manifest. For example, a signing time of
    // 12:10:00 and a timestamp of 12:04:00 give -360, the pack is broken, and distanceText(360)
    // reads "6 minutes".
    if (signer.signingTime && finding.timestamped
        && signer.signingTime->secsTo(finding.time) < -kSealClockToleranceSecs)
        throw PackSealBroken(signatureFileName(),
                             QStringLiteral("its signing time %1 is %2 after the timestamp %3")
                                 .arg(utcText(*signer.signingTime), distanceText(finding.time.secsTo(*signer.signingTime)),
                                      utcText(finding.time)));
    finding.signedPack = true;
    finding.signingTime = signer.signingTime;
    recordCertificate(signer.subject, signer.fingerprint, signer.chain, finding.signer, finding.signerFingerprint,
                      finding.signersGiven, finding.signerAnchor);
    // The optional converts to true only when a chain was checked, so a timestamp without trusted
    // signers never marks the signer as judged at its time.
    finding.judgedAtTimestamp = provenTime && signer.chain;
    finding.signerExpiry = signer.notAfter;
}

} // namespace

PackSealFinding checkPackSeal(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                              const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors)
{
    PackSealFinding finding;
    // A changed manifest is named by its signature first, whoever is trusted.
    if (signature) {
        try {
            // With null anchors this tests only the signature against the bytes. Its finding is
            // discarded, and the full check runs again once the timestamp's time is known.
            verifyDetached(manifest, *signature, nullptr);
        } catch (const SignatureMismatch &mismatch) {
            throw PackSealBroken(signatureFileName(), mismatch.message());
        }
    }
    // The timestamp goes first because checkSignatureFile reads finding.time and authoritiesGiven
    // to choose the time at which the signer is judged.
    checkTimestampFile(manifest, timestamp, anchors, finding);
    checkSignatureFile(manifest, signature, anchors, finding);
    return finding;
}

} // namespace bresolan
