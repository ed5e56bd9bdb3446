// bresolan-report writing signed and timestamped packs and verifying them, with and without the
// database, checked also with the openssl command; a test PKI and a time-stamping authority on
// 127.0.0.1.
#include "LocalTsa.h"
#include "PracticeFixture.h"
#include "TestPki.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <csignal>
#include <functional>
#include <tuple>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// Result of one bresolan-report run: its exit status and both captured streams, read only after
// the process has finished.
struct ReportRun
{
    // Stays -1 when the run took longer than 300 s or ended other than by a normal exit, so it
    // never equals an expected status such as 0, 1, 4 or 6.
    int exitCode = -1;
    QString out, err;
};

// bresolan-report with `arguments`, under faketime's `shift` ("+5d") when given.
ReportRun report(const QStringList &arguments, const QString &shift = {})
{
    QProcess process;
    // With no shift the program is started directly with the test's own environment; with one,
    // faketime -f runs it with its clock moved, e.g. "-365d" makes the pack look made a year ago.
    if (shift.isEmpty())
        process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
    else {
        // faketime's library comes before the sanitizer's in a sanitized build; that is wanted.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Any existing ASAN_OPTIONS is kept and the option appended after a colon, e.g.
        // "detect_leaks=1" becomes "detect_leaks=1:verify_asan_link_order=0"; an empty value gets
        // the option alone, with no leading colon.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("faketime"),
                      QStringList{QStringLiteral("-f"), shift, QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report")} + arguments);
    }
    // A hung run is killed and reaped, then an empty ReportRun with exit code -1 is returned, so
    // the caller's status check fails instead of the test waiting forever.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A run ended by a signal or a crash reports -1 here, whatever status a shell would have
    // shown.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Gives an empty array when the file cannot be opened, so a caller that needs content checks for
// emptiness itself, as the byte-flip test does before indexing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any earlier content. The ASSERT returns only from this helper; the caller goes on, but
// the test is already marked failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Copies only the files directly inside `from`, hidden ones included, not subfolders. QFile::copy
// refuses to overwrite an existing file, so each destination must be a fresh folder, which is why
// every caller builds a new name.
void copyPack(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + '/' + name, to + '/' + name)) << name.toStdString();
}

// Where the text value of `key` starts in the manifest's bytes.
qsizetype valueAt(const QByteArray &manifest, const char *key)
{
    // Finds the quoted key, then the first colon after it, then the first quote after that colon,
    // and returns the index just past that quote. For `"serverVersion": "X"` that is the index of
    // X. A missing key gives -1.
    const qsizetype at = manifest.indexOf(QByteArray("\"") + key + "\"");
    return at < 0 ? -1 : manifest.indexOf('"', manifest.indexOf(':', at) + 1) + 1;
}

// Two carriers, two providers and three transactions; the third carries two different provider
// numbers and no carrier. The offline verification expects 4 visits, the total you get if, as in
// the visits.csv line count of the signal table test, such a transaction counts once for each of
// its two providers.
PracticeData practice()
{
    PracticeData data;
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}, {QStringLiteral("A"), QStringLiteral("CI")}};
    data.providers.push_back({1, QStringLiteral("Provider 1, MD"), 1});
    data.providers.push_back({2, QStringLiteral("Provider 2, DO"), 2});
    data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), 1, 1, QStringLiteral("M"), {}});
    data.transactions.push_back({QStringLiteral("99214"), QDateTime(QDate(2010, 11, 3), QTime(0, 0)), 2, 2, QStringLiteral("A"), {}});
    data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 12, 1), QTime(0, 0)), 1, 2, {}, {}});
    return data;
}

// Shares one PKI, one database, one local time-stamping authority and one signed pack across every
// test of the suite. Each test works on a copy or on a freshly named folder under `work`, so the
// tests do not depend on one another's order.
class ReportSignedPack : public testing::Test
{
protected:
    // The order is required: the authority is built from the PKI, and the pack run below uses the
    // fixture's database name, the PKI's key and certificate and the authority's URL.
    static void SetUpTestSuite()
    {
        pki = std::make_unique<TestPki>();
        fixture = std::make_unique<PracticeFixture>(QStringLiteral("signed-pack"), practice());
        tsa = std::make_unique<LocalTsa>(*pki);
        // One signed and timestamped pack, made once; each test copies it before changing it.
        signedPack = work.filePath(QStringLiteral("signed"));
        const ReportRun run = report(writeArguments(signedPack) + stamping(tsa->url()));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    // Releases in the reverse order of creation. `work`, a static, stays until the program ends,
    // so every pack written under it remains for the whole suite.
    static void TearDownTestSuite()
    {
        tsa.reset();
        fixture.reset();
        pki.reset();
    }

    // Arguments that write a pack and sign it with the practice's key and certificate, with no
    // timestamp; stamping() adds one.
    static QStringList writeArguments(const QString &pack)
    {
        return {"--database", fixture->tcpName(), "--audit-pack", pack, "--sign-key", pki->practiceKey(), "--sign-cert",
                pki->practiceCertificate()};
    }
    // Asks for a timestamp from `url` and gives the anchors the writing run checks its seal
    // against.
    static QStringList stamping(const QString &url)
    {
        return {"--timestamp-url", url, "--trust-tsa", pki->tsaCaCertificate(), "--trust-ca", pki->caCertificate()};
    }
    // The same two anchors, for verification: the practice CA for the signature and the
    // time-stamping CA for the timestamp.
    static QStringList trusting() { return {"--trust-ca", pki->caCertificate(), "--trust-tsa", pki->tsaCaCertificate()}; }

    static inline std::unique_ptr<TestPki> pki;
    static inline std::unique_ptr<PracticeFixture> fixture;
    static inline std::unique_ptr<LocalTsa> tsa;
    static inline QTemporaryDir work;
    // Path of the honest signed and timestamped pack. Tests only read it or copy it, never change
    // it in place.
    static inline QString signedPack;
};

TEST_F(ReportSignedPack, ASignedTimestampedPackVerifiesForUsAndForOpenssl)
{
    // Checks both seal files' permission bits: the masked value must be 0, so nothing beyond owner
    // read/write and group read is allowed. 0600 passes, while 0644 leaves 0004 and fails.
    for (const char *name : {"manifest.sig", "manifest.tsr"}) {
        struct stat status{};
        ASSERT_EQ(::stat(QFile::encodeName(signedPack + '/' + name).constData(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777 & ~0640, 0u) << name;
    }
    // The signature is detached: openssl checks the DER CMS in manifest.sig against the separate
    // manifest.json bytes and the practice CA.
    const TestPki::Run cms = pki->openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", signedPack + "/manifest.sig",
                                           "-content", signedPack + "/manifest.json", "-CAfile", pki->caCertificate(),
                                           "-out", "/dev/null"});
    EXPECT_EQ(cms.status, 0) << cms.output.toStdString();
    const TestPki::Run ts = pki->openssl({"ts", "-verify", "-data", signedPack + "/manifest.json", "-in",
                                          signedPack + "/manifest.tsr", "-CAfile", pki->tsaCaCertificate()});
    EXPECT_TRUE(ts.status == 0 && ts.output.contains("Verification: OK")) << ts.output.toStdString();

    // openssl prints `sha256 Fingerprint=AA:BB:...`; the part after the first '=' and trimmed is
    // the colon-separated hex that the program's output must contain.
    const QString fingerprint = pki->openssl({"x509", "-in", pki->practiceCertificate(), "-noout", "-fingerprint", "-sha256"})
                                    .output.section(u'=', 1).trimmed();
    // Any UTC time matches, since the stamp's time changes with every suite run; the authority's
    // name must match exactly.
    const QRegularExpression stamped(QStringLiteral("timestamped \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC by "
                                                    "CN=Test Time-Stamping Authority,O=Test Time\n"));
    // Offline the first line reports the pack's own counts and says nothing was compared; with the
    // database it reports the figures as unchanged.
    for (const QStringList &mode : {QStringList{"--offline"}, QStringList{"--database", fixture->tcpName()}}) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        const ReportRun run = report(QStringList{"--verify-pack", signedPack} + mode + trusting());
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(mode.first() == "--offline" ? "pack intact (2 providers, 4 visits); not compared"
                                                                     : "pack intact; figures unchanged"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("signed by CN=Main Street Clinic Packs,O=Main Street Clinic\n  certificate SHA-256 "
                                     + fingerprint + "\n  signing time "))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("\n  chained to the trusted signers through CN=Practice CA,O=Test Practices, valid at "
                                     "the timestamp's time\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(stamped)) << run.out.toStdString();
    }
    // Without anchors the seal is checked as it stands, and the result says so.
    const ReportRun unanchored = report({"--verify-pack", signedPack, "--offline"});
    EXPECT_EQ(unanchored.exitCode, 0);
    EXPECT_TRUE(unanchored.out.contains("not checked against trusted certificates (no trusted signers given)")) << unanchored.out.toStdString();
}

// Seven files, each with one flipped byte, verified offline and against the database: fourteen
// runs, each on its own copy.
TEST_F(ReportSignedPack, AnyByteChangedIsPackAlteredNamingTheFile)
{
    const QStringList files = {"report.pdf", "providers.csv", "providers.xls", "visits.csv", "manifest.json",
                               "manifest.sig", "manifest.tsr"};
    for (const QString &name : files) {
        for (const bool offline : {true, false}) {
            SCOPED_TRACE((name + (offline ? " offline" : " with the database")).toStdString());
            // The name includes the file and the mode, so each of the fourteen copies lands in a
            // new folder, as copyPack needs.
            const QString pack = work.filePath("changed-" + name + (offline ? "-offline" : ""));
            copyPack(signedPack, pack);
            QByteArray bytes = readFile(pack + '/' + name);
            ASSERT_FALSE(bytes.isEmpty());
            // In the manifest a character of the serverVersion value is changed; in every other
            // file the byte at the middle of the file is changed.
            const qsizetype at = name == "manifest.json" ? valueAt(bytes, "serverVersion") : bytes.size() / 2;
            // XOR with 0x01 flips the lowest bit, so the byte always differs from before, e.g.
            // 0x35 becomes 0x34.
            bytes[at] = char(bytes[at] ^ 0x01);
            writeFile(pack + '/' + name, bytes);
            const ReportRun run = report(QStringList{"--verify-pack", pack}
                                   + (offline ? QStringList{"--offline"} : QStringList{"--database", fixture->tcpName()})
                                   + trusting());
            // Exit status 6 is what every refused verification in this document reports; the first
            // line of output must be "pack altered".
            EXPECT_EQ(run.exitCode, 6) << run.out.toStdString() << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith("pack altered\n")) << run.out.toStdString();
            // A changed manifest is caught by its signature.
            const QString named = name == "manifest.json" ? QStringLiteral("manifest.sig") : name;
            EXPECT_TRUE(run.out.contains('\n' + named + ": ")) << run.out.toStdString();
        }
    }
}

// Every file stays consistent with the changed manifest: a fresh signature by the outsider's key
// and a genuine timestamp over the new bytes, so only the trust anchors can tell this pack from an
// honest one.
TEST_F(ReportSignedPack, AForgerWhoResignsIsCaughtByTheTrustedCertificates)
{
    // The manifest changed consistently (nothing else depends on the server's version), then signed
    // with another key and timestamped anew by a genuine authority.
    const QString pack = work.filePath(QStringLiteral("forged"));
    copyPack(signedPack, pack);
    QByteArray manifest = readFile(pack + "/manifest.json");
    const qsizetype at = valueAt(manifest, "serverVersion");
    // Requires a value position past 0, so both a missing key (-1) and a key with no quoted value
    // after it (0) stop the test.
    ASSERT_GT(at, 0);
    manifest.insert(at, "forged-");
    writeFile(pack + "/manifest.json", manifest);
    ASSERT_EQ(pki->openssl({"cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256", "-in", pack + "/manifest.json",
                            "-signer", pki->outsiderCertificate(), "-inkey", pki->outsiderKey(), "-out", pack + "/manifest.sig"})
                  .status,
              0);
    ASSERT_EQ(pki->openssl({"ts", "-query", "-data", pack + "/manifest.json", "-sha256", "-cert", "-out", pack + "/q.tsq"}).status, 0);
    ASSERT_EQ(pki->openssl({"ts", "-reply", "-config", pki->tsaConfig(), "-queryfile", pack + "/q.tsq", "-out",
                            pack + "/manifest.tsr"})
                  .status,
              0);
    // The query file is removed so the forged pack holds the same set of files as the honest one.
    QFile::remove(pack + "/q.tsq");

    // Only the signer anchor is given: the outsider's certificate does not chain to the practice
    // CA, so verification refuses with 6.
    const ReportRun anchored = report({"--verify-pack", pack, "--offline", "--trust-ca", pki->caCertificate()});
    EXPECT_EQ(anchored.exitCode, 6) << anchored.out.toStdString();
    EXPECT_TRUE(anchored.out.contains("manifest.sig: intact, but its signer (CN=Someone Else) is not chained to the "
                                      "trusted signers"))
        << anchored.out.toStdString();
    // Without anchors the forgery holds together and shows who signed it.
    const ReportRun unanchored = report({"--verify-pack", pack, "--offline"});
    // Without anchors the forged seal holds together (exit 0), and the only sign of it is the
    // signer's name in the output.
    EXPECT_EQ(unanchored.exitCode, 0) << unanchored.out.toStdString();
    EXPECT_TRUE(unanchored.out.contains("signed by CN=Someone Else\n")) << unanchored.out.toStdString();
}

TEST_F(ReportSignedPack, AnUnsignedPackVerifiesAndSaysSo)
{
    // Written with no --sign-key, so the pack has no manifest.sig, and verifying it without
    // anchors still exits 0 while noting it is unsigned.
    const QString pack = work.filePath(QStringLiteral("unsigned"));
    const ReportRun written = report({"--database", fixture->tcpName(), "--audit-pack", pack});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_FALSE(QFile::exists(pack + "/manifest.sig"));
    const ReportRun run = report({"--verify-pack", pack, "--offline"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\nunsigned: the pack has no manifest.sig and no manifest.tsr\n"))
        << run.out.toStdString();
}

TEST_F(ReportSignedPack, AFailingAuthorityLeavesNoPackUnlessTheTimestampIsOptional)
{
    // Holds a unique_ptr, so the array cannot be copied and the loop takes each case by reference.
    struct Case
    {
        const char *what;
        // Null for the "refused" case, which uses LocalTsa::refusingUrl() instead of a running
        // authority.
        std::unique_ptr<LocalTsa> tsa; // none: nothing listens
        const char *error;
    };
    Case cases[] = {
        {"refused", nullptr, "cannot be reached"},
        {"server error", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::ServerError), "answered \"503"},
        {"garbage", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::Garbage), "not a timestamp reply"},
    };
    // Each case runs three ways: a required timestamp that fails, an optional one that is skipped,
    // and verification of the resulting pack with and without the time-stamping anchor.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = c.tsa ? c.tsa->url() : LocalTsa::refusingUrl();
        QTemporaryDir parent;
        const QString pack = parent.filePath(QStringLiteral("pack"));
        const ReportRun failed = report(writeArguments(pack) + stamping(url));
        // Exit 4 with the authority's failure on standard error, and the parent folder must be
        // empty: not even a partial pack folder is left.
        EXPECT_EQ(failed.exitCode, 4) << failed.err.toStdString();
        EXPECT_TRUE(failed.err.contains(c.error)) << failed.err.toStdString();
        EXPECT_TRUE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

        // Writing to the same pack path works only because the failed run left nothing there.
        const ReportRun unstamped = report(writeArguments(pack) + stamping(url) + QStringList{"--timestamp-optional"});
        EXPECT_EQ(unstamped.exitCode, 0) << unstamped.err.toStdString();
        EXPECT_TRUE(unstamped.err.contains("the pack has no timestamp")) << unstamped.err.toStdString();
        EXPECT_TRUE(QFile::exists(pack + "/manifest.sig"));
        EXPECT_FALSE(QFile::exists(pack + "/manifest.tsr"));
        // With only the signer anchor, a missing manifest.tsr is noted but accepted; adding the
        // time-stamping anchor at 532 turns the same pack into status 6.
        const ReportRun verified = report({"--verify-pack", pack, "--offline", "--trust-ca", pki->caCertificate()});
        EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString();
        EXPECT_TRUE(verified.out.contains("\nno timestamp: the pack has no manifest.tsr\n")) << verified.out.toStdString();
        // An auditor who asks for a trusted timestamp is refused one that is not there.
        const ReportRun asked = report(QStringList{"--verify-pack", pack, "--offline"} + trusting());
        EXPECT_EQ(asked.exitCode, 6) << asked.out.toStdString();
        EXPECT_TRUE(asked.out.contains("\nmanifest.tsr: missing, though a timestamp chained to the trusted time-stamping "
                                       "authorities was asked for\n"))
            << asked.out.toStdString();
    }
}

TEST_F(ReportSignedPack, CtrlCWhileTheAuthorityIsSilentLeavesNothing)
{
    // An authority that takes the request and never answers, so the program is still waiting for
    // it when the signal comes.
    LocalTsa silent(*pki, LocalTsa::Behaviour::Silent);
    QTemporaryDir parent;
    QProcess process;
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"),
                  writeArguments(parent.filePath(QStringLiteral("pack"))) + stamping(silent.url()));
    ASSERT_TRUE(process.waitForStarted());
    // The request has reached the authority: the program is waiting for it.
    for (int i = 0; i < 6000 && silent.requests() == 0 && process.state() == QProcess::Running; ++i)
        QThread::msleep(10);
    // Requiring exactly one request makes sure SIGINT lands while the program waits for the
    // authority, not before the pack work began.
    ASSERT_EQ(silent.requests(), 1) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    // 130 is 128 plus SIGINT's number 2: the program handled the signal and exited with that
    // status, and nothing under the parent folder is left.
    EXPECT_EQ(process.exitCode(), 130) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Each bad key, certificate, trust file or option mix must end with exit 1 before any connection
// to the database, which here points at a path that does not exist.
TEST_F(ReportSignedPack, UnusableKeysAndAnchorsAreRefusedBeforeTheDatabase)
{
    const QString nowhere = QStringLiteral("127.0.0.1:/nonexistent/medical.gdb");
    const QString pack = work.filePath(QStringLiteral("never"));
    // Certificates no auditor could accept a signature from.
    const QString subject = QStringLiteral("/O=Main Street Clinic/CN=Unusable");
    // The cases below expect these to be refused as expired, not yet valid, signed with SHA-1 and
    // not for signing, in that order.
    pki->issue("expired", subject, "ca", {}, 2, "-10d");
    pki->issue("future", subject, "ca", {}, 30, "+10d");
    pki->issue("sha1-signed", subject, "ca", {}, 30, {}, "sha1");
    pki->issue("key-agreement", subject, "ca", "keyUsage=critical,keyAgreement\n");
    const auto signingWith = [&](const QString &name, const QString &keyName = {}) {
        return QStringList{"--database", nowhere, "--audit-pack", pack, "--sign-key", pki->path((keyName.isEmpty() ? name : keyName) + ".key"),
                           "--sign-cert", pki->path(name + ".pem")};
    };
    // A FIFO nobody writes to, and a trust file whose second block is damaged.
    const QString fifo = pki->path("fifo.pem");
    // Opening a FIFO for reading waits until a writer opens it, and nothing ever writes to this
    // one, so the expected "not a regular file" shows the program checks the file type before
    // reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray first = readFile(pki->caCertificate());
    QByteArray second = readFile(pki->tsaCaCertificate());
    // Changes one character inside the second certificate's base64 body, 20 bytes past the first
    // newline at or after offset 40. With a 28-byte BEGIN line and 64-character lines, that
    // newline ends the first body line, so the change lands 20 characters into the second.
    second[second.indexOf('\n', 40) + 20] = '!';
    const QString damaged = pki->path("damaged.pem");
    writeFile(damaged, first + second + first);
    // Block 2 starts on the line after the last line of the first certificate: a first PEM of N
    // lines puts it on line N + 1.
    const QString damagedBlock = QStringLiteral("block 2 (CERTIFICATE, line %1) cannot be read").arg(first.count('\n') + 1);
    const QString noBegin = pki->path("no-begin.pem");
    // The middle block loses its BEGIN marker, so its END line is reported. With N lines in the
    // first file and M in the second, that END line is line N + M.
    writeFile(noBegin, first + QByteArray(readFile(pki->tsaCaCertificate())).replace("-----BEGIN", "-----BEGN") + first);
    struct Case
    {
        const char *what;
        QStringList arguments;
        QString error;
    };
    // Every case expects exit 1 and its message fragment; the FIFO, damaged-file and option-mix
    // cases cover verification as well as writing.
    const Case cases[] = {
        {"expired certificate", signingWith("expired"), "cannot make a signature that verifies: expired on "},
        {"certificate not yet valid", signingWith("future"), "cannot make a signature that verifies: not valid before "},
        {"the authority's certificate", signingWith("tsa"), "cannot make a signature that verifies: not for signing"},
        {"key usage without signatures", signingWith("key-agreement"), "cannot make a signature that verifies: not for signing"},
        {"certificate signed with SHA-1", signingWith("sha1-signed"), "weaker than SHA-256"},
        {"signer not chained to the trusted signers", signingWith("practice") + QStringList{"--trust-ca", pki->tsaCaCertificate()},
         "is not chained to the trusted signers"},
        {"FIFO as key", {"--database", nowhere, "--audit-pack", pack, "--sign-key", fifo, "--sign-cert", pki->practiceCertificate()},
         "Cannot read the signing key \"" + fifo + "\": not a regular file"},
        {"FIFO as certificate", {"--database", nowhere, "--audit-pack", pack, "--sign-key", pki->practiceKey(), "--sign-cert", fifo},
         "Cannot read the signing certificate \"" + fifo + "\": not a regular file"},
        {"FIFO as trusted signers", {"--verify-pack", signedPack, "--offline", "--trust-ca", fifo}, "not a regular file"},
        {"FIFO as trusted authorities", {"--verify-pack", signedPack, "--offline", "--trust-tsa", fifo}, "not a regular file"},
        {"damaged block in the trusted signers", {"--verify-pack", signedPack, "--offline", "--trust-ca", damaged}, damagedBlock},
        {"damaged BEGIN line in the trusted signers", {"--verify-pack", signedPack, "--offline", "--trust-ca", noBegin},
         QStringLiteral("block 2 (line %1) cannot be read: an END line without its BEGIN line").arg(first.count('\n') + readFile(pki->tsaCaCertificate()).count('\n'))},
        {"damaged block in the trusted authorities", signingWith("practice") + QStringList{"--trust-tsa", damaged}, damagedBlock},
        {"key of another certificate",
         {"--database", nowhere, "--audit-pack", pack, "--sign-key", pki->outsiderKey(), "--sign-cert", pki->practiceCertificate()},
         "does not belong to the certificate"},
        {"no such trust file", {"--verify-pack", signedPack, "--offline", "--trust-ca", pki->path("missing.pem")},
         "Cannot read the trusted signers' certificate file"},
        {"key without certificate", {"--database", nowhere, "--audit-pack", pack, "--sign-key", pki->practiceKey()},
         "needs both a signing key and a signing certificate"},
        {"offline with a database", {"--verify-pack", signedPack, "--offline", "--database", nowhere}, "exclude each other"},
        {"timestamp without signing", {"--database", nowhere, "--audit-pack", pack, "--timestamp-url", "http://127.0.0.1/"},
         "needs both a signing key and a signing certificate"},
    };
    // Besides the status and message, the database path must never show up in standard error and
    // no pack may appear at `pack`.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ReportRun run = report(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("nonexistent")) << run.err.toStdString(); // the database was never asked
        EXPECT_FALSE(QFile::exists(pack));
    }
}

// What a forger can do with the openssl command to a copy of the honest pack.
class Forger
{
public:
    // Keeps a reference to the PKI, so a Forger is only used while the PKI lives; here it is made
    // as a temporary for one case.
    Forger(const TestPki &pki, const QString &pack) : m_pki(pki), m_pack(pack) {}

    // A new manifest.sig over manifest.json, made at the time moved by `shift`.
    void sign(const QString &certificate, const QString &key, const QString &digest = QStringLiteral("sha256"),
              const QString &shift = {}) const
    {
        // The shift goes to the openssl run, so the signature's signing time carries the moved
        // clock, e.g. "+1d" puts it a day after the genuine timestamp.
        must({"cms", "-sign", "-binary", "-outform", "DER", "-md", digest, "-in", file("manifest.json"), "-signer",
              certificate, "-inkey", key, "-out", file("manifest.sig")},
             shift);
    }
    // A new manifest.tsr from the authority's configuration (or `config`), signed by
    // `certificate` when given.
    void stamp(const QString &certificate = {}, const QString &key = {}, const QString &config = {}) const
    {
        // The query asks for the authority's certificate in the reply (-cert). The query file is
        // removed after the reply is made.
        must({"ts", "-query", "-data", file("manifest.json"), "-sha256", "-cert", "-out", file("q.tsq")});
        QStringList reply{"ts", "-reply", "-config", config.isEmpty() ? m_pki.tsaConfig() : config, "-queryfile", file("q.tsq"),
                          "-out", file("manifest.tsr")};
        if (!certificate.isEmpty())
            reply << "-signer" << certificate << "-inkey" << key;
        must(reply);
        QFile::remove(file("q.tsq"));
    }
    // The genuine timestamp's content signed again with a key of the forger's, wrapped as a reply
    // again: what `openssl ts -reply` refuses to make with a key that is not for time-stamping.
    void resignStamp(const QString &certificate, const QString &key) const
    {
        // A genuine stamp without the authority's name in it, which would not match the new signer.
        const QString config = m_pki.path(QStringLiteral("unnamed-tsa.cnf"));
        writeFile(config, readFile(m_pki.tsaConfig()).replace("tsa_name = yes", "tsa_name = no"));
        stamp({}, {}, config);
        // Takes the bare token out of the reply, then its signed content without checking its
        // chain (-noverify), and signs that content again with the forger's key as an attached
        // CAdES structure.
        must({"ts", "-reply", "-in", file("manifest.tsr"), "-token_out", "-out", file("token.der")});
        must({"cms", "-verify", "-noverify", "-inform", "DER", "-in", file("token.der"), "-binary", "-out", file("tst.der")});
        must({"cms", "-sign", "-binary", "-nodetach", "-cades", "-md", "sha256", "-econtent_type", "1.2.840.113549.1.9.16.1.4",
              "-in", file("tst.der"), "-signer", certificate, "-inkey", key, "-outform", "DER", "-out", file("token.der")});
        // Wraps the re-signed token as a reply again and removes both temporary files, so only
        // manifest.tsr is changed in the pack.
        must({"ts", "-reply", "-in", file("token.der"), "-token_in", "-out", file("manifest.tsr")});
        QFile::remove(file("token.der"));
        QFile::remove(file("tst.der"));
    }
    // Inserts "forged-" at the start of the serverVersion value, the same change as the resigning
    // test makes.
    void changeFigures() const
    {
        QByteArray manifest = readFile(file("manifest.json"));
        manifest.insert(valueAt(manifest, "serverVersion"), "forged-");
        writeFile(file("manifest.json"), manifest);
    }
    void append(const QString &name, const QByteArray &bytes) const { writeFile(file(name), readFile(file(name)) + bytes); }
    QString file(const QString &name) const { return m_pack + '/' + name; }

private:
    // An ASSERT failure returns only from this helper and records the failed openssl arguments
    // with their output.
    void must(const QStringList &arguments, const QString &shift = {}) const
    {
        const TestPki::Run run = m_pki.openssl(arguments, shift);
        ASSERT_EQ(run.status, 0) << arguments.join(' ').toStdString() << '\n' << run.output.toStdString();
    }
    const TestPki &m_pki;
    QString m_pack;
};

TEST_F(ReportSignedPack, ForgedPacksAreRefusedAndHonestOnesVerify)
{
    // Certificates a forger can get: one for signing from the time-stamping CA, an authority
    // certificate from the practice's own CA, a file trusting both CAs for both roles. And an
    // honest one that expires two days from now, whose pack is verified a week later.
    pki->issue("ts-ca-signer", "/CN=Signer From The Time CA", "tsa-ca");
    // An authority certificate with the timeStamping purpose, but issued by the practice's CA
    // rather than the time-stamping CA.
    pki->issue("own-tsa", "/CN=The Practice's Own Clock", "ca", "extendedKeyUsage=critical,timeStamping\n");
    pki->issue("short", "/O=Main Street Clinic/CN=Short-Lived Packs", "ca", {}, 2);
    const QString both = pki->path("both-cas.pem");
    writeFile(both, readFile(pki->caCertificate()) + readFile(pki->tsaCaCertificate()));
    // Relative names: these files are later reached as pki->path("rsa.pem") and
    // pki->path("rsa.key"), so they are made in that same folder. The RSA pair is the signer in
    // the MD5 case.
    const auto must = [&](const QStringList &arguments) { ASSERT_EQ(pki->openssl(arguments).status, 0) << arguments.join(' ').toStdString(); };
    must({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=RSA Packs", "-keyout", "rsa.key", "-out", "rsa.csr"});
    must({"x509", "-req", "-days", "30", "-in", "rsa.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "rsa.pem"});
    const QString expiring = work.filePath(QStringLiteral("expiring"));
    const QString yearOld = work.filePath(QStringLiteral("year-old")), tomorrows = work.filePath(QStringLiteral("tomorrows"));
    // Three more packs. `expiring` is signed with the two-day certificate and stamped; `yearOld`
    // and `tomorrows` are unsigned, written with the clock a year back and a day ahead, and signed
    // and stamped at the present time by their cases.
    for (const auto &[pack, arguments, shift] :
         {std::tuple{expiring,
                     QStringList{"--sign-key", pki->path("short.key"), "--sign-cert", pki->path("short.pem"), "--timestamp-url",
                                 tsa->url(), "--trust-tsa", pki->tsaCaCertificate()},
                     QString()},
          std::tuple{yearOld, QStringList{}, QStringLiteral("-365d")}, std::tuple{tomorrows, QStringList{}, QStringLiteral("+1d")}}) {
        const ReportRun run = report(QStringList{"--database", fixture->tcpName(), "--audit-pack", pack} + arguments, shift);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }

    const QStringList ca{"--trust-ca", pki->caCertificate()};
    const QStringList tsaCa{"--trust-tsa", pki->tsaCaCertificate()};
    const QStringList mixed{"--trust-ca", both, "--trust-tsa", both};
    const QStringList anchors = ca + tsaCa;
    const QString key = pki->practiceKey(), certificate = pki->practiceCertificate();
    // One verification of a pack, optionally forged first on a copy, with the trust arguments, the
    // expected status, a fragment of the output and the clock of the run.
    struct Case
    {
        const char *what;
        std::function<void(const Forger &)> forge; // on a copy of the honest pack
        QStringList trust;
        int status;
        QString line;
        QString pack = signedPack;
        QString shift = {}; // the clock of the verification
    };
    // Worked example for `tomorrows`: created at now + 24 h and stamped a moment later at now, so
    // the stamp is slightly under 24 hours before creation, reported as 23 hours and refused. For
    // `yearOld` the stamp is 365 days after creation and accepted.
    const Case cases[] = {
        {"honest, both anchors", {}, anchors, 0, "valid at the timestamp's time\n"},
        {"honest, old single list for both roles", {}, mixed, 0, "through CN=Time-Stamping CA,O=Test Time\n"},
        {"honest, signer only", {}, ca, 0, "valid now (no trusted timestamp)\n"},
        {"honest, no anchors", {}, {}, 0, "\n  not checked against trusted certificates (no trusted signers given)\n"},
        {"token re-signed with the practice's signing key", [&](const Forger &f) { f.resignStamp(certificate, key); }, mixed, 6,
         "manifest.tsr: intact, but its authority (CN=Main Street Clinic Packs,O=Main Street Clinic) is not chained to "
         "the trusted time-stamping authorities: unsuitable certificate purpose"},
        {"token from an authority the practice's CA made",
         [&](const Forger &f) { f.stamp(pki->path("own-tsa.pem"), pki->path("own-tsa.key")); }, anchors, 6,
         "manifest.tsr: intact, but its authority (CN=The Practice's Own Clock) is not chained to the trusted "
         "time-stamping authorities: unable to get local issuer certificate"},
        {"signer from the time-stamping CA",
         [&](const Forger &f) {
             f.changeFigures();
             f.sign(pki->path("ts-ca-signer.pem"), pki->path("ts-ca-signer.key"));
             f.stamp();
         },
         anchors, 6, "manifest.sig: intact, but its signer (CN=Signer From The Time CA) is not chained to the trusted signers"},
        {"the authority's certificate as signer",
         [&](const Forger &f) {
             f.changeFigures();
             f.sign(pki->path("tsa.pem"), pki->path("tsa.key"));
             f.stamp();
         },
         mixed, 6, "is not chained to the trusted signers at the trusted timestamp's time"},
        {"seal stripped, figures changed",
         [&](const Forger &f) {
             f.changeFigures();
             QFile::remove(f.file("manifest.sig"));
             QFile::remove(f.file("manifest.tsr"));
         },
         ca, 6, "manifest.sig: missing, though a signature chained to the trusted signers was asked for"},
        {"timestamp stripped", [&](const Forger &f) { QFile::remove(f.file("manifest.tsr")); }, tsaCa, 6,
         "manifest.tsr: missing, though a timestamp chained to the trusted time-stamping authorities was asked for"},
        {"MD5 signature", [&](const Forger &f) { f.sign(pki->path("rsa.pem"), pki->path("rsa.key"), "md5"); }, {}, 6,
         "manifest.sig: the digest is MD5, weaker than SHA-256"},
        {"SHA-1 signature", [&](const Forger &f) { f.sign(certificate, key, "sha1"); }, {}, 6,
         "manifest.sig: the digest is SHA1, weaker than SHA-256"},
        {"text after the signature's DER", [&](const Forger &f) { f.append("manifest.sig", "approved by the auditor"); }, {}, 6,
         "manifest.sig: 23 bytes follow the signature's DER"},
        {"text after the timestamp's DER", [&](const Forger &f) { f.append("manifest.tsr", "\n"); }, {}, 6,
         "manifest.tsr: 1 bytes follow the timestamp's DER"},
        {"stamped before the manifest was made",
         [&](const Forger &f) {
             f.sign(certificate, key);
             f.stamp();
         },
         anchors, 6, "manifest.tsr: the timestamp is 23 hours before the manifest's creation", tomorrows},
        {"stamped a year after the manifest was made",
         [&](const Forger &f) {
             f.sign(certificate, key);
             f.stamp();
         },
         anchors, 0, "\n  365 days after the manifest's creation", yearOld},
        {"signing time after the timestamp", [&](const Forger &f) { f.sign(certificate, key, "sha256", "+1d"); }, anchors, 6,
         "hours after the timestamp"},
        {"expired since its trusted timestamp", {}, anchors, 0, "certificate valid then, expired since", expiring, "+7d"},
        {"expired, no trusted timestamp", {}, ca, 6,
         "now (no trusted timestamp proves an earlier time): certificate has expired", expiring, "+7d"},
    };
    // Counts forged copies, giving each a new folder name (forged-1, forged-2, ...) for copyPack.
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString pack = c.pack;
        if (c.forge) {
            pack = work.filePath(QStringLiteral("forged-%1").arg(++made));
            copyPack(c.pack, pack);
            // The forge changes only the copy; cases without a forge verify the original pack in
            // place.
            c.forge(Forger(*pki, pack));
        }
        const ReportRun run = report(QStringList{"--verify-pack", pack, "--offline"} + c.trust, c.shift);
        EXPECT_EQ(run.exitCode, c.status) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.line)) << run.out.toStdString();
        // Every status-0 case must start "pack intact" and every refusal "pack altered", whatever
        // the case's own line.
        EXPECT_TRUE(run.out.startsWith(c.status == 0 ? "pack intact" : "pack altered\n")) << run.out.toStdString();
    }

    // The auditor's openssl commands agree on the expired pack: now the signer is refused, at the
    // timestamp's time it holds.
    const TestPki::Run stampTime = pki->openssl({"ts", "-reply", "-in", expiring + "/manifest.tsr", "-text"});
    // Takes the text after "Time stamp: " from openssl's dump; simplified() collapses the double
    // space before a one-digit day, and the " GMT" suffix is dropped before parsing.
    const QString time = QRegularExpression(QStringLiteral("Time stamp: (.*)\n")).match(stampTime.output).captured(1);
    QDateTime stamped = QDateTime::fromString(time.simplified().remove(QStringLiteral(" GMT")), QStringLiteral("MMM d HH:mm:ss yyyy"));
    ASSERT_TRUE(stamped.isValid()) << stampTime.output.toStdString();
    // The parsed fields are kept and read as UTC, as the removed GMT suffix said.
    stamped.setTimeZone(QTimeZone::utc());
    const QStringList cms{"cms", "-verify", "-binary", "-inform", "DER", "-in", expiring + "/manifest.sig", "-content",
                          expiring + "/manifest.json", "-CAfile", pki->caCertificate(), "-out", "/dev/null"};
    // A week on, the two-day signer has expired, so openssl refuses the signature now, while
    // -attime at the timestamp's second accepts it, as the program does.
    EXPECT_NE(pki->openssl(cms, "+7d").status, 0);
    const TestPki::Run attime =
        pki->openssl(cms + QStringList{"-attime", QString::number(stamped.toSecsSinceEpoch())}, "+7d");
    EXPECT_EQ(attime.status, 0) << attime.output.toStdString();
}

} // namespace
