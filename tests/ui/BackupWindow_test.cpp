// "Show Figures from a Backup..." through the real window: the backup restored on the worker,
// a second window on the copy with the same dates and the backup's figures (not the live
// database's, changed since), titled by the backup, and the copy removed when it closes; and
// "Verify Audit Pack Against a Backup...", which finds a pack intact against the backup it was
// made beside after the live database changed, names the backup and leaves no copy.
#include "ReliabilitySupport.h"
#include "ui/DateField.h"
#include "ui/GridContextMenu.h"
#include "ui/ServerTaskRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bresolan;

using namespace reliability;

namespace {

// Lists every entry of the folder, hidden and system ones included, without . and .., sorted by
// name. A folder that does not exist gives an empty list, so the checks for "no copy left" pass
// whether or not the restored root was ever created.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The backup is taken before the live database gains a visit. The second window can therefore show
// 1, 2 and 3 for providers 1 to 3 only if it reads the backup, while the live window's first row
// reads 2.
TEST(BackupWindow, ShowsTheBackupsFiguresInASecondWindowAndRemovesTheCopyOnClosing)
{
    PracticeFolder folder;
    folder.createPractice(practiceWith(3)); // providers 1..3 with 1, 2 and 3 visits
    QTemporaryDir out;
    QTemporaryDir cache;
    // The cache is pointed at a temporary folder, so restored copies land under
    // cache/bresolan/restored. The next line names that folder so the test can count the copies,
    // and the variable is unset at the end of the test.
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString root = cache.filePath(QStringLiteral("bresolan/restored"));
    const QString backup = out.filePath(QStringLiteral("medical-20101231.fbk"));
    QProcess gbak;
    // gbak -b backs up the database, reached by its TCP name, into the .fbk file. Waiting up to 60
    // s and checking the exit code stops the test before any window opens if the backup failed,
    // with gbak's stderr as the message.
    gbak.start(QStringLiteral("gbak"), {"-b", "-user", "SYSDBA", "-password", "masterkey", folder.tcpName(), backup});
    ASSERT_TRUE(gbak.waitForFinished(60000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
    // After the backup, a second connection adds a fourth visit of provider 1 to the live database.
    runIsqlScript(QStringLiteral("connect '%1' user 'SYSDBA' password 'masterkey';\n"
                                 "insert into archive_transactions (transaction_id, cptcode, date1, p_addr_id, rend_addr_id) "
                                 "values (1000, '99213', '2010-11-02', 1, 1);\ncommit;\n")
                      .arg(folder.tcpName()));

    RunningWindow w(folder.path());
    ASSERT_EQ(w.rows(), 3);
    EXPECT_EQ(w.cell(0, 2), "2") << "the live database has provider 1's new visit";
    // The range 11/1 to 11/30/2010 holds the inserted visit of 11/2. The second window is expected
    // to open with these same dates.
    w.window.edtStartDate->setText(QStringLiteral("11/1/2010"));
    w.window.edtEndDate->setText(QStringLiteral("11/30/2010"));
    QString asked;
    BackupDialogs dialogs;
    dialogs.chooseBackupFile = [&](QWidget *, const QString &start, const QString &title) {
        asked = start;
        EXPECT_EQ(title, "Show Figures from a Backup");
        return backup;
    };
    w.window.setBackupDialogs(dialogs);
    const QString pack = out.filePath(QStringLiteral("pack"));
    AuditPackDialogs packDialogs;
    // The pack stubs answer with the pack folder and swallow the "pack written" message, so
    // w.dialogs.shown stays empty when the pack is saved from the second window.
    packDialogs.chooseNewPackFolder = [&](QWidget *, const QString &) { return pack; };
    packDialogs.showPackWritten = [](QWidget *, const QString &, const QString &) {};
    w.window.setAuditPackDialogs(packDialogs);

    // Emitting the grid's context-menu signal shows mnuGrid, where the entry is then looked up by
    // object name. The menu is hidden after the trigger so it does not stay open.
    emit w.window.viewAT->customContextMenuRequested(QPoint(10, 10));
    QAction *entry = w.window.mnuGrid->findChild<QAction *>(QStringLiteral("actShowBackupFigures"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Show &Figures from a Backup..."));
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    w.window.mnuGrid->hide();
    EXPECT_EQ(asked, QDir::homePath());
    // The restore runs on the worker, so the second window appears some time after the trigger;
    // the test polls up to 60 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.backupWindow() != nullptr; }, 60000));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    TfrmDatabaseUpdate *second = w.window.backupWindow();
    // The second window loads its rows through its own server tasks. Waiting for 3 rows and an
    // idle runner makes the figures checked below final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->dsAT->rowCount() == 3 && !second->serverTasks().isBusy(); }, 60000));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Bresolan — backup medical-20101231.fbk"));
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("Bresolan"));
    EXPECT_EQ(second->edtStartDate->text(), QStringLiteral("11/1/2010"));
    EXPECT_EQ(second->edtEndDate->text(), QStringLiteral("11/30/2010"));
    // Row r must read r + 1, the visit counts as the backup holds them. Row 0 therefore reads 1
    // here, against 2 in the live window.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(second->dsAT->data(second->dsAT->index(row, 2)).toString(), QString::number(row + 1))
            << "the figures as the backup holds them, row " << row;
    // The second window hides its own Show Figures entry.
    EXPECT_EQ(second->findChild<QAction *>(QStringLiteral("actShowBackupFigures"))->isVisible(), false);
    // Exactly one restored copy exists under root while the second window is open.
    EXPECT_EQ(entries(root).size(), 1) << "the copy lives while its window is open";

    // A pack written there records the backup as bresolan-report --backup does.
    QTest::keyClick(second, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+S, sent just above, starts saving an audit pack on the second window's worker.
    // Waiting until it is idle means manifest.json is complete before it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->serverTasks().isBusy(); }, 60000));
    QFile manifestFile(pack + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly)) << "the pack was written";
    // Reads the manifest's database.backup object. A missing key yields an empty object, so a
    // wrong manifest shows up as failed comparisons below rather than a crash.
    const QJsonObject recorded =
        QJsonDocument::fromJson(manifestFile.readAll()).object().value("database").toObject().value("backup").toObject();
    QFile backupFile(backup);
    ASSERT_TRUE(backupFile.open(QIODevice::ReadOnly));
    const QByteArray backupBytes = backupFile.readAll();
    EXPECT_EQ(recorded.value("file").toString(), backup);
    EXPECT_EQ(recorded.value("size").toInteger(), backupBytes.size());
    EXPECT_EQ(recorded.value("sha256").toString(),
              QString::fromLatin1(QCryptographicHash::hash(backupBytes, QCryptographicHash::Sha256).toHex()));
    // databaseName must be the TCP name the backup was taken from, not the path of the restored
    // copy.
    EXPECT_EQ(recorded.value("databaseName").toString(), folder.tcpName()) << "as the backup names it";
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();

    // After the close, backupWindow() must drop to null and root must empty. Both are polled for
    // up to 10 s.
    second->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.backupWindow() == nullptr; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries(root).isEmpty(); }, 10000)) << "the copy went with its window";
    // The live window still has its 3 rows after the second window is gone.
    EXPECT_EQ(w.rows(), 3);
    qunsetenv("XDG_CACHE_HOME");
}

TEST(BackupWindow, VerifiesAPackAgainstABackupAndNamesIt)
{
    PracticeFolder folder;
    folder.createPractice(practiceWith(3));
    QTemporaryDir out;
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString root = cache.filePath(QStringLiteral("bresolan/restored"));
    const QString backup = out.filePath(QStringLiteral("medical-20101231.fbk"));
    const QString pack = out.filePath(QStringLiteral("pack"));
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"), {"-b", "-user", "SYSDBA", "-password", "masterkey", folder.tcpName(), backup});
    ASSERT_TRUE(gbak.waitForFinished(60000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();

    RunningWindow w(folder.path());
    ASSERT_EQ(w.rows(), 3);
    QStringList asked, verifications, sources;
    QList<PackVerification::Outcome> outcomes;
    AuditPackDialogs packDialogs;
    packDialogs.chooseNewPackFolder = [&](QWidget *, const QString &) { return pack; };
    packDialogs.choosePackFolder = [&](QWidget *, const QString &, const QString &title) {
        asked << title;
        return pack;
    };
    packDialogs.showVerification = [&](QWidget *, const QString &text, PackVerification::Outcome outcome, const QString &source) {
        sources << source;
        verifications << text;
        outcomes << outcome;
    };
    packDialogs.showPackWritten = [](QWidget *, const QString &, const QString &) {};
    packDialogs.showPackCancelled = [](QWidget *, const QString &) {};
    w.window.setAuditPackDialogs(packDialogs);
    BackupDialogs backupDialogs;
    backupDialogs.chooseBackupFile = [&](QWidget *, const QString &, const QString &title) {
        asked << title;
        return backup;
    };
    w.window.setBackupDialogs(backupDialogs);
    // entry() reaches the action by its id without showing the menu. The pack is written from the
    // live database with its 3 providers.
    w.window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    ASSERT_TRUE(QFile::exists(pack + QStringLiteral("/manifest.json")));

    // After the pack, a second connection adds a visit of provider 1 to the live database.
    runIsqlScript(QStringLiteral("connect '%1' user 'SYSDBA' password 'masterkey';\n"
                                 "insert into archive_transactions (transaction_id, cptcode, date1, p_addr_id, rend_addr_id) "
                                 "values (1000, '99213', '2010-11-02', 1, 1);\ncommit;\n")
                      .arg(folder.tcpName()));
    w.window.mnuGrid->entry(u"actVerifyAuditPack")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 60000));
    // The baseline: after the insert, verifying against the live database must find exactly one
    // outcome, FiguresChanged.
    ASSERT_EQ(outcomes, QList<PackVerification::Outcome>{PackVerification::FiguresChanged});

    emit w.window.viewAT->customContextMenuRequested(QPoint(10, 10));
    QAction *entry = w.window.mnuGrid->findChild<QAction *>(QStringLiteral("actVerifyAuditPackBackup"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Verify Audit Pack Against a Bac&kup..."));
    EXPECT_TRUE(entry->isEnabled());
    // asked is cleared so that only the titles of the backup verification are compared.
    asked.clear();
    entry->trigger();
    w.window.mnuGrid->hide();
    EXPECT_EQ(asked, (QStringList{"Verify Audit Pack Against a Backup, step 1 of 2: the pack's folder",
                                  "Verify Audit Pack Against a Backup, step 2 of 2: the backup"}))
        << "the pack's folder, then the backup, each dialog titled by its step";
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2 && !w.window.serverTasks().isBusy(); }, 60000));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    // Intact, because the backup holds the figures as they stood when the pack was written.
    EXPECT_EQ(outcomes.last(), PackVerification::Intact) << verifications.last().toStdString();
    EXPECT_TRUE(verifications.last().contains(QStringLiteral("compared with: backup %1").arg(backup)))
        << verifications.last().toStdString();
    // The result names the backup, never "the database" or the private copy.
    EXPECT_EQ(sources.last(), "the backup " + QFileInfo(backup).fileName());
    EXPECT_TRUE(verificationHeadline(outcomes.last(), sources.last()).contains("still what the backup "))
        << verificationHeadline(outcomes.last(), sources.last()).toStdString();
    // The verification text must not mention the folder of the restored copy.
    EXPECT_FALSE(verifications.last().contains(root)) << verifications.last().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries(root).isEmpty(); }, 10000)) << "the copy is removed";
    // Row 0 still reads 1, as loaded before the insert, so the verification did not switch the
    // grid to the copy.
    EXPECT_EQ(w.cell(0, 2), "1") << "the window still shows the live database";
    qunsetenv("XDG_CACHE_HOME");
}

// The backup's archive_transactions is a view over the procedure feed. Each selection from that
// view runs an EXECUTE STATEMENT that inserts into hits of victim.fdb. Opening the backup must be
// refused before the view is read: no window opens, no copy is left, and hits stays empty.
TEST(BackupWindow, ABackupThatWouldRunStoredCodeIsRefusedAndNoWindowOpens)
{
    QTemporaryDir out;
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString root = cache.filePath(QStringLiteral("bresolan/restored"));
    // A second database file, and a backup whose archive is a view over a procedure writing to it.
    const QString victim = out.filePath(QStringLiteral("victim.fdb"));
    runIsqlScript(QStringLiteral("CREATE DATABASE '%1';\nCREATE TABLE hits (n INTEGER);\nCOMMIT;\nQUIT;\n").arg(victim));
    const QString database = out.filePath(QStringLiteral("fed.gdb"));
    const QString backup = out.filePath(QStringLiteral("fed.fbk"));
    // practiceScript builds the usual practice. chop removes the closing QUIT so more statements
    // can follow. The replacements move the table and its ON and INTO uses to archive_rows,
    // leaving the name archive_transactions free for the view.
    QString script = practiceScript(database, practiceWith(3), {});
    script.chop(QStringLiteral("QUIT;\n").size());
    script.replace(QStringLiteral("TABLE archive_transactions"), QStringLiteral("TABLE archive_rows"))
        .replace(QStringLiteral("ON archive_transactions"), QStringLiteral("ON archive_rows"))
        .replace(QStringLiteral("INTO archive_transactions"), QStringLiteral("INTO archive_rows"));
    // feed returns the same seven columns the table has and selects them from archive_rows. A
    // reader querying archive_transactions would therefore get ordinary-looking rows while running
    // the insert.
    script += QStringLiteral(
        "SET TERM ^;\n"
        "CREATE PROCEDURE feed RETURNS (transaction_id INTEGER, cptcode VARCHAR(10), date1 DATE, p_addr_id INTEGER, "
        "rend_addr_id INTEGER, ins_carrier_code VARCHAR(10), ins_carrier_code_other VARCHAR(10)) AS BEGIN\n"
        "  EXECUTE STATEMENT 'INSERT INTO hits VALUES (1)' ON EXTERNAL DATA SOURCE '%1' WITH AUTONOMOUS TRANSACTION "
        "AS USER 'SYSDBA' PASSWORD 'x';\n"
        "  FOR SELECT * FROM archive_rows INTO :transaction_id, :cptcode, :date1, :p_addr_id, :rend_addr_id, "
        ":ins_carrier_code, :ins_carrier_code_other DO SUSPEND;\nEND^\nSET TERM ;^\n"
        "CREATE VIEW archive_transactions AS SELECT * FROM feed;\nCOMMIT;\nQUIT;\n").arg(victim);
    runIsqlScript(script);
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"), {"-b", database, backup});
    ASSERT_TRUE(gbak.waitForFinished(60000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();

    // The live practice is a separate database from fed.gdb, with its own 3 rows.
    PracticeFolder folder;
    folder.createPractice(practiceWith(3));
    RunningWindow w(folder.path());
    ASSERT_EQ(w.rows(), 3);
    BackupDialogs dialogs;
    dialogs.chooseBackupFile = [&](QWidget *, const QString &, const QString &) { return backup; };
    w.window.setBackupDialogs(dialogs);
    // The action is found on the window by object name and triggered directly, without showing the
    // menu.
    w.window.findChild<QAction *>(QStringLiteral("actShowBackupFigures"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogs.shown.isEmpty() && !w.window.serverTasks().isBusy(); }, 60000));
    // The message must name the backup path, the view and the procedure, with names in upper case
    // as stored by the engine.
    EXPECT_TRUE(w.dialogs.shown.join(u'\n').contains(
        backup + QStringLiteral(" is not read: the table ARCHIVE_TRANSACTIONS is a view that uses the procedure FEED "
                                "(nothing stored in a backup is run)")))
        << w.dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(w.window.backupWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries(root).isEmpty(); }, 10000)) << "the copy is removed";
    // The isql output is joined and whitespace-collapsed to compare against "0": no row was
    // written to hits.
    EXPECT_EQ(isqlQuery(victim, QStringLiteral("SELECT COUNT(*) FROM hits;")).join(u' ').simplified(), "0");
    qunsetenv("XDG_CACHE_HOME");
}

// Builds a backup big enough that restoring it takes time. Esc is pressed while the worker writes
// the copy, and this must end the task with no window, one cancellation message and no copy left.
TEST(BackupWindow, EscKillsTheRestoreWorkerAndLeavesNothing)
{
    QTemporaryDir out;
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString root = cache.filePath(QStringLiteral("bresolan/restored"));
    // A backup whose restore takes a while: wide rows of text that gbak cannot compress.
    const QString database = out.filePath(QStringLiteral("wide.fdb"));
    const QString backup = out.filePath(QStringLiteral("wide.fbk"));
    // 15000 rows of 2000 characters, each row filled by repeating a fresh UUID's text, give about
    // 30 MB of filler.
    runIsqlScript(QStringLiteral("CREATE DATABASE '%1';\nCREATE TABLE bulk (id INTEGER, filler VARCHAR(2000));\nCOMMIT;\n"
                                 "SET TERM ^;\nEXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 15000) DO BEGIN "
                                 "INSERT INTO bulk VALUES (:i, LPAD('', 2000, UUID_TO_CHAR(GEN_UUID()))); i = i + 1; END END^\n"
                                 "SET TERM ;^\nCOMMIT;\nQUIT;\n").arg(database));
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"), {"-b", database, backup});
    ASSERT_TRUE(gbak.waitForFinished(120000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();

    PracticeFolder folder;
    folder.createPractice(practiceWith(3));
    RunningWindow w(folder.path());
    ASSERT_EQ(w.rows(), 3);
    BackupDialogs dialogs;
    dialogs.chooseBackupFile = [&](QWidget *, const QString &, const QString &) { return backup; };
    w.window.setBackupDialogs(dialogs);
    w.window.findChild<QAction *>(QStringLiteral("actShowBackupFigures"))->trigger();
    // Esc once the worker writes the copy.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Each restore gets its own subfolder of root holding restored.fdb. The wait ends once any
        // such file has a size above zero, meaning the worker has begun writing.
        for (const QString &copy : entries(root)) {
            if (QFileInfo(root + u'/' + copy + QStringLiteral("/restored.fdb")).size() > 0)
                return true;
        }
        return false;
    }, 120000));
    // Confirms the restore is still running when Esc is sent; if it already finished, the test
    // stops here rather than checking cancellation.
    ASSERT_TRUE(w.window.serverTasks().isBusy()) << "the restore ended before Esc";
    QTest::keyClick(&w.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, 30000));
    EXPECT_EQ(w.window.backupWindow(), nullptr);
    // Exactly one message is shown, over the main window, whose title is Bresolan.
    EXPECT_EQ(w.dialogs.shown, QStringList{"message over Bresolan: Restoring the backup was cancelled: no window was opened."});
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries(root).isEmpty(); }, 10000)) << "the copy is removed";
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
