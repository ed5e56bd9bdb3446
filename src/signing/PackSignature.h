#pragma once
// The detached signature over a pack's manifest: CMS SignedData in DER over the exact bytes,
// SHA-256, the signer's certificate included, so that `openssl cms -verify -binary -inform DER
// -in manifest.sig -content manifest.json -CAfile ca.pem -purpose any` checks it.

#include "base/BresolanError.h"
#include "signing/CertificateFiles.h"

#include <QByteArray>
#include <QString>

namespace bresolan {

// Signs `content`; the DER bytes of the signature. Throws SigningError.
QByteArray signDetached(const QByteArray &content, const SigningIdentity &identity);

struct SignatureFinding
{
    QString subject;     // the signer's certificate
    QString fingerprint; // its SHA-256
    bool chained = false; // to the trust anchors given (false when none were given)
};

// The signature over `content` did not verify: it does not match the content, or it is not a
// detached signature at all. The message says which, with OpenSSL's reason.
class SignatureMismatch : public BresolanError
{
public:
    using BresolanError::BresolanError;
};

// Checks `signature` (DER) over `content`. Intact means the signature matches the content under
// the certificate it carries; `anchors` (may be null) then decides whether that certificate
// chains to a trusted one. Throws SignatureMismatch when it is not intact.
SignatureFinding verifyDetached(const QByteArray &content, const QByteArray &signature, X509_STORE *anchors);

} // namespace bresolan
