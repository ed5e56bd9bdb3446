#pragma once
// The detached signature over a pack's manifest: CMS SignedData in DER over the exact bytes,
// SHA-256, the signer's certificate included, so that `openssl cms -verify -binary -inform DER
// -in manifest.sig -content manifest.json -CAfile practice-ca.pem` checks it.

#include "base/BresolanError.h"
#include "signing/CertificateChain.h"
#include "signing/CertificateFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace bresolan {

// Signs `content`; the DER bytes of the signature. Throws SigningError.
QByteArray signDetached(const QByteArray &content, const SigningIdentity &identity);

struct SignatureFinding
{
    QString subject;     // the signer's certificate
    QString fingerprint; // its SHA-256
    QDateTime notAfter;  // the end of its validity
    std::optional<QDateTime> signingTime; // the signed signing-time attribute, when present
    std::optional<ChainCheck> chain;      // to the anchors given (none when none were given)
};

// The signature over `content` did not verify: it does not match the content, it is not a
// detached signature at all, it is not DER that ends where the file ends, or its digest or
// signature algorithm is weaker than SHA-256. The message says which.
class SignatureMismatch : public BresolanError
{
public:
    using BresolanError::BresolanError;
};

// Checks `signature` (DER) over `content`. Intact means the signature matches the content under
// the certificate it carries; with `anchors` (may be null), the certificate's chain to them is
// then validated for signing at `at` (now when not given). Throws SignatureMismatch when it is
// not intact.
SignatureFinding verifyDetached(const QByteArray &content, const QByteArray &signature, const STACK_OF(X509) *anchors,
                                const std::optional<QDateTime> &at = std::nullopt);

} // namespace bresolan
