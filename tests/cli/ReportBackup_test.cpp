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

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct ReportRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

QProcessEnvironment reportEnvironment(const QString &cache)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return environment;
}

ReportRun report(const QString &cache, const QStringList &arguments, const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment environment = reportEnvironment(cache);
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

void runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(program, arguments);
    if (!input.isEmpty())
        tool.write(input);
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(180000));
    ASSERT_EQ(tool.exitCode(), 0) << program.toStdString() << ": " << tool.readAllStandardError().toStdString()
                                  << tool.readAllStandardOutput().toStdString();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

PracticeData twoProviders()
{
    PracticeData data;
    data.providers = {{12, QStringLiteral("Provider A, MD"), 1}, {13, QStringLiteral("Provider B, DO"), 1}};
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    for (int i = 0; i < 4; ++i)
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), 13, 12,
                                     i == 0 ? std::optional<QString>(QStringLiteral("M")) : std::nullopt, {}});
    data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 12, 1), QTime(0, 0)), 12, 13,
                                 QStringLiteral("M"), {}});
    return data;
}

// A practice database made embedded in `folder` and its backup made with gbak.
struct BackedUpPractice
{
    QString database;
    QString backup;
};

BackedUpPractice backedUpPractice(const QTemporaryDir &folder, const PracticeData &data)
{
    BackedUpPractice practice{folder.filePath(QStringLiteral("medical.gdb")), folder.filePath(QStringLiteral("medical.fbk"))};
    runIsqlScript(practiceScript(practice.database, data, {}));
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), practice.database, practice.backup});
    return practice;
}

class ReportBackup : public testing::Test
{
protected:
    void SetUp() override { root = cache.filePath(QStringLiteral("bresolan/restored")); }
    QTemporaryDir folder;
    QTemporaryDir cache;
    QString root;
};

TEST_F(ReportBackup, TheBackupsFiguresEqualTheLiveDatabasesAndNothingStays)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    const QByteArray backupBytes = [&] {
        QFile file(practice.backup);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString expected =
        "Prov ID\tProvider Name\tTotal Render\tMCD Render\t% MCD Render\tTotal Billed\tMCD Billed\t% MCD Billed\n"
        "12\tProvider A, MD\t4\t1\t25.0%\t1\t1\t100.0%\n"
        "13\tProvider B, DO\t1\t1\t100.0%\t4\t1\t25.0%\n"
        "\t\t5\t2\t40.0%\t5\t2\t40.0%\n";
    const ReportRun live = report(cache.path(), {"--database", practice.database, "--tsv"});
    ASSERT_EQ(live.exitCode, 0) << live.err.toStdString();
    EXPECT_EQ(live.out, expected);
    const ReportRun restored = report(cache.path(), {"--backup", practice.backup, "--tsv"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out, expected);
    EXPECT_EQ(restored.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(entries(root), QStringList()) << "the copy is removed";
    QFile after(practice.backup);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), backupBytes);

    // The other outputs take the copy alike.
    const ReportRun visits = report(cache.path(), {"--backup", practice.backup, "--visits", "-", "--provider", "13"});
    ASSERT_EQ(visits.exitCode, 0) << visits.err.toStdString();
    // The header, the four visits 13 billed and the one it rendered.
    EXPECT_EQ(visits.out.count(u'\n'), 1 + 5) << visits.out.toStdString();
    EXPECT_EQ(visits.out, report(cache.path(), {"--database", practice.database, "--visits", "-", "--provider", "13"}).out);
    const ReportRun best = report(cache.path(), {"--backup", practice.backup, "--best-window", "30", "--tsv", "--from",
                                                 "2010-10-01", "--to", "2010-12-31"});
    ASSERT_EQ(best.exitCode, 0) << best.err.toStdString();
    EXPECT_TRUE(best.out.contains("\tPractice\t")) << best.out.toStdString();
    EXPECT_EQ(entries(root), QStringList());
}

QJsonObject manifestDatabase(const QString &pack)
{
    QFile file(pack + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("database").toObject();
}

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
    EXPECT_FALSE(manifestDatabase(livePack).contains("backup")) << "a live database's pack is as before";
    const ReportRun fromBackup = report(cache.path(), {"--backup", practice.backup, "--audit-pack", backupPack});
    ASSERT_EQ(fromBackup.exitCode, 0) << fromBackup.err.toStdString();
    EXPECT_EQ(entries(root), QStringList());
    const QJsonObject recorded = manifestDatabase(backupPack).value("backup").toObject();
    EXPECT_EQ(recorded.value("file").toString(), practice.backup);
    EXPECT_EQ(recorded.value("size").toInteger(), backupBytes.size());
    EXPECT_EQ(recorded.value("sha256").toString(),
              QString::fromLatin1(QCryptographicHash::hash(backupBytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(recorded.value("databaseName").toString(), practice.database) << "as the backup names it";
    EXPECT_FALSE(recorded.value("made").toString().isEmpty());

    // A second connection posts a counted visit to the live database.
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                 "INSERT INTO archive_transactions VALUES (100, '99213', '2010-11-15', 12, 12, 'M', NULL);\n"
                                 "COMMIT;\nQUIT;\n")
                      .arg(practice.database));

    const ReportRun againstLive = report(cache.path(), {"--verify-pack", livePack, "--database", practice.database});
    EXPECT_EQ(againstLive.exitCode, 5) << againstLive.out.toStdString() << againstLive.err.toStdString();
    const QString namedBackup = QStringLiteral("compared with: backup %1 (database %2, made ").arg(practice.backup, practice.database);
    for (const QString &pack : {livePack, backupPack}) {
        SCOPED_TRACE(pack.toStdString());
        const ReportRun againstBackup = report(cache.path(), {"--verify-pack", pack, "--backup", practice.backup});
        EXPECT_EQ(againstBackup.exitCode, 0) << againstBackup.out.toStdString() << againstBackup.err.toStdString();
        EXPECT_TRUE(againstBackup.out.startsWith("pack intact; figures unchanged")) << againstBackup.out.toStdString();
        EXPECT_TRUE(againstBackup.out.contains(namedBackup)) << againstBackup.out.toStdString();
        EXPECT_EQ(entries(root), QStringList());
    }
    const ReportRun backupPackLive = report(cache.path(), {"--verify-pack", backupPack, "--database", practice.database});
    EXPECT_EQ(backupPackLive.exitCode, 5);
    EXPECT_TRUE(backupPackLive.out.contains(QStringLiteral("the pack says it was made from: backup %1 (%2 bytes, SHA-256 %3, database %4, made ")
                                                .arg(practice.backup)
                                                .arg(backupBytes.size())
                                                .arg(recorded.value("sha256").toString(), practice.database)))
        << backupPackLive.out.toStdString();
}

TEST_F(ReportBackup, WhatIsNoBackupEndsWithTheReasonAndLeavesNothing)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    QFile whole(practice.backup);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = folder.filePath(QStringLiteral("cut.fbk"));
    const QString text = folder.filePath(QStringLiteral("notes.fbk"));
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ReportRun run = report(cache.path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(entries(root), QStringList());
    }
    for (const char *other : {"--database", "--config"}) {
        const ReportRun both = report(cache.path(), {"--backup", practice.backup, other, practice.database});
        EXPECT_EQ(both.exitCode, 1);
        EXPECT_TRUE(both.err.startsWith(QStringLiteral("bresolan-report: --backup and %1 exclude each other\n").arg(other)))
            << both.err.toStdString();
    }
}

TEST_F(ReportBackup, AMissingEmbeddedEngineIsSaidPlainly)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    // A Firebird configuration whose engine plugin cannot be loaded, as on a machine without it.
    QTemporaryDir configuration;
    ASSERT_TRUE(QFile::copy(QStringLiteral("/etc/firebird/3.0/firebird.conf"), configuration.filePath("firebird.conf")));
    QFile plugins(configuration.filePath(QStringLiteral("plugins.conf")));
    ASSERT_TRUE(plugins.open(QIODevice::WriteOnly));
    plugins.write("Plugin = Engine12 {\n\tModule = /nonexistent/libEngine12.so\n}\n");
    plugins.close();
    QProcessEnvironment without;
    without.insert(QStringLiteral("FIREBIRD"), configuration.path());
    const ReportRun run = report(cache.path(), {"--backup", practice.backup, "--tsv"}, without);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "bresolan-report: cannot restore " + practice.backup +
                           ": the Firebird embedded engine is not installed (on Debian: the package "
                           "firebird3.0-server-core)\n");
    EXPECT_EQ(entries(root), QStringList());
}

// A backup whose restore takes a few seconds: wide rows of text that gbak cannot compress.
QString slowBackup(const QTemporaryDir &folder)
{
    const QString database = folder.filePath(QStringLiteral("wide.fdb"));
    const QString backup = folder.filePath(QStringLiteral("wide.fbk"));
    runTool(QStringLiteral("isql-fb"), {QStringLiteral("-q")},
            QStringLiteral("create database '%1';\ncreate table bulk (id integer, filler varchar(2000));\ncommit;\n")
                .arg(database)
                .toUtf8());
    runTool(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), database});
    runTool(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database},
            "set term ^;\nexecute block as declare i integer = 0; begin while (i < 15000) do begin "
            "insert into bulk values (:i, lpad('', 2000, uuid_to_char(gen_uuid()))); i = i + 1; end end^\n"
            "set term ;^\ncommit;\n");
    runTool(QStringLiteral("gbak"), {QStringLiteral("-b"), database, backup});
    return backup;
}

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
        ASSERT_TRUE(process.waitForStarted());
        // Signal once the copy's database is being written.
        QElapsedTimer waited;
        waited.start();
        bool writing = false;
        while (!writing && waited.elapsed() < 60000 && process.state() == QProcess::Running) {
            for (const QString &copy : entries(root))
                writing = writing || QFileInfo(root + u'/' + copy + QStringLiteral("/restored.fdb")).size() > 0;
            process.waitForFinished(10);
        }
        ASSERT_TRUE(writing) << "the restore was never seen";
        process.waitForFinished(200);
        ASSERT_EQ(process.state(), QProcess::Running) << "the restore ended before the signal";
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), c.line);
        EXPECT_EQ(process.readAllStandardOutput(), "");
        EXPECT_EQ(entries(root), QStringList()) << "no copy or folder is left";
    }
}

TEST_F(ReportBackup, TheCopyOfAKilledRunIsRemovedByTheNextRun)
{
    const BackedUpPractice practice = backedUpPractice(folder, twoProviders());
    // A copy's folder as a run leaves it when killed: named for a process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QString stale = QStringLiteral("%1/%2-4242-Kil1ed").arg(root).arg(pid);
    ASSERT_TRUE(QDir().mkpath(stale));
    ASSERT_TRUE(QFile::copy(practice.database, stale + QStringLiteral("/restored.fdb")));
    const ReportRun run = report(cache.path(), {"--backup", practice.backup, "--tsv"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(entries(root), QStringList());
}

} // namespace
