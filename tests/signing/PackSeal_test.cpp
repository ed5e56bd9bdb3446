// Signatures and timestamps over a manifest, checked by us and by the openssl command, against a
// test PKI and a time-stamping authority on 127.0.0.1.

#include "LocalTsa.h"
#include "signing/PackSeal.h"
#include "signing/SigningError.h"
#include "TestPki.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace bresolan;

namespace {

// A small fixed manifest; its "42" holds the one byte the tamper test rewrites to make a changed
// manifest.
const QByteArray kManifest = QByteArrayLiteral("{\n  \"files\": [\"report.pdf\"],\n  \"visits\": 42\n}\n");

// One TestPki is shared by the whole suite. SetUpTestSuite creates it before the first test and
// TearDownTestSuite drops it after the last, so every test and every LocalTsa it starts use the
// same keys, certificates and directory.
class PackSealTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { pki = std::make_unique<TestPki>(); }
    static void TearDownTestSuite() { pki.reset(); }

    // Signing settings with the practice's key and certificate. An empty url leaves the timestamp
    // address unset. The timeout is 60,000 ms here; the failing-authority test lowers it to 1,500
    // ms.
    static PackSigningSettings practice(const QString &url = {})
    {
        PackSigningSettings settings;
        settings.keyFile = pki->practiceKey();
        settings.certificateFile = pki->practiceCertificate();
        settings.timestampUrl = url;
        settings.timeoutMs = 60000;
        return settings;
    }

    // Writes under the PKI's directory, so the openssl commands can find these files by the bare
    // names they are given. ASSERT_TRUE in a void helper returns from the helper only, not from
    // the calling test.
    static void save(const QString &name, const QByteArray &bytes)
    {
        QFile file(pki->path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Inline static, so it needs no definition outside the class; it is null outside the suite's
    // lifetime.
    static inline std::unique_ptr<TestPki> pki;
};

TEST_F(PackSealTest, SignatureAndTimestampHoldForUsAndForOpenssl)
{
    LocalTsa tsa(*pki);
    // An address is given and the authority answers, so the seal carries a timestamp token and no
    // notice.
    const PackSeal seal = ManifestSealer(practice(tsa.url())).seal(kManifest);
    ASSERT_FALSE(seal.timestamp.isEmpty());
    EXPECT_TRUE(seal.notice.isEmpty());

    save("manifest.json", kManifest);
    save("manifest.sig", seal.signature);
    save("manifest.tsr", seal.timestamp);
    // openssl cms -verify checks the detached DER signature over manifest.json up to ca.pem; exit
    // status 0 means it held.
    const TestPki::Run cms = pki->openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", "manifest.sig", "-content",
                                           "manifest.json", "-CAfile", "ca.pem", "-out", "/dev/null"});
    EXPECT_EQ(cms.status, 0) << cms.output.toStdString();
    const TestPki::Run printed = pki->openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", "manifest.sig"});
    EXPECT_TRUE(printed.output.contains("sha256")) << printed.output.toStdString();
    // The timestamp reply is checked against the manifest's own bytes and the time-stamping CA,
    // not the practice CA.
    const TestPki::Run ts = pki->openssl({"ts", "-verify", "-data", "manifest.json", "-in", "manifest.tsr", "-CAfile", "tsa-ca.pem"});
    EXPECT_EQ(ts.status, 0) << ts.output.toStdString();
    EXPECT_TRUE(ts.output.contains("Verification: OK")) << ts.output.toStdString();

    // Expected fingerprints come from openssl's "...Fingerprint=XX:..." line, taking the text
    // after the first '=' and trimming it, so the finding is compared in openssl's own format.
    const QString fingerprint = pki->openssl({"x509", "-in", "practice.pem", "-noout", "-fingerprint", "-sha256"})
                                    .output.section(u'=', 1).trimmed();
    const QString tsaFingerprint = pki->openssl({"x509", "-in", "tsa.pem", "-noout", "-fingerprint", "-sha256"})
                                       .output.section(u'=', 1).trimmed();
    // The same seal is checked without trust anchors, then with both CAs. Signer, authority,
    // fingerprints and times must match both ways. Only the two Given flags, judgedAtTimestamp and
    // the wording in text() follow the anchors.
    for (const bool anchored : {false, true}) {
        SCOPED_TRACE(anchored);
        const TrustAnchors anchors = anchored ? TrustAnchors(pki->caCertificate(), pki->tsaCaCertificate()) : TrustAnchors();
        const PackSealFinding finding = checkPackSeal(kManifest, seal.signature, seal.timestamp, anchors);
        EXPECT_TRUE(finding.signedPack);
        EXPECT_EQ(finding.signer, QStringLiteral("CN=Main Street Clinic Packs,O=Main Street Clinic"));
        EXPECT_EQ(finding.signerFingerprint, fingerprint);
        EXPECT_TRUE(finding.timestamped);
        EXPECT_EQ(finding.authority, QStringLiteral("CN=Test Time-Stamping Authority,O=Test Time"));
        EXPECT_EQ(finding.authorityFingerprint, tsaFingerprint);
        // The stamp's time must lie within ten minutes of now, and the signing time within a
        // minute of the stamp.
        EXPECT_LE(std::abs(finding.time.secsTo(QDateTime::currentDateTimeUtc())), 600);
        EXPECT_EQ(finding.signersGiven, anchored);
        EXPECT_EQ(finding.authoritiesGiven, anchored);
        EXPECT_EQ(finding.judgedAtTimestamp, anchored);
        ASSERT_TRUE(finding.signingTime);
        EXPECT_LE(std::abs(finding.signingTime->secsTo(finding.time)), 60);
        const QString text = finding.text();
        EXPECT_TRUE(text.contains(anchored ? "  chained to the trusted signers through CN=Practice CA,O=Test Practices, valid at "
                                             "the timestamp's time\n"
                                           : "  not checked against trusted certificates (no trusted signers given)\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(anchored ? "  chained to the trusted time-stamping authorities through CN=Time-Stamping "
                                             "CA,O=Test Time\n"
                                           : "(no trusted time-stamping authorities given)\n"))
            << text.toStdString();
    }
}

TEST_F(PackSealTest, AnythingChangedBreaksTheSealNamingTheFile)
{
    LocalTsa tsa(*pki);
    const PackSeal seal = ManifestSealer(practice(tsa.url())).seal(kManifest);
    // The outsider signs with its own key and certificate but stamps at the same authority, so its
    // seal of the changed manifest is consistent in itself.
    PackSigningSettings outsider = practice(tsa.url());
    outsider.keyFile = pki->outsiderKey();
    outsider.certificateFile = pki->outsiderCertificate();
    QByteArray changedManifest = kManifest;
    // Replaces the '4' of "42" with '9', giving "92": exactly one byte differs from kManifest.
    changedManifest[changedManifest.indexOf("42")] = '9';
    const PackSeal forged = ManifestSealer(outsider).seal(changedManifest); // re-signed and stamped anew

    // Flips the lowest bit of one byte, the smallest possible change. The bytes are taken by
    // value, so the original seal stays intact for the other cases.
    const auto flipped = [](QByteArray bytes, qsizetype at) {
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    const TrustAnchors anchors(pki->caCertificate(), pki->tsaCaCertificate());
    struct Case
    {
        const char *what;
        QByteArray manifest, signature, timestamp;
        bool anchored;
        QString file;
    };
    // Each case must throw PackSealBroken naming the file to blame. A changed manifest or a
    // damaged or cut signature names manifest.sig. A damaged or foreign timestamp names
    // manifest.tsr. Only the outsider case needs anchors, because without them its seal is
    // consistent.
    const Case cases[] = {
        {"manifest changed", changedManifest, seal.signature, seal.timestamp, false, "manifest.sig"},
        {"signature's last byte", kManifest, flipped(seal.signature, seal.signature.size() - 1), seal.timestamp, false,
         "manifest.sig"},
        {"signature's first byte", kManifest, flipped(seal.signature, 0), seal.timestamp, false, "manifest.sig"},
        {"signature cut", kManifest, seal.signature.left(seal.signature.size() / 2), seal.timestamp, false, "manifest.sig"},
        {"timestamp's last byte", kManifest, seal.signature, flipped(seal.timestamp, seal.timestamp.size() - 1), false,
         "manifest.tsr"},
        {"timestamp of the old manifest", changedManifest, forged.signature, seal.timestamp, false, "manifest.tsr"},
        {"timestamp is garbage", kManifest, seal.signature, "garbage", false, "manifest.tsr"},
        {"re-signed by an outsider", changedManifest, forged.signature, forged.timestamp, true, "manifest.sig"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reaching ADD_FAILURE means checkPackSeal returned instead of throwing; an exception of
        // another type escapes the catch and fails the test.
        try {
            checkPackSeal(c.manifest, c.signature, c.timestamp, c.anchored ? anchors : TrustAnchors());
            ADD_FAILURE() << "the seal held";
        } catch (const PackSealBroken &broken) {
            EXPECT_EQ(broken.file(), c.file) << broken.reason().toStdString();
            EXPECT_FALSE(broken.reason().isEmpty());
        }
    }

    // Without anchors the outsider's seal is intact and names the outsider; the auditor's anchors
    // are what refuses it.
    const PackSealFinding unanchored = checkPackSeal(changedManifest, forged.signature, forged.timestamp, TrustAnchors());
    EXPECT_EQ(unanchored.signer, QStringLiteral("CN=Someone Else"));
    try {
        checkPackSeal(changedManifest, forged.signature, forged.timestamp, anchors);
    } catch (const PackSealBroken &broken) {
        EXPECT_TRUE(broken.reason().contains("not chained to the trusted signers")) << broken.reason().toStdString();
        EXPECT_TRUE(broken.reason().contains("Someone Else")) << broken.reason().toStdString();
    }
}

TEST_F(PackSealTest, AnAuthorityThatFailsIsAClearErrorOrAnUnstampedSeal)
{
    struct Case
    {
        const char *what;
        std::unique_ptr<LocalTsa> tsa; // none: a port where nothing listens
        const char *error;
    };
    // Each kind of failing authority with the phrase its error must contain. The reply limit is
    // expected spelled out as 1048576 bytes.
    Case cases[] = {
        {"refused", nullptr, "cannot be reached: Connection refused"},
        {"server error", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::ServerError), "answered \"503 Service Unavailable\""},
        {"silent", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::Silent), "did not answer in time"},
        {"garbage", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::Garbage), "gave no usable timestamp: not a timestamp reply"},
        {"another request's stamp", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::OtherRequest),
         "gave no usable timestamp: the reply does not answer the request"},
        {"not HTTP", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::NotHttp), "did not answer in HTTP"},
        {"too large", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::TooLarge), "sent a reply larger than 1048576 bytes"},
        {"cut short", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::CutShort), "sent an incomplete reply"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        PackSigningSettings settings = practice(c.tsa ? c.tsa->url() : LocalTsa::refusingUrl());
        // A 1.5-second timeout keeps the silent case short. The same settings are reused below for
        // the optional-timestamp run.
        settings.timeoutMs = 1500;
        try {
            ManifestSealer(settings).seal(kManifest);
            ADD_FAILURE() << "sealed";
        } catch (const SigningError &e) {
            EXPECT_TRUE(e.message().contains(c.error)) << e.message().toStdString();
            // The error also names the address that failed.
            EXPECT_TRUE(e.message().contains(settings.timestampUrl)) << e.message().toStdString();
        }
        // The same failure with timestampOptional set: sealing succeeds without a timestamp, the
        // notice carries the reason, and the bare signature still checks against the practice CA
        // with no authority anchor and no timestamp.
        settings.timestampOptional = true;
        const PackSeal unstamped = ManifestSealer(settings).seal(kManifest);
        EXPECT_TRUE(unstamped.timestamp.isEmpty());
        EXPECT_TRUE(unstamped.notice.contains(c.error)) << unstamped.notice.toStdString();
        EXPECT_TRUE(checkPackSeal(kManifest, unstamped.signature, std::nullopt, TrustAnchors(pki->caCertificate(), {})).signedPack);
    }

    // An authority that does not chain to the authorities the practice trusts: the practice's own
    // CA is no time-stamping CA.
    LocalTsa tsa(*pki);
    // Here the authority answers normally; the refusal comes only from trustTsaFile pointing at
    // the practice CA.
    PackSigningSettings settings = practice(tsa.url());
    settings.trustTsaFile = pki->caCertificate();
    EXPECT_THROW(ManifestSealer(settings).seal(kManifest), SigningError);
}

TEST_F(PackSealTest, WrongKeysAndAddressesAreRefusedBeforeAnyWork)
{
    struct Case
    {
        const char *what;
        QString key, certificate, url, error;
    };
    // Each broken key/certificate pair must throw from the ManifestSealer constructor alone,
    // before any seal call.
    const Case cases[] = {
        {"key of another certificate", pki->outsiderKey(), pki->practiceCertificate(), {}, "does not belong to the certificate"},
        {"no key file", pki->path("missing.key"), pki->practiceCertificate(), {}, "Cannot read the signing key"},
        {"certificate is a key", pki->practiceKey(), pki->practiceKey(), {}, "holds no PEM certificate"},
        {"key is a certificate", pki->practiceCertificate(), pki->practiceCertificate(), {}, "not an unencrypted PEM private key"},
        {"no certificate", pki->practiceKey(), {}, {}, "needs both"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PackSigningSettings settings;
        settings.keyFile = c.key;
        settings.certificateFile = c.certificate;
        try {
            ManifestSealer sealer(settings);
            ADD_FAILURE() << "accepted";
        } catch (const SigningError &e) {
            EXPECT_TRUE(e.message().contains(c.error)) << e.message().toStdString();
        }
    }
    // https, another scheme and text that is no address all get the same message. The try covers
    // both construction and seal, so the test does not fix which of the two refuses the address.
    for (const QString &url : {QStringLiteral("https://127.0.0.1/tsa"), QStringLiteral("ftp://x/"), QStringLiteral("nonsense")}) {
        SCOPED_TRACE(url.toStdString());
        try {
            ManifestSealer(practice(url)).seal(kManifest);
            ADD_FAILURE() << "sealed";
        } catch (const SigningError &e) {
            EXPECT_TRUE(e.message().contains("is not an http:// address")) << e.message().toStdString();
        }
    }
}

} // namespace
