// bresolan-report --backup FILE as a whole process: the figures of a gbak backup equal the live
// database's, a file that is no backup or a cut one ends with exit status 2 and the reason,
// Ctrl-C during the restore leaves no copy, and a copy left by a killed run goes at the next.
#include "PracticeFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// Result of one bresolan-report run as a whole process: its exit status and everything it wrote to
// standard output and standard error, decoded as UTF-8.
struct ReportRun
{
    // Stays -1 when the program did not end by exiting, for example when a signal ended it, so
    // such a run never matches an expected status of 0, 1, 2 or 5.
    int exitCode = -1;
    QString out;
    QString err;
};

// Every run gets the C.UTF-8 locale, so system texts such as "No such file or directory" come in
// English, and its own cache folder as XDG_CACHE_HOME. The tests then look for restored copies
// under that cache's bresolan/restored folder.
QProcessEnvironment reportEnvironment(const QString &cache)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return environment;
}

// Starts the installed bresolan-report with `arguments` and waits up to two minutes for it.
// Variables in `extra` are added on top of the report environment and replace any of the same
// name, as the engine test does with FIREBIRD.
ReportRun report(const QString &cache, const QStringList &arguments, const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment environment = reportEnvironment(cache);
    // QProcessEnvironment::insert replaces an existing key, so a variable in `extra` wins over the
    // system's own.
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
    process.waitForFinished(120000);
    // The exit code is read only on a normal exit; otherwise -1 is reported, as ReportRun
    // describes.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Runs a Firebird command-line tool (isql-fb, gbak, gfix, umount), feeds it `input` on standard
// input when there is any, and requires exit status 0. On failure the assertion message carries
// the tool's name and both of its outputs.
void runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(program, arguments);
    if (!input.isEmpty())
        tool.write(input);
    // The write channel is closed even when nothing was written, so a tool that reads standard
    // input, such as isql-fb with a script, sees the end of its input and can finish.
    tool.closeWriteChannel();
    // Three minutes covers the slow cases, such as building the wide database in slowBackup.
    ASSERT_TRUE(tool.waitForFinished(180000));
    ASSERT_EQ(tool.exitCode(), 0) << program.toStdString() << ": " << tool.readAllStandardError().toStdString()
                                  << tool.readAllStandardOutput().toStdString();
}

// Names in `folder`, hidden and system ones included, sorted by name. A folder that does not exist
// gives an empty list, so a "nothing left" check passes whether the restored folder is empty or
// gone.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A practice of two providers, 12 and 13, and five visits, where carrier M has claim filing code
// MC and so counts as Medicaid. Traced: four visits on 2010-11-02 are billed by 13 and rendered by
// 12, and one of them is on M. One visit on 2010-12-01 is billed by 12, rendered by 13 and on M.
// Provider 12 therefore renders 4 with 1 Medicaid (25.0%) and bills 1 with 1 (100.0%). Provider 13
// is the mirror image, and the totals are 5 and 2 (40.0%).
PracticeData twoProviders()
{
    PracticeData data;
    data.providers = {{12, QStringLiteral("Provider A, MD"), 1}, {13, QStringLiteral("Provider B, DO"), 1}};
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    // Only i == 0 gets carrier M, so one of the four visits of 2010-11-02 is Medicaid and three
    // have no carrier.
    for (int i = 0; i < 4; ++i)
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), 13, 12,
                                     i == 0 ? std::optional<QString>(QStringLiteral("M")) : std::nullopt, {}});
    // The one visit in December swaps the two providers, so each provider appears in both the
    // billed and the rendered columns.
    data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 12, 1), QTime(0, 0)), 12, 13,
                                 QStringLiteral("M"), {}});
    return data;
}

// A practice database made embedded in `folder` and its backup made with gbak.
struct BackedUpPractice
{
    // Path of the Firebird database file built by isql.
    QString database;
    // Path of the gbak backup of `database`, written next to it.
    QString backup;
};

// Creates medical.gdb in `folder` from the fixture's script for `data` and backs it up with gbak
// -b into medical.fbk. Calling it twice with the same folder reuses those two names.
BackedUpPractice backedUpPractice(const QTemporaryDir &folder, const PracticeData &data)
{
    BackedUpPractice practice{folder.filePath(QStringLiteral("medical.gdb")), folder.filePath(QStringLiteral("medical.fbk"))};
    // The empty third argument asks practiceScript for no further changes. The script itself
    // creates the database file.
    runIsqlScript(practiceScript(practice.database, data, {}));
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), practice.database, practice.backup});
    return practice;
}

// A practice of `data` in `folder` as `name`.gdb, its script changed by `edit` and followed by
// `extra` (isql statements), and its backup made with gbak.
BackedUpPractice backedUpWith(const QTemporaryDir &folder, const QString &name, const PracticeData &data,
                              const std::function<QString(QString)> &edit, const QString &extra)
{
    // The same as backedUpPractice, but under the names `name`.gdb and `name`.fbk, so several
    // practices can share one temporary folder.
    BackedUpPractice practice{folder.filePath(name + QStringLiteral(".gdb")), folder.filePath(name + QStringLiteral(".fbk"))};
    QString script = practiceScript(practice.database, data, {});
    // Drops the script's closing "QUIT;\n" so the edited statements and `extra` run in the same
    // isql session. The script is taken to end with exactly that text.
    script.chop(QStringLiteral("QUIT;\n").size());
    // An empty `edit` leaves the script as it is. The COMMIT makes the extra DDL and rows part of
    // the database that gbak then backs up.
    runIsqlScript((edit ? edit(script) : script) + extra + QStringLiteral("COMMIT;\nQUIT;\n"));
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), practice.database, practice.backup});
    return practice;
}

// The TSV figures of twoProviders(), as traced there. The last line is the total row, with empty
// ID and name columns.
const char kTwoProvidersFigures[] =
    "Prov ID\tProvider Name\tTotal Render\tMCD Render\t% MCD Render\tTotal Billed\tMCD Billed\t% MCD Billed\n"
    "12\tProvider A, MD\t4\t1\t25.0%\t1\t1\t100.0%\n"
    "13\tProvider B, DO\t1\t1\t100.0%\t4\t1\t25.0%\n"
    "\t\t5\t2\t40.0%\t5\t2\t40.0%\n";

// Each test gets a fresh folder for its databases and backups and a fresh cache, which the report
// uses as XDG_CACHE_HOME. `root` is where restored copies appear.
class ReportBackup : public testing::Test
{
protected:
    // `cache` is already created at construction, so its path is known here. Tests check `root`
    // after every run to see that no copy was left.
    void SetUp() override { root = cache.filePath(QStringLiteral("bresolan/restored")); }
    QTemporaryDir folder;
    QTemporaryDir cache;
    QString root;
};

// The same backup read through --backup must give the figures of the live database, leave no copy
// behind, and leave the backup file byte for byte as it was.
TEST_F(ReportBackup, TheBackupsFiguresEqualTheLiveDatabasesAndNothingStays)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    // The backup's bytes are taken before any run, so the final check shows that the restore only
    // read the file. An unreadable file gives an empty array.
    const QByteArray backupBytes = [&] {
        QFile file(practice.backup);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString expected =
        "Prov ID\tProvider Name\tTotal Render\tMCD Render\t% MCD Render\tTotal Billed\tMCD Billed\t% MCD Billed\n"
        "12\tProvider A, MD\t4\t1\t25.0%\t1\t1\t100.0%\n"
        "13\tProvider B, DO\t1\t1\t100.0%\t4\t1\t25.0%\n"
        "\t\t5\t2\t40.0%\t5\t2\t40.0%\n";
    // The live run is the reference. The backup run must match it and the literal figures.
    const ReportRun live = report(cache.path(), {"--database", practice.database, "--tsv"});
    ASSERT_EQ(live.exitCode, 0) << live.err.toStdString();
    EXPECT_EQ(live.out, expected);
    const ReportRun restored = report(cache.path(), {"--backup", practice.backup, "--tsv"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out, expected);
    // Under QProcess standard error is a pipe, so any progress output there would break this
    // equality.
    EXPECT_EQ(restored.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(entries(root), QStringList()) << "the copy is removed";
    QFile after(practice.backup);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compares the whole backup file with its bytes from before the first run.
    EXPECT_EQ(after.readAll(), backupBytes);

    // The other outputs take the copy alike.
    const ReportRun visits = report(cache.path(), {"--backup", practice.backup, "--visits", "-", "--provider", "13"});
    // The visits export to "-" writes to standard output. --provider 13 selects the visits in
    // which 13 took part, either billing or rendering.
    ASSERT_EQ(visits.exitCode, 0) << visits.err.toStdString();
    // The header, the four visits 13 billed and the one it rendered.
    EXPECT_EQ(visits.out.count(u'\n'), 1 + 5) << visits.out.toStdString();
    // The export from the backup must be identical to the one from the live database.
    EXPECT_EQ(visits.out, report(cache.path(), {"--database", practice.database, "--visits", "-", "--provider", "13"}).out);
    // A best-window run over the fourth quarter of 2010 with a 30-day window. Only the presence of
    // a Practice row is checked, not its numbers.
    const ReportRun best = report(cache.path(), {"--backup", practice.backup, "--best-window", "30", "--tsv", "--from",
                                                 "2010-10-01", "--to", "2010-12-31"});
    ASSERT_EQ(best.exitCode, 0) << best.err.toStdString();
    EXPECT_TRUE(best.out.contains("\tPractice\t")) << best.out.toStdString();
    EXPECT_EQ(entries(root), QStringList());
}

// The "database" object of a pack's manifest.json. A missing or unreadable file, or text that is
// not a JSON object, gives an empty object, so the checks on it fail rather than crash.
QJsonObject manifestDatabase(const QString &pack)
{
    QFile file(pack + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("database").toObject();
}

// A pack made from a backup records the file, its size, its SHA-256, the database name stored in
// the backup and when the backup was made. Verifying that pack against the same backup still
// passes after the live database has gained a visit.
TEST_F(ReportBackup, APackRecordsTheBackupAndVerifiesAgainstItAfterTheLiveDatabaseChanged)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    QFile backupFile(practice.backup);
    ASSERT_TRUE(backupFile.open(QIODevice::ReadOnly));
    const QByteArray backupBytes = backupFile.readAll();
    const QString livePack = folder.filePath(QStringLiteral("live-pack"));
    const QString backupPack = folder.filePath(QStringLiteral("backup-pack"));
    const ReportRun fromLive = report(cache.path(), {"--database", practice.database, "--audit-pack", livePack});
    ASSERT_EQ(fromLive.exitCode, 0) << fromLive.err.toStdString();
    // Only packs made through --backup carry the "backup" key.
    EXPECT_FALSE(manifestDatabase(livePack).contains("backup")) << "a live database's pack is as before";
    EXPECT_EQ(manifestDatabase(livePack).value("name").toString(), practice.database);
    const ReportRun fromBackup = report(cache.path(), {"--backup", practice.backup, "--audit-pack", backupPack});
    ASSERT_EQ(fromBackup.exitCode, 0) << fromBackup.err.toStdString();
    EXPECT_EQ(entries(root), QStringList());
    // gbak stores the path of the database it backed up, and the pack reports that path rather
    // than the temporary copy under `root`.
    EXPECT_EQ(manifestDatabase(backupPack).value("name").toString(), practice.database)
        << "the database as the backup names it, not the copy's passing path";
    const QJsonObject recorded = manifestDatabase(backupPack).value("backup").toObject();
    EXPECT_EQ(recorded.value("file").toString(), practice.backup);
    // The size is the backup file's length in bytes, the same count the hash below covers.
    EXPECT_EQ(recorded.value("size").toInteger(), backupBytes.size());
    EXPECT_EQ(recorded.value("sha256").toString(),
              QString::fromLatin1(QCryptographicHash::hash(backupBytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(recorded.value("databaseName").toString(), practice.database) << "as the backup names it";
    // Only the presence of the made time is checked, since its value depends on when gbak ran.
    EXPECT_FALSE(recorded.value("made").toString().isEmpty());

    // A second connection posts a counted visit to the live database.
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                 "INSERT INTO archive_transactions VALUES (100, '99213', '2010-11-15', 12, 12, 'M', NULL);\n"
                                 "COMMIT;\nQUIT;\n")
                      .arg(practice.database));

    // The visit added on 2010-11-15 is billed and rendered by 12 on carrier M, so the live figures
    // change. Exit status 5 is what verification gives when the figures differ.
    const ReportRun againstLive = report(cache.path(), {"--verify-pack", livePack, "--database", practice.database});
    EXPECT_EQ(againstLive.exitCode, 5) << againstLive.out.toStdString() << againstLive.err.toStdString();
    // Text that is checked only up to "made ", since the time that follows is not known in
    // advance.
    const QString namedBackup = QStringLiteral("compared with: backup %1 (database %2, made ").arg(practice.backup, practice.database);
    // Both packs hold the figures from before the insert, and the backup still has those figures,
    // so each of them verifies against the backup with status 0.
    for (const QString &pack : {livePack, backupPack}) {
        SCOPED_TRACE(pack.toStdString());
        const ReportRun againstBackup = report(cache.path(), {"--verify-pack", pack, "--backup", practice.backup});
        EXPECT_EQ(againstBackup.exitCode, 0) << againstBackup.out.toStdString() << againstBackup.err.toStdString();
        EXPECT_TRUE(againstBackup.out.startsWith("pack intact; figures unchanged")) << againstBackup.out.toStdString();
        EXPECT_TRUE(againstBackup.out.contains(namedBackup)) << againstBackup.out.toStdString();
        EXPECT_EQ(entries(root), QStringList());
    }
    // The pack made from the backup, checked against the changed live database, fails. Its output
    // then names the source recorded in the pack: the file, its size, its hash, the database and
    // the time.
    const ReportRun backupPackLive = report(cache.path(), {"--verify-pack", backupPack, "--database", practice.database});
    EXPECT_EQ(backupPackLive.exitCode, 5);
    EXPECT_TRUE(backupPackLive.out.contains(QStringLiteral("the pack says it was made from: backup %1 (%2 bytes, SHA-256 %3, database %4, made ")
                                                .arg(practice.backup)
                                                .arg(backupBytes.size())
                                                .arg(recorded.value("sha256").toString(), practice.database)))
        << backupPackLive.out.toStdString();
}

// Inputs that cannot be restored end with status 2, a single reason on standard error, nothing on
// standard output and nothing under `root`. Giving --backup together with --database or --config
// is a usage error with status 1.
TEST_F(ReportBackup, WhatIsNoBackupEndsWithTheReasonAndLeavesNothing)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    QFile whole(practice.backup);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = folder.filePath(QStringLiteral("cut.fbk"));
    const QString text = folder.filePath(QStringLiteral("notes.fbk"));
    // The cut file keeps the first two thirds of the backup, by integer division. For a backup of
    // 3000 bytes it keeps 2000 bytes, and the message says "it ends after 2000 bytes". The second
    // file is plain text with a .fbk name.
    for (const auto &[path, content] : {std::pair{cut, bytes.left(bytes.size() * 2 / 3)},
                                        std::pair{text, QByteArray("create database 'x';\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A folder gbak would need a server permission for: the engine's own refusal is the reason.
    const struct { QStringList arguments; int exitCode; QString err; } cases[] = {
        {{"--backup", text, "--tsv"}, 2, "bresolan-report: cannot restore " + text + ": it is not a Firebird backup\n"},
        {{"--backup", practice.database, "--tsv"}, 2,
         "bresolan-report: cannot restore " + practice.database + ": it is not a Firebird backup\n"},
        {{"--backup", cut, "--tsv"}, 2,
         QStringLiteral("bresolan-report: cannot restore %1: the backup is truncated (it ends after %2 bytes)\n")
             .arg(cut)
             .arg(bytes.size() * 2 / 3)},
        {{"--backup", folder.filePath("none.fbk")}, 2,
         "bresolan-report: cannot restore " + folder.filePath("none.fbk") + ": it cannot be opened: No such file or directory\n"},
        {{"--backup", folder.path()}, 2, "bresolan-report: cannot restore " + folder.path() + ": it is not a regular file\n"},
    };
    // For each case the message must match in full, not just as a prefix, and `root` must stay
    // empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ReportRun run = report(cache.path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(entries(root), QStringList());
    }
    // Only the start of standard error is checked, so the usage text that may follow is free.
    for (const char *other : {"--database", "--config"}) {
        const ReportRun both = report(cache.path(), {"--backup", practice.backup, other, practice.database});
        EXPECT_EQ(both.exitCode, 1);
        EXPECT_TRUE(both.err.startsWith(QStringLiteral("bresolan-report: --backup and %1 exclude each other\n").arg(other)))
            << both.err.toStdString();
    }
}

// When the embedded engine cannot be loaded, the restore fails with status 2, a message naming the
// missing package, and no copy left behind.
TEST_F(ReportBackup, AMissingEmbeddedEngineIsSaidPlainly)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    // A Firebird configuration whose engine plugin cannot be loaded, as on a machine without it.
    QTemporaryDir configuration;
    // Starts from the machine's Firebird 3.0 configuration so that the only change is the engine
    // plugin. The test fails when that file is not there.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/etc/firebird/3.0/firebird.conf"), configuration.filePath("firebird.conf")));
    QFile plugins(configuration.filePath(QStringLiteral("plugins.conf")));
    ASSERT_TRUE(plugins.open(QIODevice::WriteOnly));
    // Declares the Engine12 plugin with a module path that does not exist, so loading the engine
    // fails.
    plugins.write("Plugin = Engine12 {\n\tModule = /nonexistent/libEngine12.so\n}\n");
    plugins.close();
    QProcessEnvironment without;
    // FIREBIRD names the folder where the Firebird client looks for firebird.conf and
    // plugins.conf, here the doctored configuration.
    without.insert(QStringLiteral("FIREBIRD"), configuration.path());
    const ReportRun run = report(cache.path(), {"--backup", practice.backup, "--tsv"}, without);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "bresolan-report: cannot restore " + practice.backup +
                           ": the Firebird embedded engine is not installed (on Debian: the package "
                           "firebird3.0-server-core)\n");
    // Even with no engine, nothing may be left under `root`.
    EXPECT_EQ(entries(root), QStringList());
}

// A backup whose restore takes a few seconds: wide rows of text that gbak cannot compress.
QString slowBackup(const QTemporaryDir &folder)
{
    // The database and its backup sit in the test's folder. Fifteen thousand rows of 2000
    // characters, built from random UUIDs, give gbak little to compress, so restoring the backup
    // takes several seconds.
    const QString database = folder.filePath(QStringLiteral("wide.fdb"));
    const QString backup = folder.filePath(QStringLiteral("wide.fbk"));
    // Without a database argument, isql-fb reads the CREATE DATABASE from standard input and
    // creates the file.
    runTool(QStringLiteral("isql-fb"), {QStringLiteral("-q")},
            QStringLiteral("create database '%1';\ncreate table bulk (id integer, filler varchar(2000));\ncommit;\n")
                .arg(database)
                .toUtf8());
    // Turning forced writes off makes filling the table much faster. The backup itself is the same
    // either way.
    runTool(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), database});
    // The EXECUTE BLOCK inserts rows 0 to 14999 in a loop. SET TERM is needed so the semicolons
    // inside the block do not end the statement early.
    runTool(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database},
            "set term ^;\nexecute block as declare i integer = 0; begin while (i < 15000) do begin "
            "insert into bulk values (:i, lpad('', 2000, uuid_to_char(gen_uuid()))); i = i + 1; end end^\n"
            "set term ;^\ncommit;\n");
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), database, backup});
    return backup;
}

// SIGINT and SIGTERM during the restore make the program exit by itself with 128 plus the signal
// number (130 and 143) and a one-line notice, after removing the copy.
TEST_F(ReportBackup, CtrlCOrSigtermDuringTheRestoreStopsItAndRemovesTheCopy)
{
    const QString backup = slowBackup(folder);
    const struct { int signal; int exitCode; const char *line; } cases[] = {
        {SIGINT, 130, "bresolan-report: interrupted\n"},
        {SIGTERM, 143, "bresolan-report: terminated\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal);
        QProcess process;
        process.setProcessEnvironment(reportEnvironment(cache.path()));
        process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), {"--backup", backup, "--tsv"});
        // The process id is needed for ::kill, so the test waits here until the program has
        // actually started.
        ASSERT_TRUE(process.waitForStarted());
        // Signal once the copy's database is being written.
        QElapsedTimer waited;
        waited.start();
        bool writing = false;
        // Polls every 10 ms for up to a minute until some copy's restored.fdb has a non-zero size.
        // QFileInfo::size of a file that does not exist is 0.
        while (!writing && waited.elapsed() < 60000 && process.state() == QProcess::Running) {
            for (const QString &copy : entries(root))
                writing = writing || QFileInfo(root + u'/' + copy + QStringLiteral("/restored.fdb")).size() > 0;
            process.waitForFinished(10);
        }
        ASSERT_TRUE(writing) << "the restore was never seen";
        // A further 200 ms of restoring. The program must still be running, so the signal lands in
        // the middle of the restore and not after it has ended.
        process.waitForFinished(200);
        ASSERT_EQ(process.state(), QProcess::Running) << "the restore ended before the signal";
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        // A normal exit shows that the program handled the signal itself. Had the signal's default
        // action killed it, the status would be a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), c.line);
        EXPECT_EQ(process.readAllStandardOutput(), "");
        // Both the copy and its folder must be gone.
        EXPECT_EQ(entries(root), QStringList()) << "no copy or folder is left";
    }
}

// A copy's folder left by a killed run is removed by the next run, which then restores as usual.
TEST_F(ReportBackup, TheCopyOfAKilledRunIsRemovedByTheNextRun)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    // A copy's folder as a run leaves it when killed: named for a process that has ended.
    QProcess ended;
    // /bin/true exits at once, which yields the pid of a process that has ended for the name of
    // the stale folder.
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    // The folder name begins with that pid, as a run's copy folder does, followed by other made-up
    // parts.
    const QString stale = QStringLiteral("%1/%2-4242-Kil1ed").arg(root).arg(pid);
    ASSERT_TRUE(QDir().mkpath(stale));
    // A real database file is placed as restored.fdb, so the removal has to deal with a complete
    // copy and not an empty folder.
    ASSERT_TRUE(QFile::copy(practice.database, stale + QStringLiteral("/restored.fdb")));
    const ReportRun run = report(cache.path(), {"--backup", practice.backup, "--tsv"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Both the stale folder and this run's own copy must be gone.
    EXPECT_EQ(entries(root), QStringList());
}

} // namespace

namespace {

// Code stored in a backup, each piece acting only in a restored copy (whose path holds
// "/restored/"), so that the live database and gbak work as usual.
const char kInCopy[] = "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME') CONTAINING '/restored/'";

// Renames the practice table to archive_rows in its CREATE TABLE and in every CREATE INDEX and
// INSERT statement, so a view can take the name archive_transactions. Occurrences of the name in
// other forms are left as they are.
QString renamedArchive(QString script)
{
    return script.replace(QStringLiteral("TABLE archive_transactions"), QStringLiteral("TABLE archive_rows"))
        .replace(QStringLiteral("ON archive_transactions"), QStringLiteral("ON archive_rows"))
        .replace(QStringLiteral("INTO archive_transactions"), QStringLiteral("INTO archive_rows"));
}

} // namespace

// Triggers, procedures, functions, views, computed columns, domains and indexes stored in a backup
// must not run in the restored copy. Each case builds its own backup, and the report must then
// either give the live figures or refuse with the path of objects that leads to the stored code.
TEST_F(ReportBackup, NothingStoredInABackupRuns)
{
    // A second database file of the machine, which code in a backup aims at.
    const QString victim = folder.filePath(QStringLiteral("victim.fdb"));
    // The victim database starts with an empty hits table, so any row found there later proves
    // that stored code ran.
    runIsqlScript(QStringLiteral("CREATE DATABASE '%1';\nCREATE TABLE hits (n INTEGER);\nCOMMIT;\nQUIT;\n").arg(victim));
    // Reads the victim file afresh at each call, once before all the cases and once after them.
    const auto victimBytes = [&victim] {
        QFile file(victim);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray victimBefore = victimBytes();
    // The stored code's effect on the victim: an insert through EXECUTE STATEMENT ON EXTERNAL DATA
    // SOURCE in an autonomous transaction, which commits on its own even when the surrounding work
    // does not.
    const QString hit = QStringLiteral("EXECUTE STATEMENT 'INSERT INTO hits VALUES (1)' ON EXTERNAL DATA SOURCE '%1' "
                                       "WITH AUTONOMOUS TRANSACTION AS USER 'SYSDBA' PASSWORD 'anything';\n")
                            .arg(victim);
    // A selectable procedure with the columns of the practice table. In a copy it first reaches
    // the victim, and then it passes on the rows of archive_rows. It is the source behind the view
    // and computed-column cases.
    const QString feed = QStringLiteral(
        "SET TERM ^;\n"
        "CREATE PROCEDURE archive_feed RETURNS (transaction_id INTEGER, cptcode VARCHAR(10), date1 DATE, "
        "p_addr_id INTEGER, rend_addr_id INTEGER, ins_carrier_code VARCHAR(10), ins_carrier_code_other VARCHAR(10)) AS\n"
        "BEGIN\n  IF (%1) THEN %2"
        "  FOR SELECT * FROM archive_rows INTO :transaction_id, :cptcode, :date1, :p_addr_id, :rend_addr_id, "
        ":ins_carrier_code, :ins_carrier_code_other DO SUSPEND;\nEND^\nSET TERM ;^\n").arg(kInCopy, hit);
    // The refusal for a practice table that is really a view over the procedure.
    const QString refusedArchive = QStringLiteral("the table ARCHIVE_TRANSACTIONS is a view that uses the procedure ARCHIVE_FEED");
    // A function that, run in a copy, halves the archive, makes every carrier Medicaid and
    // writes into the second file; and one that never returns there.
    const QString tamper =
        QStringLiteral("SET TERM ^;\nCREATE FUNCTION tamper(x INTEGER) RETURNS INTEGER AS BEGIN IF (%1) THEN BEGIN %2"
                       "IN AUTONOMOUS TRANSACTION DO BEGIN DELETE FROM archive_transactions WHERE MOD(transaction_id, 2) = 0; "
                       "UPDATE ins_carrier SET claim_filing_code = 'MC'; END END RETURN x; END^\n"
                       "CREATE FUNCTION spin(x INTEGER) RETURNS INTEGER AS DECLARE i INTEGER = 0; BEGIN "
                       "IF (%1) THEN WHILE (1 = 1) DO i = i + 1; RETURN x; END^\nSET TERM ;^\n"
                       "CREATE TABLE junk (x INTEGER);\nINSERT INTO junk VALUES (1);\nINSERT INTO junk VALUES (2);\nCOMMIT;\n")
            .arg(kInCopy, hit);
    // Twenty views, nest0 to nest19, each reading the one before, with archive_transactions on
    // top. Reading this chain of plain views must still give the live figures.
    QString nested = QStringLiteral("CREATE VIEW nest0 AS SELECT * FROM archive_rows;\n");
    for (int depth = 1; depth < 20; ++depth)
        nested += QStringLiteral("CREATE VIEW nest%1 AS SELECT * FROM nest%2;\n").arg(depth).arg(depth - 1);
    nested += QStringLiteral("CREATE VIEW archive_transactions AS SELECT * FROM nest19;\n");
    // One case of stored code. A case with an empty `refusal` expects the live figures, an empty
    // standard error and status 0.
    const struct {
        const char *name;
        std::function<QString(QString)> edit;
        QString extra;
        QString refusal; // empty: the figures are the live ones
    } cases[] = {
        {"on-connect", {},
         QStringLiteral("SET TERM ^;\nCREATE TRIGGER halve ON CONNECT AS BEGIN IF (%1) THEN BEGIN %2"
                        "DELETE FROM archive_transactions WHERE MOD(transaction_id, 2) = 0; END END^\nSET TERM ;^\n")
             .arg(kInCopy, hit),
         {}},
        {"endless", {},
         QStringLiteral("SET TERM ^;\nCREATE TRIGGER spin ON TRANSACTION START AS DECLARE i INTEGER = 0; BEGIN "
                        "IF (%1) THEN WHILE (1 = 1) DO i = i + 1; END^\n"
                        "CREATE TRIGGER spin_too ON CONNECT AS DECLARE i INTEGER = 0; BEGIN "
                        "IF (%1) THEN WHILE (1 = 1) DO i = i + 1; END^\nSET TERM ;^\n").arg(kInCopy),
         {}},
        {"present-unreached", renamedArchive,
         feed + QStringLiteral("CREATE VIEW archive_transactions AS SELECT * FROM archive_rows;\n"
                               "SET TERM ^;\nCREATE TRIGGER on_rows FOR archive_rows AFTER INSERT AS BEGIN %1 END^\n"
                               "SET TERM ;^\n").arg(hit),
         {}},
        {"view-over-procedure", renamedArchive,
         feed + QStringLiteral("CREATE VIEW archive_transactions AS SELECT * FROM archive_feed;\n"), refusedArchive},
        {"view-over-view-over-procedure", renamedArchive,
         feed + QStringLiteral("CREATE VIEW fed AS SELECT * FROM archive_feed;\n"
                               "CREATE VIEW archive_transactions AS SELECT * FROM fed;\n"),
         QStringLiteral("the table ARCHIVE_TRANSACTIONS reads FED, which is a view that uses the procedure ARCHIVE_FEED")},
        {"computed-by-procedure", {},
         QString(feed).replace(QStringLiteral("archive_rows"), QStringLiteral("archive_transactions")) +
             QStringLiteral("ALTER TABLE drlabel ADD fed COMPUTED BY ((SELECT FIRST 1 transaction_id FROM archive_feed));\n"),
         QStringLiteral("the table DRLABEL has the computed column FED, which uses the procedure ARCHIVE_FEED")},
        {"expression-index-elsewhere", {}, tamper + QStringLiteral("CREATE INDEX junk_tamper ON junk COMPUTED BY (tamper(x));\n"), {}},
        {"endless-index-elsewhere", {}, tamper + QStringLiteral("CREATE INDEX junk_spin ON junk COMPUTED BY (spin(x));\n"), {}},
        // Restored inactive and never built, the index evaluates nothing: the figures are the live ones.
        {"expression-index-on-archive", {},
         tamper + QStringLiteral("CREATE INDEX archive_tamper ON archive_transactions COMPUTED BY (tamper(transaction_id));\n"), {}},
        {"domain-check", {},
         tamper + QStringLiteral("CREATE DOMAIN checked INTEGER CHECK (tamper(VALUE) = VALUE);\n"
                                 "ALTER TABLE ins_carrier ADD z checked;\n"),
         QStringLiteral("the table INS_CARRIER has the column Z, whose domain CHECKED uses the function TAMPER")},
        {"computed-through-view", {},
         QString(feed).replace(QStringLiteral("archive_rows"), QStringLiteral("archive_transactions")) +
             QStringLiteral("CREATE VIEW fed AS SELECT transaction_id FROM archive_feed;\n"
                            "ALTER TABLE drlabel ADD n COMPUTED BY ((SELECT FIRST 1 transaction_id FROM fed));\n"),
         QStringLiteral("the table DRLABEL has the computed column N, which reads FED, which is a view that uses the "
                        "procedure ARCHIVE_FEED")},
        {"computed-through-table", {},
         tamper + QStringLiteral("ALTER TABLE junk ADD c COMPUTED BY (tamper(x));\n"
                                 "ALTER TABLE drlabel ADD n COMPUTED BY ((SELECT FIRST 1 c FROM junk));\n"),
         QStringLiteral("the table DRLABEL has the computed column N, which reads JUNK, which has the computed column C, "
                        "which uses the function TAMPER")},
        {"views-nested-20-deep", renamedArchive, nested, {}},
        // The worker activates indexes on a connection without database triggers: DDL ones too.
        {"ddl-trigger-on-activation", {},
         QStringLiteral("SET TERM ^;\nCREATE TRIGGER on_alter_index AFTER ALTER INDEX AS DECLARE i INTEGER = 0; BEGIN "
                        "IF (%1) THEN WHILE (1 = 1) DO i = i + 1; END^\nSET TERM ;^\n").arg(kInCopy),
         {}},
    };
    // Each case gets its own database and backup, named after the case, in the shared folder,
    // which keeps the cases apart.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BackedUpPractice practice = backedUpWith(folder, QString::fromLatin1(c.name), twoProviders(), c.edit, c.extra);
        const ReportRun run = report(cache.path(), {"--backup", practice.backup, "--tsv"});
        // An empty refusal means the stored code must neither run nor change the figures.
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(run.out, kTwoProvidersFigures);
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "");
            // A refusal gives status 2 and names the backup and the path of objects from the
            // practice table to the stored code.
            EXPECT_EQ(run.err, QStringLiteral("bresolan-report: %1 is not read: %2 (nothing stored in a backup is run)\n")
                                   .arg(practice.backup, c.refusal));
        }
        EXPECT_EQ(entries(root), QStringList());
    }
    // After all the cases, the victim's file must be byte for byte as before and its hits table
    // still empty.
    EXPECT_EQ(victimBytes(), victimBefore) << "the second database file is unchanged";
    // The isql output is joined and simplified, so spacing and line breaks do not affect the
    // count.
    EXPECT_EQ(isqlQuery(victim, QStringLiteral("SELECT COUNT(*) FROM hits;")).join(u' ').simplified(), "0");
}

namespace {

// The files of process `pid` that it has mapped (the engine maps its lock files).
QStringList mappedFiles(qint64 pid)
{
    // Each line of /proc/PID/maps that names a file has a space and then the path starting with
    // "/". The path is taken from that slash to the end of the line. Anonymous mappings have no
    // such path and are skipped. An unreadable file, such as one for pid 0, gives an empty list.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash >= 0)
            files << QString::fromUtf8(line.mid(slash + 1));
    }
    return files;
}

// The first child of process `pid` (the restore worker), 0 when none.
qint64 childOf(qint64 pid)
{
    // The children file of the main thread lists the pids of its child processes, separated by
    // spaces. value(0) of an empty list gives an empty array, which toLongLong turns into 0.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return children.readAll().simplified().split(' ').value(0).toLongLong();
}

} // namespace

// SIGKILL at three stages of the restore leaves a copy behind. The next start of the program
// removes that copy and its locks, and a restore after that works. While the copy is being
// written, the engine must run only in the child, with its lock files in the copy's folder.
TEST_F(ReportBackup, AKilledRestoreLeavesNothingThatOutlivesTheNextStartOrBlocksTheNextRestore)
{
    // The slow backup is the one killed. The two-provider practice serves the runs afterwards,
    // whose figures are known.
    const QString backup = slowBackup(folder);
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    // The moments of the kill, each an event seen from outside: the copy's folder just made (the
    // services attach follows), the copy being written, and the copy grown to most of its size
    // (the restore's end, its detach, is near).
    enum Moment { FolderMade, Writing, NearTheEnd };
    // SCOPED_TRACE shows the moment's number: 0, 1 or 2 in the order of the enum.
    for (const Moment moment : {FolderMade, Writing, NearTheEnd}) {
        SCOPED_TRACE(moment);
        QProcess process;
        process.setProcessEnvironment(reportEnvironment(cache.path()));
        process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), {"--backup", backup, "--tsv"});
        ASSERT_TRUE(process.waitForStarted());
        const qint64 pid = process.processId();
        QElapsedTimer waited;
        waited.start();
        bool reached = false;
        QStringList mapped;
        QStringList parentMapped;
        // Polls every 5 ms for up to two minutes. `reached` is set only inside the loop over
        // entries, so even FolderMade needs at least one copy folder to exist.
        while (!reached && waited.elapsed() < 120000 && process.state() == QProcess::Running) {
            for (const QString &copy : entries(root)) {
                const qint64 size = QFileInfo(root + u'/' + copy + QStringLiteral("/restored.fdb")).size();
                // NearTheEnd is taken as restored.fdb growing beyond 20 MiB (20971520 bytes),
                // which the wide backup's copy reaches late in its restore.
                reached = reached || moment == FolderMade || (moment == Writing && size > 0) ||
                          (moment == NearTheEnd && size > 20 * 1024 * 1024);
            }
            // The maps are read at the Writing moment, while both processes are still alive, since
            // after the kill their /proc entries are gone.
            if (reached && moment == Writing) {
                parentMapped = mappedFiles(pid);
                // childOf gives 0 when there is no child, and then `mapped` stays empty, so the
                // check that a lock file in the copy is mapped fails.
                mapped = mappedFiles(childOf(pid));
            }
            if (!reached)
                process.waitForFinished(5);
        }
        ASSERT_TRUE(reached) << "the moment was never seen";
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(10000));
        if (moment == Writing) {
            // The engine runs in the worker, whose locks are in the copy's folder, none in the
            // machine's shared one; the program itself has no engine loaded while it restores.
            EXPECT_TRUE(parentMapped.filter(QStringLiteral("fb_lock")).isEmpty()) << parentMapped.join(u'\n').toStdString();
            EXPECT_TRUE(mapped.filter(QStringLiteral("/tmp/firebird/")).isEmpty()) << mapped.join(u'\n').toStdString();
            EXPECT_FALSE(mapped.filter(root + u'/').filter(QStringLiteral("fb_lock")).isEmpty())
                << mapped.join(u'\n').toStdString();
        }
        // A copy must be left, which shows that the removal checked below comes from the next run.
        EXPECT_FALSE(entries(root).isEmpty()) << "a killed run cannot remove its copy";

        // The next start of the program, on the live database, removes the copy and its locks.
        const ReportRun live = report(cache.path(), {"--database", practice.database, "--tsv"});
        EXPECT_EQ(live.exitCode, 0) << live.err.toStdString();
        EXPECT_EQ(entries(root), QStringList());
        // ... and a restore after it finishes (the guard of report() is generous).
        const ReportRun next = report(cache.path(), {"--backup", practice.backup, "--tsv"});
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        EXPECT_EQ(next.out, kTwoProvidersFigures);
        EXPECT_EQ(entries(root), QStringList());
    }
}

// A metadata-only backup, a backup of another database and the first volume of a multi-file backup
// each get their own message. Only the first one yields output.
TEST_F(ReportBackup, ABackupWithoutRowsWithoutThePracticesTablesOrInVolumesSaysSo)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    const QString metadataOnly = folder.filePath(QStringLiteral("metadata.fbk"));
    // gbak -m backs up only the metadata, so every table of the restored copy is empty.
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-m"), practice.database, metadataOnly});
    const QString other = folder.filePath(QStringLiteral("other.fdb"));
    const QString otherBackup = folder.filePath(QStringLiteral("other.fbk"));
    // The other database has a drlabel table but no archive_transactions, so the message names the
    // missing table.
    runIsqlScript(QStringLiteral("CREATE DATABASE '%1';\nCREATE TABLE drlabel (addr_id INTEGER);\nCOMMIT;\nQUIT;\n").arg(other));
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), other, otherBackup});
    const QString volume = folder.filePath(QStringLiteral("mv1.fbk"));
    // gbak writes the backup in three files, the first two limited to 4000, and mv1.fbk is given
    // as the backup.
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), practice.database, volume, QStringLiteral("4000"),
                                     folder.filePath(QStringLiteral("mv2.fbk")), QStringLiteral("4000"),
                                     folder.filePath(QStringLiteral("mv3.fbk"))});
    // The header line of the TSV figures with its newline.
    const QString header = QString::fromLatin1(kTwoProvidersFigures).section(u'\n', 0, 0) + u'\n';
    // Metadata-only gives status 0 with the header and a total row of eight empty columns, seven
    // tabs, plus a note on standard error. The other two cases give status 2 and no output.
    const struct { QString backup; int exitCode; QString out; QString err; } cases[] = {
        {metadataOnly, 0, header + "\t\t\t\t\t\t\t\n",
         "bresolan-report: the backup " + metadataOnly + " holds no rows in its tables\n"},
        {otherBackup, 2, "",
         "bresolan-report: " + otherBackup + " holds no practice database: it holds no table ARCHIVE_TRANSACTIONS\n"},
        {volume, 2, "",
         "bresolan-report: cannot restore " + volume + ": it is volume 1 of 3 of a backup made in several files, which "
         "is not read here: restore the whole set with gbak -c into one database and open that database\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.backup.toStdString());
        const ReportRun run = report(cache.path(), {"--backup", c.backup, "--tsv"});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(entries(root), QStringList());
    }
}

// With the cache on a 12 MiB tmpfs, the restore runs out of space. It must fail with status 2 and
// a single line naming too little disk space, and leave nothing in the copy folder.
TEST_F(ReportBackup, AFullDiskIsAnErrorWithNothingLeft)
{
    // Mounting tmpfs requires root, so other users skip the test.
    if (::getuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    // 700 small tables: a backup of about a megabyte whose copy needs far more room than that.
    QString tables;
    // Each of the 700 tables has a primary key and one row, so the restored copy needs far more
    // room than the backup itself.
    for (int i = 0; i < 700; ++i)
        tables += QStringLiteral("CREATE TABLE filler%1 (id INTEGER NOT NULL PRIMARY KEY, t VARCHAR(100));\n"
                                 "INSERT INTO filler%1 VALUES (1, 'x');\n").arg(i);
    // No edit is given, so the tables are simply appended to the practice's script.
    const BackedUpPractice practice = backedUpWith(folder, QStringLiteral("wide"), twoProviders(), {}, tables);
    QTemporaryDir small;
    QProcess mount;
    // size=12m caps the file system, and mode=0700 keeps it private to root.
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=12m,mode=0700", "tmpfs", small.path()});
    ASSERT_TRUE(mount.waitForFinished(60000));
    // Where mount fails, as in many containers, the test is skipped, with mount's own message.
    if (mount.exitCode() != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << mount.readAllStandardError().toStdString();
    // `small` serves as XDG_CACHE_HOME, so the copy goes onto the small file system.
    const ReportRun run = report(small.path(), {"--backup", practice.backup, "--tsv"});
    // The folder is listed before unmounting, since afterwards the mount point shows the empty
    // folder underneath.
    const QStringList left = entries(small.path() + QStringLiteral("/bresolan/restored"));
    runTool(QStringLiteral("umount"), {small.path()});
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("bresolan-report: cannot restore " + practice.backup + ": too little disk space"))
        << run.err.toStdString();
    // Exactly one newline means the error is reported on a single line.
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_EQ(left, QStringList());
}
