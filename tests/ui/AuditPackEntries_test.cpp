// "Save Audit Pack..." and "Verify Audit Pack..." through the real window on a practice served by
// the test server: the pack written from the grid's dates and verified, an altered pack, a folder
// already in use, and Esc while the pack is being written.
#include "audit/AuditManifest.h"
#include "LocalTsa.h"
#include "PacedPractice.h"
#include "ReliabilitySupport.h"
#include "TestPki.h"
#include "ui/GridContextMenu.h"
#include "ui/ServerTaskRunner.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QTableView>

#include <gtest/gtest.h>

using namespace bresolan;

using namespace reliability;

namespace {

// A bound in milliseconds, much tighter than the 60000 used for whole tasks, within which Esc must
// end a running task.
constexpr int kPromptly = 5000;

// Three providers with 1, 2 and 3 visits on 11/1/2010, the first of each a Medicaid visit;
// provider 2's name is not ASCII.
PracticeData threeProviders()
{
    PracticeData data = practiceWith(3);
    // Provider 2 gets a non-ASCII name so the manifest must carry it unchanged, as checked further
    // down.
    data.providers[1].sigName = QStringLiteral("Müller, Jürgen MD");
    return data;
}

// Answers the dialogs as a test wants and records what they were asked and shown.
struct PackDialogScript
{
    QString newFolder;      // the answer to the save dialog
    QString packFolder;     // the answer to the verify dialog
    QString proposed;       // what the save dialog proposed
    QStringList verifications; // the texts shown
    QStringList sources;       // what each pack was compared with
    // The outcome of each verification, in step with verifications and sources.
    QList<PackVerification::Outcome> outcomes;
    QStringList messages;      // "written: <text> | <folder>", "cancelled: <folder>"

    // The callbacks capture this, so every answer comes from, and every record goes into, this
    // script object.
    AuditPackDialogs dialogs()
    {
        AuditPackDialogs d;
        // Records the path the window proposes and answers newFolder; an empty newFolder is taken
        // as a cancelled dialog.
        d.chooseNewPackFolder = [this](QWidget *, const QString &path) {
            proposed = path;
            return newFolder;
        };
        // Ignores what the verify dialog is given and answers packFolder.
        d.choosePackFolder = [this](QWidget *, const QString &, const QString &) { return packFolder; };
        d.showVerification = [this](QWidget *, const QString &text, PackVerification::Outcome outcome, const QString &source) {
            sources << source;
            verifications << text;
            outcomes << outcome;
        };
        d.showPackWritten = [this](QWidget *, const QString &text, const QString &folder) {
            messages << QStringLiteral("written: %1 | %2").arg(text, folder);
        };
        d.showPackCancelled = [this](QWidget *, const QString &folder) { messages << "cancelled: " + folder; };
        return d;
    }
};

// Lists hidden and system entries too, without . and .., sorted by name, so a leftover temporary
// file is caught and comparisons do not depend on listing order.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One practice is created for the whole suite; each test gets its own empty output folder.
class AuditPackEntries : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<PracticeFolder>();
        createPacedPractice(folder->tcpName(), threeProviders());
    }
    static void TearDownTestSuite() { folder.reset(); }
    void SetUp() override
    {
        out = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(out->isValid());
    }
    // Puts the server back to full pace after each test, so a slow pace set for an Esc test does
    // not slow the tests after it.
    void TearDown() override { setPace(folder->tcpName(), 0); }

    static inline std::unique_ptr<PracticeFolder> folder;
    std::unique_ptr<QTemporaryDir> out;
};

TEST_F(AuditPackEntries, SavesThePackOfTheGridsDatesAndVerifiesIt)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), 3);
    PackDialogScript script;
    script.newFolder = out->filePath(QStringLiteral("pack"));
    script.packFolder = script.newFolder;
    w.window.setAuditPackDialogs(script.dialogs());

    // The context menu is requested as a right click would, so the entry's enabled state is
    // checked as the menu shows it.
    emit w.window.viewAT->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(w.window.mnuGrid->entry(u"actSaveAuditPack")->isEnabled());
    w.window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
    w.window.mnuGrid->hide();
    // The proposed folder name carries the grid's dates as year, month, day: 10/1/2010 becomes
    // 20101001.
    EXPECT_TRUE(script.proposed.endsWith(QStringLiteral("/Bresolan_AuditPack_20101001_20101231"))) << script.proposed.toStdString();
    // Saving runs as a server task; waits up to 60 s for it to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    // The status bar stays empty; a message says where the pack went and offers its folder.
    EXPECT_TRUE(w.window.statusBar->currentMessage().isEmpty());
    EXPECT_EQ(script.messages, QStringList{QStringLiteral("written: Audit pack written to %1 (3 providers, 6 visits) | %1")
                                               .arg(script.newFolder)});
    EXPECT_EQ(folderEntries(script.newFolder),
              (QStringList{"manifest.json", "providers.csv", "providers.xls", "report.pdf", "visits.csv"}));
    // Only the pack folder sits in the output folder once writing ends.
    EXPECT_EQ(folderEntries(out->path()), QStringList{"pack"}) << "a temporary folder was left beside the pack";

    // The manifest holds the window's dates, its filter and the fixture's own counts.
    QFile json(script.newFolder + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const AuditManifest manifest = manifestFromJson(json.readAll());
    EXPECT_EQ(manifest.programName, QStringLiteral("Bresolan"));
    // The window's start and end dates stored as UTC midnights.
    EXPECT_EQ(manifest.from, QDateTime(QDate(2010, 10, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(manifest.to, QDateTime(QDate(2010, 12, 31), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(manifest.all);
    ASSERT_EQ(manifest.providers.size(), 3);
    // Provider i + 1 has i + 1 visits of which one is Medicaid, so 1 + 2 + 3 = 6 visits in all.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manifest.providers[i].id, i + 1);
        EXPECT_EQ(manifest.providers[i].totalRender, i + 1);
        EXPECT_EQ(manifest.providers[i].mcRender, 1);
    }
    EXPECT_EQ(manifest.providers[1].name, QStringLiteral("Müller, Jürgen MD"));
    EXPECT_EQ(manifest.visits, 6);

    // Verify: the pack agrees with the database the window shows.
    w.window.mnuGrid->entry(u"actVerifyAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    ASSERT_EQ(script.verifications.size(), 1);
    EXPECT_EQ(script.outcomes[0], PackVerification::Intact);
    EXPECT_TRUE(script.verifications[0].startsWith(QStringLiteral("Pack: ") + script.newFolder + u'\n'));
    EXPECT_TRUE(script.verifications[0].contains(QStringLiteral("pack intact; figures unchanged (3 providers, 6 visits)\n")))
        << script.verifications[0].toStdString();
    // The verification text ends by naming the database the window is connected to.
    EXPECT_TRUE(script.verifications[0].endsWith(QStringLiteral("compared with: ") + w.window.conMain.databaseName() + u'\n'));
    EXPECT_EQ(script.sources[0], "the database");
    EXPECT_EQ(verificationHeadline(script.outcomes[0], script.sources[0]),
              "This pack has not been changed since it was written, and its figures are still what the database "
              "gives. Nothing needs to be done.");

    // One byte of the grid's CSV changed: the pack is altered, the file named, the database not asked.
    QFile csv(script.newFolder + QStringLiteral("/providers.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadWrite));
    QByteArray bytes = csv.readAll();
    // Sets the third byte from the end to '2' if it was '1' and to '1' otherwise, so the byte
    // changes whatever it held.
    bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == '1' ? '2' : '1';
    csv.seek(0);
    csv.write(bytes);
    csv.close();
    w.window.mnuGrid->entry(u"actVerifyAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    ASSERT_EQ(script.verifications.size(), 2);
    EXPECT_EQ(script.outcomes[1], PackVerification::Altered);
    EXPECT_EQ(packVerificationHeadline(script.outcomes[1]), QStringLiteral("The pack's files were changed since it was written."));
    EXPECT_TRUE(script.verifications[1].contains(QStringLiteral("providers.csv"))) << script.verifications[1].toStdString();
    // An altered pack is not compared with the database, so no "compared with: " line appears.
    EXPECT_FALSE(script.verifications[1].contains(QStringLiteral("compared with: ")));

    // The folder dialog's Choose with nothing selected answers the folder it shows: not a pack.
    script.packFolder = out->path();
    w.window.mnuGrid->entry(u"actVerifyAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    ASSERT_EQ(script.verifications.size(), 3);
    EXPECT_EQ(script.outcomes[2], PackVerification::NotAPack);
    EXPECT_EQ(packVerificationHeadline(script.outcomes[2]), QStringLiteral("This folder is not an audit pack."));
    EXPECT_TRUE(script.verifications[2].contains(QStringLiteral("not an audit pack: manifest.json missing")))
        << script.verifications[2].toStdString();
    // None of the three verifications raised any other dialog.
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
}

TEST_F(AuditPackEntries, SignsWhenTheSettingsSayHowAndShowsTheSigner)
{
    TestPki pki;
    LocalTsa tsa(pki);
    // The settings file lives in the folder the whole suite shares, so its original bytes are kept
    // for restoring.
    const QString ini = folder->path() + QStringLiteral("/telvosetup.ini");
    QFile config(ini);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray plain = config.readAll();
    config.close();
    // Writes the original bytes back when the test leaves, an ASSERT failure included, so later
    // tests run without the signing settings.
    const auto restore = qScopeGuard([&] {
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(plain);
    });
    // Appends a [Signing] section with CRLF line ends: the practice key and certificate, the local
    // timestamp server, and the trusted CA and TSA certificates.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Append));
    config.write(("[Signing]\r\nSignKey=" + pki.practiceKey() + "\r\nSignCert=" + pki.practiceCertificate()
                  + "\r\nTimestampUrl=" + tsa.url() + "\r\nTrustCa=" + pki.caCertificate()
                  + "\r\nTrustTsa=" + pki.tsaCaCertificate() + "\r\n")
                     .toUtf8());
    config.close();

    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), 3);
    PackDialogScript script;
    script.newFolder = out->filePath(QStringLiteral("pack"));
    script.packFolder = script.newFolder;
    w.window.setAuditPackDialogs(script.dialogs());
    w.window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    // The signature and timestamp reply sit beside the five files of an unsigned pack.
    EXPECT_EQ(folderEntries(script.newFolder), (QStringList{"manifest.json", "manifest.sig", "manifest.tsr", "providers.csv",
                                                            "providers.xls", "report.pdf", "visits.csv"}));
    // Exactly one timestamp request per pack written.
    EXPECT_EQ(tsa.requests(), 1);

    w.window.mnuGrid->entry(u"actVerifyAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    ASSERT_EQ(script.verifications.size(), 1);
    EXPECT_EQ(script.outcomes[0], PackVerification::Intact) << script.verifications[0].toStdString();
    // Lines the verification text must hold: the signer, its chain to the trusted signers, the
    // time-stamping authority's chain, and the end of the timestamp line.
    for (const char *line : {"\nsigned by CN=Main Street Clinic Packs,O=Main Street Clinic\n",
                             "\n  chained to the trusted signers through CN=Practice CA,O=Test Practices, valid at the "
                             "timestamp's time\n",
                             "\n  chained to the trusted time-stamping authorities through CN=Time-Stamping CA,O=Test Time\n",
                             " UTC by CN=Test Time-Stamping Authority,O=Test Time\n"})
        EXPECT_TRUE(script.verifications[0].contains(QString::fromUtf8(line))) << script.verifications[0].toStdString();
}

TEST_F(AuditPackEntries, AFolderInUseIsReportedAndLeftAsItWas)
{
    RunningWindow w(folder->path());
    // A file in the output folder makes it a folder in use, and the save dialog answers that
    // folder itself.
    QFile other(out->filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("kept");
    other.close();
    PackDialogScript script;
    script.newFolder = out->path();
    w.window.setAuditPackDialogs(script.dialogs());

    w.window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    ASSERT_EQ(w.dialogs.shown.size(), 1);
    EXPECT_EQ(w.dialogs.shown[0],
              QStringLiteral("report: \"%1\" exists and is not an empty folder: an audit pack needs a new or empty folder.")
                  .arg(out->path()));
    // The existing file is untouched and nothing was added beside it.
    EXPECT_EQ(folderEntries(out->path()), QStringList{"notes.txt"});
    EXPECT_TRUE(w.window.statusBar->currentMessage().isEmpty());

    // A cancelled dialog does nothing at all.
    script.newFolder.clear();
    w.window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
    // An empty answer starts no task and shows no further dialog.
    EXPECT_FALSE(w.window.serverTasks().isBusy());
    EXPECT_EQ(w.dialogs.shown.size(), 1);
}

TEST_F(AuditPackEntries, EscWhileWritingLeavesNoFolderAndNoReport)
{
    RunningWindow w(folder->path());
    PackDialogScript script;
    script.newFolder = out->filePath(QStringLiteral("pack"));
    w.window.setAuditPackDialogs(script.dialogs());

    // A slow pace keeps the writing task running; the wait holds until the server reports a paced
    // count running, so Esc arrives mid-write.
    setPace(folder->tcpName(), kPaceSlow);
    w.window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pacedCountRunning(folder->tcpName()); }, 60000));
    ASSERT_TRUE(w.window.serverTasks().isBusy());
    EXPECT_TRUE(w.window.serverTasks().overlayText().startsWith(QStringLiteral("Writing the audit pack... ")));
    QTest::keyClick(&w.window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, kPromptly));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    // The output folder is empty again: the half-written pack folder was removed.
    EXPECT_TRUE(folderEntries(out->path()).isEmpty()) << folderEntries(out->path()).join(' ').toStdString();
    EXPECT_TRUE(w.window.statusBar->currentMessage().isEmpty());
    // The cancellation callback is called with the folder that was chosen.
    EXPECT_EQ(script.messages, QStringList{"cancelled: " + script.newFolder});
}

// Esc while a pack is verified: no verdict is shown, and a notice says the verification stopped.
TEST_F(AuditPackEntries, EscWhileVerifyingShowsNoVerdictAndSaysSo)
{
    // Writes a pack first at full pace, so there is one to verify.
    RunningWindow w(folder->path());
    PackDialogScript script;
    script.newFolder = out->filePath(QStringLiteral("pack"));
    script.packFolder = script.newFolder;
    w.window.setAuditPackDialogs(script.dialogs());
    w.window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    ASSERT_EQ(script.messages.size(), 1);

    setPace(folder->tcpName(), kPaceSlow);
    w.window.mnuGrid->entry(u"actVerifyAuditPack")->trigger();
    // Checked straight after the trigger: the verification is already a running server task when
    // the trigger returns.
    ASSERT_TRUE(w.window.serverTasks().isBusy());
    QTest::keyClick(&w.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    EXPECT_TRUE(script.verifications.isEmpty()) << script.verifications.join('\n').toStdString();
    // Instead of a verdict, a single message says the verification stopped.
    EXPECT_EQ(w.dialogs.shown, QStringList{"message over Bresolan: The verification was cancelled: the pack was not judged."});
}

// Each outcome has a headline of its own: a pack that could not be read is never called "not an
// audit pack" or altered.
TEST(AuditPackHeadlines, EachOutcomeSaysItsOwnThing)
{
    // Names a backup as the source, which the Intact headline must mention.
    const QString source = QStringLiteral("the backup medical-2023.fbk");
    // Checking each headline against those already seen catches any two outcomes sharing one text.
    QSet<QString> seen;
    for (const auto outcome : {PackVerification::Intact, PackVerification::FiguresChanged, PackVerification::Altered,
                               PackVerification::Unreadable, PackVerification::NotAPack}) {
        const QString headline = verificationHeadline(outcome, source);
        EXPECT_FALSE(seen.contains(headline)) << headline.toStdString();
        seen.insert(headline);
    }
    // An unreadable pack gets a headline of its own, starting with these words.
    const QString unreadable = verificationHeadline(PackVerification::Unreadable, source);
    EXPECT_TRUE(unreadable.startsWith(QStringLiteral("This pack could not be read"))) << unreadable.toStdString();
    EXPECT_TRUE(verificationHeadline(PackVerification::Intact, source).contains(source));
}

} // namespace
