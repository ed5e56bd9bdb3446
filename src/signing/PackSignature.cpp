/*
 * Makes and checks the CMS detached signature over a manifest. signDetached builds the SignedData
 * in steps so that SHA-256 is used, and adds the certificate file's intermediates. verifyDetached
 * parses strictly and rejects embedded content, any count of signers but one, and weak algorithms.
 * It then checks the signature against the certificate it carries, and only after that, when
 * anchors are given, judges the signer's chain at the time it was given.
 */
#include "signing/PackSignature.h"

namespace bresolan {

namespace {

// Detached keeps the manifest out of the signature, binary signs the bytes without MIME
// line-ending translation, and no S/MIME capabilities attribute is added.
constexpr unsigned kSignFlags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP;

// The whole of `bytes` as one DER SignedData: trailing bytes could carry any text.
CmsPtr parseSignature(const QByteArray &bytes)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned char *at = begin;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &at, long(bytes.size())));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        throw SignatureMismatch(openSslFailureText(QStringLiteral("not a CMS signature")));
    // d2i advances at past what it parsed; a 1200-byte file whose DER ends after 1197 bytes is
    // refused with "3 bytes follow".
    if (at != begin + bytes.size())
        throw SignatureMismatch(QStringLiteral("%1 bytes follow the signature's DER").arg(begin + bytes.size() - at));
    return cms;
}

// SHA-256 or stronger for the digest and for the signature itself.
void checkAlgorithms(CMS_SignerInfo *signer)
{
    X509_ALGOR *digest = nullptr, *signature = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, &signature);
    const ASN1_OBJECT *digestOid = nullptr, *signatureOid = nullptr;
    X509_ALGOR_get0(&digestOid, nullptr, nullptr, digest);
    X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signature);
    if (!isStrongDigest(OBJ_obj2nid(digestOid)))
        throw SignatureMismatch(QStringLiteral("the digest is %1, weaker than SHA-256").arg(algorithmName(OBJ_obj2nid(digestOid))));
    if (!isStrongSignatureAlgorithm(OBJ_obj2nid(signatureOid)))
        throw SignatureMismatch(
            QStringLiteral("the signature algorithm is %1, weaker than SHA-256").arg(algorithmName(OBJ_obj2nid(signatureOid))));
}

std::optional<QDateTime> signingTime(CMS_SignerInfo *signer)
{
    const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
    if (index < 0)
        return std::nullopt;
    const ASN1_TYPE *value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(signer, index), 0);
    QDateTime time;
    // Only the two ASN.1 time types are read. Any other type, or a time that cannot be read,
    // leaves time invalid and makes the whole signature a mismatch; an absent attribute just gives
    // nullopt.
    if (value && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME))
        time = asn1TimeUtc(reinterpret_cast<const ASN1_TIME *>(value->value.asn1_string));
    if (!time.isValid())
        throw SignatureMismatch(QStringLiteral("its signing-time attribute cannot be read"));
    return time;
}

} // namespace

QByteArray signDetached(const QByteArray &content, const SigningIdentity &identity)
{
    // Cleared first so the failure texts below carry only this call's reasons.
    clearOpenSslErrors();
    // Built in parts so that the digest is SHA-256 whatever the key's default.
    CmsPtr cms(CMS_sign(nullptr, nullptr, identity.chain.get(), nullptr, kSignFlags | CMS_PARTIAL));
    if (!cms)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot sign the manifest")));
    if (!CMS_add1_signer(cms.get(), identity.certificate.get(), identity.key.get(), EVP_sha256(), kSignFlags))
        throw SigningError(openSslFailureText(QStringLiteral("Cannot sign the manifest")));
    const BioPtr data = memoryBio(content);
    // The digest over content is computed here; because of CMS_DETACHED the content itself is not
    // embedded.
    if (CMS_final(cms.get(), data.get(), nullptr, kSignFlags) != 1)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot sign the manifest")));
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot write the signature")));
    return bioBytes(out.get());
}

SignatureFinding verifyDetached(const QByteArray &content, const QByteArray &signature, const STACK_OF(X509) *anchors,
                                const std::optional<QDateTime> &at)
{
    clearOpenSslErrors();
    CmsPtr cms = parseSignature(signature);
    // CMS_get0_content gives a pointer to the content slot; a filled slot means the file embeds
    // data of its own.
    if (CMS_get0_content(cms.get()) && *CMS_get0_content(cms.get()))
        throw SignatureMismatch(QStringLiteral("the signature carries content of its own instead of signing the manifest"));
    STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms.get());
    if (sk_CMS_SignerInfo_num(signers) != 1)
        throw SignatureMismatch(QStringLiteral("not exactly one signer"));
    CMS_SignerInfo *signerInfo = sk_CMS_SignerInfo_value(signers, 0);
    checkAlgorithms(signerInfo);

    // Intact: the signature over these bytes, by the certificate it carries.
    {
        const BioPtr data = memoryBio(content);
        // With no store and CMS_NO_SIGNER_CERT_VERIFY, only the signature over these bytes is
        // checked, against the carried certificate; trust is left to checkChain below.
        if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
            throw SignatureMismatch(openSslFailureText(QStringLiteral("does not match manifest.json")));
    }
    // Read after CMS_verify has matched the signer info to its certificate. The view frees only
    // the stack, not the certificates the CMS owns.
    const X509ViewPtr signerCertificates(CMS_get0_signers(cms.get()));
    if (!signerCertificates || sk_X509_num(signerCertificates.get()) != 1)
        throw SignatureMismatch(openSslFailureText(QStringLiteral("the signer's certificate is missing")));
    X509 *signer = sk_X509_value(signerCertificates.get(), 0);
    SignatureFinding finding;
    finding.subject = subjectText(signer);
    finding.fingerprint = sha256Fingerprint(signer);
    finding.notAfter = asn1TimeUtc(X509_get0_notAfter(signer));
    finding.signingTime = signingTime(signerInfo);
    if (anchors) {
        const X509StackPtr carried(CMS_get1_certs(cms.get()));
        // Every certificate the signature carries is offered as a possible intermediate, and at
        // passes through unchanged; null anchors skip this and leave chain empty.
        finding.chain = checkChain(signer, carried.get(), anchors, CertificateRole::Signer, at);
    }
    clearOpenSslErrors();
    return finding;
}

} // namespace bresolan
