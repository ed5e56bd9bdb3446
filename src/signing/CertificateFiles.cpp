#include "signing/CertificateFiles.h"

#include <QFile>

#include <openssl/pem.h>

namespace bresolan {

namespace {

// A PEM file is small; a bigger one is not what was meant.
constexpr qint64 kMaxPemBytes = 1024 * 1024;

QByteArray readPem(const QString &file, const QString &what)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw SigningError(QStringLiteral("Cannot read the %1 \"%2\": %3").arg(what, file, in.errorString()));
    const QByteArray bytes = in.read(kMaxPemBytes + 1);
    if (in.error() != QFileDevice::NoError)
        throw SigningError(QStringLiteral("Cannot read the %1 \"%2\": %3").arg(what, file, in.errorString()));
    if (bytes.size() > kMaxPemBytes)
        throw SigningError(QStringLiteral("The %1 \"%2\" is larger than %3 bytes").arg(what, file).arg(kMaxPemBytes));
    return bytes;
}

// Refuses to prompt: an encrypted key fails instead of asking on the terminal.
int noPassphrase(char *, int, int, void *)
{
    return -1;
}

X509StackPtr readCertificates(const QString &file, const QString &what)
{
    const QByteArray bytes = readPem(file, what);
    const BioPtr bio = memoryBio(bytes);
    X509StackPtr certificates(sk_X509_new_null());
    if (!certificates)
        throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
    while (X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr)) {
        if (!sk_X509_push(certificates.get(), certificate)) {
            X509_free(certificate);
            throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
        }
    }
    clearOpenSslErrors(); // the end of the file reads as an error
    if (sk_X509_num(certificates.get()) == 0)
        throw SigningError(QStringLiteral("The %1 \"%2\" holds no PEM certificate").arg(what, file));
    return certificates;
}

} // namespace

SigningIdentity loadSigningIdentity(const QString &keyFile, const QString &certificateFile)
{
    SigningIdentity identity;
    {
        const QByteArray bytes = readPem(keyFile, QStringLiteral("signing key"));
        const BioPtr bio = memoryBio(bytes);
        identity.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
        if (!identity.key)
            throw SigningError(openSslFailureText(
                QStringLiteral("The signing key \"%1\" is not an unencrypted PEM private key").arg(keyFile)));
    }
    identity.chain = readCertificates(certificateFile, QStringLiteral("signing certificate"));
    identity.certificate.reset(sk_X509_shift(identity.chain.get()));
    if (X509_check_private_key(identity.certificate.get(), identity.key.get()) != 1)
        throw SigningError(openSslFailureText(
            QStringLiteral("The signing key \"%1\" does not belong to the certificate \"%2\"").arg(keyFile, certificateFile)));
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
    // A certificate anywhere in a chain may be the anchor, and any purpose is accepted: what a
    // practice's certificate is for is its own business, as with `openssl cms -verify -purpose any`.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    return store;
}

StorePtr loadTrustAnchors(const QString &file)
{
    const X509StackPtr certificates = readCertificates(file, QStringLiteral("trusted certificate file"));
    return storeTrusting(certificates.get());
}

} // namespace bresolan
