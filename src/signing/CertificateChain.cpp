/*
 * Checks certificate chains and signature algorithms with OpenSSL. checkChain fills a fresh store
 * with the anchors, allows partial chains, sets the purpose for the role and, when given, the
 * check time, then runs X509_verify_cert. A chain that verifies is still refused when a
 * certificate below its anchor has a weak signature; the result carries the anchor's subject or
 * the reason. The digest and algorithm tests, name lookup, and ASN.1 time conversion serve this
 * and the signing code.
 */
#include "signing/CertificateChain.h"

#include <QTimeZone>

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace bresolan {

namespace {

struct StoreContextFree
{
    void operator()(X509_STORE_CTX *context) const { X509_STORE_CTX_free(context); }
};

// A certificate signed with a weak digest below the anchor, or nothing.
QString weakLink(STACK_OF(X509) *chain)
{
    // The last certificate is the anchor and is skipped: for leaf, intermediate and root, only the
    // leaf's and the intermediate's signatures are tested.
    for (int i = 0; i + 1 < sk_X509_num(chain); ++i) {
        const X509 *certificate = sk_X509_value(chain, i);
        const int nid = X509_get_signature_nid(certificate);
        if (!isStrongSignatureAlgorithm(nid))
            return QStringLiteral("the certificate %1 is signed with %2, weaker than SHA-256")
                .arg(subjectText(certificate), algorithmName(nid));
    }
    return {};
}

} // namespace

bool isStrongDigest(int digestNid)
{
    switch (digestNid) {
    case NID_sha256:
    case NID_sha384:
    case NID_sha512:
    case NID_sha3_256:
    case NID_sha3_384:
    case NID_sha3_512:
        return true;
    default:
        return false;
    }
}

bool isStrongSignatureAlgorithm(int signatureNid)
{
    int digest = NID_undef, key = NID_undef;
    // An algorithm with no digest in OpenSSL's table, such as Ed25519, passes unless it is
    // NID_undef itself; sha1WithRSAEncryption yields the sha1 digest and fails.
    if (OBJ_find_sigid_algs(signatureNid, &digest, &key) != 1 || digest == NID_undef)
        return signatureNid != NID_undef;
    return isStrongDigest(digest);
}

QString algorithmName(int nid)
{
    const char *name = OBJ_nid2sn(nid);
    return name ? QString::fromLatin1(name) : QStringLiteral("an unknown algorithm");
}

QDateTime asn1TimeUtc(const ASN1_TIME *time)
{
    std::tm when{};
    if (!time || ASN1_TIME_to_tm(time, &when) != 1)
        return {};
    // std::tm counts years from 1900 and months from 0, hence +1900 and +1.
    return QDateTime(QDate(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday), QTime(when.tm_hour, when.tm_min, when.tm_sec),
                     QTimeZone::utc());
}

QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

ChainCheck checkChain(X509 *leaf, STACK_OF(X509) *untrusted, const STACK_OF(X509) *anchors, CertificateRole role,
                      const std::optional<QDateTime> &at)
{
    clearOpenSslErrors();
    const StorePtr store(X509_STORE_new());
    const std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!store || !context)
        throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
    for (int i = 0; i < sk_X509_num(anchors); ++i)
        if (X509_STORE_add_cert(store.get(), sk_X509_value(anchors, i)) != 1)
            throw SigningError(openSslFailureText(QStringLiteral("Cannot use a trusted certificate")));
    // An intermediate the auditor trusts may be the anchor.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf, untrusted) != 1)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot check a certificate chain")));
    X509_STORE_CTX_set_purpose(context.get(),
                               role == CertificateRole::Signer ? X509_PURPOSE_SMIME_SIGN : X509_PURPOSE_TIMESTAMP_SIGN);
    // The time is set only when given; otherwise OpenSSL checks the validity dates against the
    // current time.
    if (at)
        X509_STORE_CTX_set_time(context.get(), 0, std::time_t(at->toSecsSinceEpoch()));
    ChainCheck check;
    if (X509_verify_cert(context.get()) != 1) {
        const int error = X509_STORE_CTX_get_error(context.get());
        const X509 *failed = X509_STORE_CTX_get_current_cert(context.get());
        check.reason = QString::fromUtf8(X509_verify_cert_error_string(error));
        // The leaf is not named here, and a failure on any other certificate names its subject in
        // parentheses.
        if (failed && failed != leaf)
            check.reason += QStringLiteral(" (%1)").arg(subjectText(failed));
        // Clearing the queue keeps these verification errors out of later failure texts.
        clearOpenSslErrors();
        return check;
    }
    STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(context.get());
    check.reason = weakLink(chain);
    // The chain holds only when verification passed and no weak link was found.
    check.holds = check.reason.isEmpty();
    // After a successful verification, the chain's last certificate is the one the store trusted.
    check.anchor = subjectText(sk_X509_value(chain, sk_X509_num(chain) - 1));
    clearOpenSslErrors();
    return check;
}

} // namespace bresolan
