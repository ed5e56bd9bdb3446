// bresolan-report writing signed and timestamped packs and verifying them, with and without the
// database, checked also with the openssl command; a test PKI and a time-stamping authority on
// 127.0.0.1.
#include "LocalTsa.h"
#include "PracticeFixture.h"
#include "TestPki.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

struct ReportRun
{
    int exitCode = -1;
    QString out, err;
};

ReportRun report(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void copyPack(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + '/' + name, to + '/' + name)) << name.toStdString();
}

// Where the text value of `key` starts in the manifest's bytes.
qsizetype valueAt(const QByteArray &manifest, const char *key)
{
    const qsizetype at = manifest.indexOf(QByteArray("\"") + key + "\"");
    return at < 0 ? -1 : manifest.indexOf('"', manifest.indexOf(':', at) + 1) + 1;
}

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

class ReportSignedPack : public testing::Test
{
protected:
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
    static void TearDownTestSuite()
    {
        tsa.reset();
        fixture.reset();
        pki.reset();
    }

    static QStringList writeArguments(const QString &pack)
    {
        return {"--database", fixture->tcpName(), "--audit-pack", pack, "--sign-key", pki->practiceKey(), "--sign-cert",
                pki->practiceCertificate()};
    }
    static QStringList stamping(const QString &url) { return {"--timestamp-url", url, "--trust-ca", pki->caCertificate()}; }
    static QStringList trusting() { return {"--trust-ca", pki->caCertificate()}; }

    static inline std::unique_ptr<TestPki> pki;
    static inline std::unique_ptr<PracticeFixture> fixture;
    static inline std::unique_ptr<LocalTsa> tsa;
    static inline QTemporaryDir work;
    static inline QString signedPack;
};

TEST_F(ReportSignedPack, ASignedTimestampedPackVerifiesForUsAndForOpenssl)
{
    for (const char *name : {"manifest.sig", "manifest.tsr"}) {
        struct stat status{};
        ASSERT_EQ(::stat(QFile::encodeName(signedPack + '/' + name).constData(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777 & ~0640, 0u) << name;
    }
    const TestPki::Run cms = pki->openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", signedPack + "/manifest.sig",
                                           "-content", signedPack + "/manifest.json", "-CAfile", pki->caCertificate(),
                                           "-purpose", "any", "-out", "/dev/null"});
    EXPECT_EQ(cms.status, 0) << cms.output.toStdString();
    const TestPki::Run ts = pki->openssl({"ts", "-verify", "-data", signedPack + "/manifest.json", "-in",
                                          signedPack + "/manifest.tsr", "-CAfile", pki->caCertificate()});
    EXPECT_TRUE(ts.status == 0 && ts.output.contains("Verification: OK")) << ts.output.toStdString();

    const QString fingerprint = pki->openssl({"x509", "-in", pki->practiceCertificate(), "-noout", "-fingerprint", "-sha256"})
                                    .output.section(u'=', 1).trimmed();
    const QRegularExpression stamped(QStringLiteral("timestamped \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC by "
                                                    "CN=Test Time-Stamping Authority,O=Test Time\n"));
    for (const QStringList &mode : {QStringList{"--offline"}, QStringList{"--database", fixture->tcpName()}}) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        const ReportRun run = report(QStringList{"--verify-pack", signedPack} + mode + trusting());
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(mode.first() == "--offline" ? "pack intact (2 providers, 4 visits); not compared"
                                                                     : "pack intact; figures unchanged"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("signed by CN=Main Street Clinic Packs,O=Main Street Clinic\n  certificate SHA-256 "
                                     + fingerprint + "\n  chained to the trusted certificates\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(stamped)) << run.out.toStdString();
    }
    // Without anchors the seal is checked as it stands, and the result says so.
    const ReportRun unanchored = report({"--verify-pack", signedPack, "--offline"});
    EXPECT_EQ(unanchored.exitCode, 0);
    EXPECT_TRUE(unanchored.out.contains("not checked against trusted certificates (none given)")) << unanchored.out.toStdString();
}

TEST_F(ReportSignedPack, AnyByteChangedIsPackAlteredNamingTheFile)
{
    const QStringList files = {"report.pdf", "providers.csv", "providers.xls", "visits.csv", "manifest.json",
                               "manifest.sig", "manifest.tsr"};
    for (const QString &name : files) {
        for (const bool offline : {true, false}) {
            SCOPED_TRACE((name + (offline ? " offline" : " with the database")).toStdString());
            const QString pack = work.filePath("changed-" + name + (offline ? "-offline" : ""));
            copyPack(signedPack, pack);
            QByteArray bytes = readFile(pack + '/' + name);
            ASSERT_FALSE(bytes.isEmpty());
            const qsizetype at = name == "manifest.json" ? valueAt(bytes, "serverVersion") : bytes.size() / 2;
            bytes[at] = char(bytes[at] ^ 0x01);
            writeFile(pack + '/' + name, bytes);
            const ReportRun run = report(QStringList{"--verify-pack", pack}
                                   + (offline ? QStringList{"--offline"} : QStringList{"--database", fixture->tcpName()})
                                   + trusting());
            EXPECT_EQ(run.exitCode, 6) << run.out.toStdString() << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith("pack altered\n")) << run.out.toStdString();
            // A changed manifest is caught by its signature.
            const QString named = name == "manifest.json" ? QStringLiteral("manifest.sig") : name;
            EXPECT_TRUE(run.out.contains('\n' + named + ": ")) << run.out.toStdString();
        }
    }
}

TEST_F(ReportSignedPack, AForgerWhoResignsIsCaughtByTheTrustedCertificates)
{
    // The manifest changed consistently (nothing else depends on the server's version), then signed
    // with another key and timestamped anew by a genuine authority.
    const QString pack = work.filePath(QStringLiteral("forged"));
    copyPack(signedPack, pack);
    QByteArray manifest = readFile(pack + "/manifest.json");
    const qsizetype at = valueAt(manifest, "serverVersion");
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
    QFile::remove(pack + "/q.tsq");

    const ReportRun anchored = report({"--verify-pack", pack, "--offline", "--trust-ca", pki->caCertificate()});
    EXPECT_EQ(anchored.exitCode, 6) << anchored.out.toStdString();
    EXPECT_TRUE(anchored.out.contains("manifest.sig: intact, but its signer (CN=Someone Else) is not chained to the "
                                      "trusted certificates"))
        << anchored.out.toStdString();
    // Without anchors the forgery holds together and shows who signed it.
    const ReportRun unanchored = report({"--verify-pack", pack, "--offline"});
    EXPECT_EQ(unanchored.exitCode, 0) << unanchored.out.toStdString();
    EXPECT_TRUE(unanchored.out.contains("signed by CN=Someone Else\n")) << unanchored.out.toStdString();
}

TEST_F(ReportSignedPack, AnUnsignedPackVerifiesAndSaysSo)
{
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
    struct Case
    {
        const char *what;
        std::unique_ptr<LocalTsa> tsa; // none: nothing listens
        const char *error;
    };
    Case cases[] = {
        {"refused", nullptr, "cannot be reached"},
        {"server error", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::ServerError), "answered \"503"},
        {"garbage", std::make_unique<LocalTsa>(*pki, LocalTsa::Behaviour::Garbage), "not a timestamp reply"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = c.tsa ? c.tsa->url() : LocalTsa::refusingUrl();
        QTemporaryDir parent;
        const QString pack = parent.filePath(QStringLiteral("pack"));
        const ReportRun failed = report(writeArguments(pack) + stamping(url));
        EXPECT_EQ(failed.exitCode, 4) << failed.err.toStdString();
        EXPECT_TRUE(failed.err.contains(c.error)) << failed.err.toStdString();
        EXPECT_TRUE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

        const ReportRun unstamped = report(writeArguments(pack) + stamping(url) + QStringList{"--timestamp-optional"});
        EXPECT_EQ(unstamped.exitCode, 0) << unstamped.err.toStdString();
        EXPECT_TRUE(unstamped.err.contains("the pack has no timestamp")) << unstamped.err.toStdString();
        EXPECT_TRUE(QFile::exists(pack + "/manifest.sig"));
        EXPECT_FALSE(QFile::exists(pack + "/manifest.tsr"));
        const ReportRun verified = report(QStringList{"--verify-pack", pack, "--offline"} + trusting());
        EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString();
        EXPECT_TRUE(verified.out.contains("\nno timestamp: the pack has no manifest.tsr\n")) << verified.out.toStdString();
    }
}

TEST_F(ReportSignedPack, CtrlCWhileTheAuthorityIsSilentLeavesNothing)
{
    LocalTsa silent(*pki, LocalTsa::Behaviour::Silent);
    QTemporaryDir parent;
    QProcess process;
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"),
                  writeArguments(parent.filePath(QStringLiteral("pack"))) + stamping(silent.url()));
    ASSERT_TRUE(process.waitForStarted());
    // The request has reached the authority: the program is waiting for it.
    for (int i = 0; i < 6000 && silent.requests() == 0 && process.state() == QProcess::Running; ++i)
        QThread::msleep(10);
    ASSERT_EQ(silent.requests(), 1) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 130) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ReportSignedPack, UnusableKeysAndAnchorsAreRefusedBeforeTheDatabase)
{
    const QString nowhere = QStringLiteral("127.0.0.1:/nonexistent/medical.gdb");
    const QString pack = work.filePath(QStringLiteral("never"));
    struct Case
    {
        const char *what;
        QStringList arguments;
        const char *error;
    };
    const Case cases[] = {
        {"key of another certificate",
         {"--database", nowhere, "--audit-pack", pack, "--sign-key", pki->outsiderKey(), "--sign-cert", pki->practiceCertificate()},
         "does not belong to the certificate"},
        {"no such trust file", {"--verify-pack", signedPack, "--offline", "--trust-ca", pki->path("missing.pem")},
         "Cannot read the trusted certificate file"},
        {"key without certificate", {"--database", nowhere, "--audit-pack", pack, "--sign-key", pki->practiceKey()},
         "needs both a signing key and a signing certificate"},
        {"offline with a database", {"--verify-pack", signedPack, "--offline", "--database", nowhere}, "exclude each other"},
        {"timestamp without signing", {"--database", nowhere, "--audit-pack", pack, "--timestamp-url", "http://127.0.0.1/"},
         "needs both a signing key and a signing certificate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ReportRun run = report(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(pack));
    }
}

} // namespace
