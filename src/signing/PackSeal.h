#pragma once
// What seals a pack's manifest: a detached signature (manifest.sig) and a trusted timestamp
// (manifest.tsr), made when a pack is written and checked when it is verified. The manifest
// holds every other file's size and SHA-256, so the seal over its bytes covers the whole pack.

#include "base/BresolanError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <openssl/types.h>

#include <functional>
#include <memory>
#include <optional>

namespace bresolan {

// The certificates a signer or a time-stamping authority must chain to; none when not given.
class TrustAnchors
{
public:
    TrustAnchors() = default;
    // Every certificate of a PEM file; throws SigningError naming the file.
    explicit TrustAnchors(const QString &file);
    bool given() const { return bool(m_store); }
    X509_STORE *store() const { return m_store.get(); }

private:
    std::shared_ptr<X509_STORE> m_store;
};

// How packs are signed: the settings of the command line or of telvosetup.ini.
struct PackSigningSettings
{
    QString keyFile;         // PEM private key, unencrypted
    QString certificateFile; // PEM certificate, then any intermediate certificates
    QString timestampUrl;    // http:// address of an RFC 3161 authority; empty: no timestamp
    QString trustFile;       // PEM certificates the authority must chain to; empty: any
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

// The names of the two files in a pack.
const QString &signatureFileName();
const QString &timestampFileName();

// What the seal of a pack proves, for the verification's report.
struct PackSealFinding
{
    bool signedPack = false;
    QString signer, signerFingerprint;
    bool timestamped = false;
    QDateTime time;
    QString authority, authorityFingerprint;
    bool anchorsGiven = false; // then both chain to the anchors: anything else is broken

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

// Checks the files present (nullopt: absent) against the manifest's exact bytes. A file that
// does not match, or, when anchors are given, one that is intact but whose signer does not chain
// to them, throws PackSealBroken.
PackSealFinding checkPackSeal(const QByteArray &manifest, const std::optional<QByteArray> &signature,
                              const std::optional<QByteArray> &timestamp, const TrustAnchors &anchors);

} // namespace bresolan
