/*
 * Loads PEM material for signing: a signing key with its certificate and chain, and lists of
 * trusted certificates. readCertificates turns each CERTIFICATE block of a file into an X509 on a
 * stack and ignores other blocks. loadSigningIdentity reads an unencrypted key, takes the file's
 * first certificate as the signer and the rest as its chain, and refuses a key that does not match
 * or a certificate unfit to sign now. storeTrusting builds a store that checks only whether signed
 * bytes match the given certificates.
 */
#include "signing/CertificateFiles.h"

#include "signing/CertificateChain.h"
#include "signing/PemFile.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace bresolan {

namespace {

// Refuses to prompt: an encrypted key fails instead of asking on the terminal.
int noPassphrase(char *, int, int, void *)
{
    // A negative return tells OpenSSL the passphrase could not be had, so reading an encrypted key
    // fails.
    return -1;
}

X509StackPtr readCertificates(const QString &file, const QString &what)
{
    const QByteArray bytes = readPemFile(file, what);
    X509StackPtr certificates(sk_X509_new_null());
    if (!certificates)
        throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
    for (const PemBlock &block : pemBlocks(bytes, file, what)) {
        if (block.label != "CERTIFICATE")
            continue;
        const auto *at = reinterpret_cast<const unsigned char *>(block.der.constData());
        X509Ptr certificate(d2i_X509(nullptr, &at, long(block.der.size())));
        // The parse must consume the whole block: bytes left after the DER certificate make the
        // block rejected.
        if (!certificate || at != reinterpret_cast<const unsigned char *>(block.der.constData()) + block.der.size())
            throw SigningError(openSslFailureText(
                QStringLiteral("The %1 \"%2\": %3 is not a certificate").arg(what, file, pemBlockName(block))));
        if (!sk_X509_push(certificates.get(), certificate.get()))
            throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
        // The stack now holds the certificate, so the smart pointer lets go of it and does not
        // free it.
        certificate.release();
    }
    clearOpenSslErrors();
    // A file whose blocks are all of other kinds, such as a lone private key, fails here.
    if (sk_X509_num(certificates.get()) == 0)
        throw SigningError(QStringLiteral("The %1 \"%2\" holds no PEM certificate").arg(what, file));
    return certificates;
}

// What makes a certificate unfit to sign with now; empty when it is fit.
QString unfitToSign(X509 *certificate, const STACK_OF(X509) *intermediates)
{
    // X509_cmp_current_time gives 0 or less when the time is not after now: a notAfter at or
    // before now means expired, and a notBefore at or after now means not yet valid.
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0)
        return QStringLiteral("expired on %1").arg(utcText(asn1TimeUtc(X509_get0_notAfter(certificate))));
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0)
        return QStringLiteral("not valid before %1").arg(utcText(asn1TimeUtc(X509_get0_notBefore(certificate))));
    if (X509_check_purpose(certificate, X509_PURPOSE_SMIME_SIGN, 0) != 1)
        return QStringLiteral("not for signing (its key usage or extended key usage allows no document signatures)");
    // Index -1 stands for the signing certificate itself, then each intermediate follows; a
    // self-issued certificate is skipped, and any other is refused when its signature algorithm is
    // weak.
    for (int i = -1; i < sk_X509_num(intermediates); ++i) {
        const X509 *link = i < 0 ? certificate : sk_X509_value(intermediates, i);
        const int nid = X509_get_signature_nid(link);
        if (X509_check_issued(const_cast<X509 *>(link), const_cast<X509 *>(link)) != X509_V_OK
            && !isStrongSignatureAlgorithm(nid))
            return QStringLiteral("signed with %1, weaker than SHA-256 (%2)").arg(algorithmName(nid), subjectText(link));
    }
    return {};
}

} // namespace

SigningIdentity loadSigningIdentity(const QString &keyFile, const QString &certificateFile)
{
    SigningIdentity identity;
    {
        const QString what = QStringLiteral("signing key");
        const QByteArray bytes = readPemFile(keyFile, what);
        // Running the block parser first makes a truncated or damaged block fail with its own
        // message before OpenSSL reads the key.
        pemBlocks(bytes, keyFile, what); // every block whole
        clearOpenSslErrors();
        const BioPtr bio = memoryBio(bytes);
        // OpenSSL reads the first private key in the bytes; a missing, malformed or encrypted key
        // leaves identity.key null.
        identity.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
        if (!identity.key)
            throw SigningError(openSslFailureText(
                QStringLiteral("The signing key \"%1\" is not an unencrypted PEM private key").arg(keyFile)));
    }
    identity.chain = readCertificates(certificateFile, QStringLiteral("signing certificate"));
    // Shifting removes the first certificate from the stack: identity.certificate owns it and the
    // chain keeps the rest, so the signer must come first in the file.
    identity.certificate.reset(sk_X509_shift(identity.chain.get()));
    // The key must match the certificate's public key before the certificate's fitness is checked.
    if (X509_check_private_key(identity.certificate.get(), identity.key.get()) != 1)
        throw SigningError(openSslFailureText(
            QStringLiteral("The signing key \"%1\" does not belong to the certificate \"%2\"").arg(keyFile, certificateFile)));
    const QString unfit = unfitToSign(identity.certificate.get(), identity.chain.get());
    // Cleared before either return so no checking errors stay queued.
    clearOpenSslErrors();
    if (!unfit.isEmpty())
        throw SigningError(QStringLiteral("The signing certificate \"%1\" (%2) cannot make a signature that verifies: %3")
                               .arg(certificateFile, subjectText(identity.certificate.get()), unfit));
    return identity;
}

StorePtr storeTrusting(const STACK_OF(X509) *certificates)
{
    StorePtr store(X509_STORE_new());
    if (!store)
        throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
    for (int i = 0; i < sk_X509_num(certificates); ++i)
        if (X509_STORE_add_cert(store.get(), sk_X509_value(certificates, i)) != 1)
            throw SigningError(openSslFailureText(QStringLiteral("Cannot use a certificate")));
    // As it stands: whether the bytes match, not whom to trust or when.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
    // Any purpose is accepted, since the store is used only to match bytes.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    return store;
}

X509StackPtr loadTrustedCertificates(const QString &file, const QString &what)
{
    // Same reading as for the signing certificate: only CERTIFICATE blocks, at least one, with
    // `what` naming the file in errors.
    return readCertificates(file, what);
}

} // namespace bresolan
