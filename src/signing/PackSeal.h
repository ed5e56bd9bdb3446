#pragma once
// What seals a pack's manifest: a detached signature (manifest.sig) and a trusted timestamp
// (manifest.tsr), made when a pack is written and checked when it is verified. The manifest
// holds every other file's size and SHA-256, so the seal over its bytes covers the whole pack.

#include "base/BresolanError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <optional>

namespace bresolan {

// What an auditor trusts, by role: the CAs a pack's signer must chain to (--trust-ca), and the
// CAs a time-stamping authority must chain to (--trust-tsa). Either may be absent; one given
// asks for its part of the seal: a pack without it is not intact.
class TrustAnchors
{
public:
    TrustAnchors() = default;
    // The PEM files of each role; an empty name: that role not given. Throws SigningError naming
    // the file.
    TrustAnchors(const QString &signerFile, const QString &authorityFile);
    bool signersGiven() const { return bool(m_signers); }
    bool authoritiesGiven() const { return bool(m_authorities); }
    const STACK_OF(X509) *signers() const { return m_signers.get(); }
    const STACK_OF(X509) *authorities() const { return m_authorities.get(); }

private:
    std::shared_ptr<STACK_OF(X509)> m_signers, m_authorities;
};

// How far apart clocks may be before times of one seal contradict each other: the manifest's
// creation, the signer's signing time and the authority's time.
constexpr qint64 kSealClockToleranceSecs = 5 * 60;

// How packs are signed: the settings of the command line or of telvosetup.ini.
struct PackSigningSettings
{
    QString keyFile;         // PEM private key, unencrypted
    QString certificateFile; // PEM certificate, then any intermediate certificates
    QString timestampUrl;    // http:// address of an RFC 3161 authority; empty: no timestamp
    QString trustTsaFile;    // PEM certificates the authority must chain to; empty: any
    QString trustCaFile;     // PEM certificates a pack's signer must chain to; empty: any
    bool timestampOptional = false; // when the authority fails, the pack is written unstamped
    int timeoutMs = 30000;   // for the whole exchange with the authority

    // Asks for a signed pack (a timestamp alone asks for one too, and fails without a key).
    bool signs() const { return !keyFile.isEmpty() || !certificateFile.isEmpty() || !timestampUrl.isEmpty(); }
};

// The files that seal a manifest.
struct PackSeal
{
    QByteArray signature; // manifest.sig
    QByteArray timestamp; // manifest.tsr; empty when there is none
    QString notice;       // why there is no timestamp though one was asked for
};

// Loads the key, the certificate and the anchors when made, so that a wrong setting fails before
// any work is done (SigningError).
class ManifestSealer
{
public:
    explicit ManifestSealer(const PackSigningSettings &settings);
    ~ManifestSealer();
    ManifestSealer(const ManifestSealer &) = delete;
    ManifestSealer &operator=(const ManifestSealer &) = delete;

    // Signs `manifest`, then has the same bytes timestamped. Throws SigningError when either
    // fails, unless only the timestamp failed and it is optional (then `notice` says why).
    // `stopRequested` ends the wait for the authority.
    PackSeal seal(const QByteArray &manifest, const std::function<bool()> &stopRequested = {}) const;

private:
    struct Keys;
    PackSigningSettings m_settings;
    std::unique_ptr<Keys> m_keys;
};

// A distance between two times of a seal, in words: "42 seconds", "3 days".
QString sealDistanceText(qint64 seconds);

// The names of the two files in a pack.
const QString &signatureFileName();
const QString &timestampFileName();

// What the seal of a pack proves, for the verification's report.
struct PackSealFinding
{
    bool signedPack = false;
    QString signer, signerFingerprint;
    std::optional<QDateTime> signingTime; // as the signer's own clock stated it
    bool signersGiven = false;            // then the signer chains to them: anything else is broken
    QString signerAnchor;
    bool judgedAtTimestamp = false;       // the signer was validated at the trusted timestamp's time
    QDateTime signerExpiry;               // the end of the signer certificate's validity

    bool timestamped = false;
    QDateTime time;
    QString authority, authorityFingerprint;
    bool authoritiesGiven = false; // then the authority chains to them
    QString authorityAnchor;

    // The report's lines, each ended by a line break.
    QString text() const;
};

// A seal file that does not hold for the manifest: `file` is manifest.sig or manifest.tsr; the
// message reads "FILE: REASON".
class PackSealBroken : public BresolanError
{
public:
    PackSealBroken(const QString &file, const QString &reason)
        : BresolanError(file + QStringLiteral(": ") + reason), m_file(file), m_reason(reason)
    {
    }
    const QString &file() const { return m_file; }
    const QString &reason() const { return m_reason; }

private:
    QString m_file;
    QString m_reason;
};

// Checks the files present (nullopt: absent) against the manifest's exact bytes. Throws
// PackSealBroken when a file does not match or is in a weak or loose form; when the signing time
// it states is after the timestamp; when an anchor is given and the file of its role is missing
// or its certificate does not chain to it. A timestamp chained to the trusted authorities proves
// when the manifest existed: the signer is then validated at that time, else now.
PackSealFinding checkPackSeal(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                              const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors);

} // namespace bresolan
