#include "signing/PackSignature.h"

namespace bresolan {

namespace {

constexpr unsigned kSignFlags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP;

} // namespace

QByteArray signDetached(const QByteArray &content, const SigningIdentity &identity)
{
    clearOpenSslErrors();
    // Built in parts so that the digest is SHA-256 whatever the key's default.
    CmsPtr cms(CMS_sign(nullptr, nullptr, identity.chain.get(), nullptr, kSignFlags | CMS_PARTIAL));
    if (!cms)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot sign the manifest")));
    if (!CMS_add1_signer(cms.get(), identity.certificate.get(), identity.key.get(), EVP_sha256(), kSignFlags))
        throw SigningError(openSslFailureText(QStringLiteral("Cannot sign the manifest")));
    const BioPtr data = memoryBio(content);
    if (CMS_final(cms.get(), data.get(), nullptr, kSignFlags) != 1)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot sign the manifest")));
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot write the signature")));
    return bioBytes(out.get());
}

SignatureFinding verifyDetached(const QByteArray &content, const QByteArray &signature, X509_STORE *anchors)
{
    clearOpenSslErrors();
    const BioPtr in = memoryBio(signature);
    CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        throw SignatureMismatch(openSslFailureText(QStringLiteral("not a CMS signature")));
    if (CMS_get0_content(cms.get()) && *CMS_get0_content(cms.get()))
        throw SignatureMismatch(QStringLiteral("the signature carries content of its own instead of signing the manifest"));
    if (sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1)
        throw SignatureMismatch(QStringLiteral("not exactly one signer"));

    // Intact: the signature over these bytes, by the certificate it carries.
    {
        const BioPtr data = memoryBio(content);
        if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
            throw SignatureMismatch(openSslFailureText(QStringLiteral("does not match manifest.json")));
    }
    const X509ViewPtr signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        throw SignatureMismatch(openSslFailureText(QStringLiteral("the signer's certificate is missing")));
    const X509 *signer = sk_X509_value(signers.get(), 0);
    SignatureFinding finding{subjectText(signer), sha256Fingerprint(signer), false};
    if (anchors) {
        const BioPtr data = memoryBio(content);
        finding.chained = CMS_verify(cms.get(), nullptr, anchors, data.get(), nullptr, CMS_BINARY) == 1;
        clearOpenSslErrors();
    }
    return finding;
}

} // namespace bresolan
