/*
 * Small helpers shared by the signing code. They turn OpenSSL's per-thread error queue into one
 * message, wrap bytes in memory BIOs and read them back, and describe a certificate by its subject
 * line and its SHA-256 fingerprint. Failures surface as SigningError carrying OpenSSL's own
 * reasons.
 */
#include "signing/OpenSslHandles.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/err.h>

namespace bresolan {

QString openSslFailureText(const QString &what)
{
    QStringList reasons;
    // Pops each queued error until the queue is empty, so a later failure text never repeats these
    // reasons.
    while (const unsigned long code = ERR_get_error()) {
        const char *reason = ERR_reason_error_string(code);
        const QString text = reason ? QString::fromUtf8(reason) : QStringLiteral("error %1").arg(code, 0, 16);
        // Several layers can queue the same reason; each is kept once, in the order first seen.
        if (!reasons.contains(text))
            reasons << text;
    }
    return reasons.isEmpty() ? what : what + QStringLiteral(": ") + reasons.join(QStringLiteral("; "));
}

void clearOpenSslErrors()
{
    ERR_clear_error();
}

BioPtr memoryBio(const QByteArray &bytes)
{
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
    if (!bio)
        throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
    return bio;
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? QByteArray(data, length) : QByteArray();
}

QString subjectText(const X509 *certificate)
{
    BioPtr out(BIO_new(BIO_s_mem()));
    // Clearing ASN1_STRFLGS_ESC_MSB from the RFC 2253 flags stops bytes above 0x7F being escaped,
    // so non-ASCII names pass through as UTF-8.
    if (!out || X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0,
                                   XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot read the certificate's subject")));
    return QString::fromUtf8(bioBytes(out.get()));
}

QString sha256Fingerprint(const X509 *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot compute the certificate's fingerprint")));
    // A 32-byte digest becomes 64 hex digits in 32 pairs joined by 31 colons, 95 characters in
    // all.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex(':').toUpper());
}

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace bresolan
