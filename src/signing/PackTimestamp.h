#pragma once
// RFC 3161 timestamps over a pack's manifest: the request sent to a time-stamping authority, the
// check of its reply, and the later check of a stored reply against the manifest, so that
// `openssl ts -verify -data manifest.json -in manifest.tsr -CAfile tsa-ca.pem` agrees.

#include "base/BresolanError.h"
#include "signing/CertificateChain.h"
#include "signing/OpenSslHandles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace bresolan {

struct TimestampFinding
{
    QDateTime time;      // as the authority stated it, UTC
    QString authority;   // the subject of the certificate that signed the timestamp
    QString fingerprint; // its SHA-256
    std::optional<ChainCheck> chain; // to the anchors given, now (none when none were given)
};

// A timestamp that does not hold: not a reply, not granted, over other data, a signature that
// does not verify, not DER that ends where the file ends, or a digest weaker than SHA-256. The
// message says which.
class TimestampMismatch : public BresolanError
{
public:
    using BresolanError::BresolanError;
};

// A request over the SHA-256 of some content, with a random 64-bit nonce, asking for the
// authority's certificate.
class TimestampRequest
{
public:
    explicit TimestampRequest(const QByteArray &content);
    // The DER bytes to send (application/timestamp-query).
    QByteArray der() const;
    // Checks the authority's reply (DER): granted, over this request's digest and nonce, and
    // signed by the certificate it carries; with `anchors` (may be null), that certificate must
    // also chain to them as a time-stamping authority. Throws TimestampMismatch.
    TimestampFinding checkReply(const QByteArray &reply, const STACK_OF(X509) *anchors) const;

private:
    TsReqPtr m_request;
};

// Checks a stored reply against `content` as above, without the request (no nonce to compare);
// not chaining to `anchors` (may be null) is reported in the finding, not thrown.
TimestampFinding verifyTimestamp(const QByteArray &content, const QByteArray &reply, const STACK_OF(X509) *anchors);

} // namespace bresolan
