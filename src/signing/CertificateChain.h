#pragma once
// Whether a certificate chains to trust anchors for one role, at one time (RFC 5280 path
// validation by OpenSSL), and whether the algorithms of a signature are strong enough.

#include "signing/OpenSslHandles.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace bresolan {

// A pack's signer: a chain valid for signing (OpenSSL's S/MIME signing purpose: keyUsage, when
// present, with digitalSignature or nonRepudiation; an extended key usage, when present, that
// allows e-mail protection, so a timeStamping-only certificate is never a signer). A
// time-stamping authority: a chain ending in a certificate whose only, critical, extended key
// usage is timeStamping (OpenSSL's timestamp-signing purpose).
enum class CertificateRole { Signer, Authority };

struct ChainCheck
{
    bool holds = false;
    QString anchor; // the subject of the trusted certificate the chain ends in
    QString reason; // why it does not hold, naming the certificate
};

// Validates `leaf` with the `untrusted` certificates (may be null) as intermediates, against
// `anchors` (any of them may be the anchor, also one that is not self-signed), for `role`, at
// `at` (now when not given). Every certificate of the chain below the anchor must be signed with
// SHA-256 or stronger.
ChainCheck checkChain(X509 *leaf, STACK_OF(X509) *untrusted, const STACK_OF(X509) *anchors, CertificateRole role,
                      const std::optional<QDateTime> &at = std::nullopt);

// SHA-256, SHA-384, SHA-512 or SHA-3 of 256 bits or more.
bool isStrongDigest(int digestNid);

// A signature algorithm whose digest (when it names one) is strong; an algorithm that names
// none (rsaEncryption, Ed25519) passes, its digest being checked on its own.
bool isStrongSignatureAlgorithm(int signatureNid);

// The name of an algorithm's OID ("md5", "ecdsa-with-SHA1").
QString algorithmName(int nid);

// An ASN.1 time as UTC; invalid when it cannot be read.
QDateTime asn1TimeUtc(const ASN1_TIME *time);

// "2026-12-13 23:50:02 UTC"
QString utcText(const QDateTime &time);

} // namespace bresolan
