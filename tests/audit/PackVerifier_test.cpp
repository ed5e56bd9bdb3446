// Verification as a hostile sender of a pack and as an auditor meet it: a table of packs that
// lie or attack (each refused with its reason, nothing read past what the manifest allows), a
// pack forged throughout that agrees with itself and is then found different from the
// database, archive text with CR LF, quotes and commas, archive columns added and removed, and
// dates with a time of day.
#include "AuditPackVerifier.h"
#include "AuditPackWriter.h"
#include "CsvRecords.h"
#include "DateText.h"
#include "DatabaseConnection.h"
#include "PackRebuild.h"
#include "PackReading.h"
#include "PracticeFixture.h"
#include "SuiteApplication.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

PracticeData practice()
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("First, MD"), 1}, {2, QStringLiteral("Second"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}, {QStringLiteral("BCBS"), QStringLiteral("BL")}};
    data.transactions = {
        {QStringLiteral("99213"), at(2010, 10, 4), 1, 1, QStringLiteral("MCD"), {}},
        {QStringLiteral("99213"), at(2010, 10, 5), 1, 1, QStringLiteral("BCBS"), {}},
        {QStringLiteral("99214"), at(2010, 11, 5), 1, 2, QStringLiteral("BCBS"), {}},
        {QStringLiteral("99395"), at(2010, 12, 1), 2, 2, {}, {}},
    };
    return data;
}

PackParameters quarter()
{
    PackParameters p;
    p.from = at(2010, 10, 1);
    p.to = at(2010, 12, 31);
    p.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return p;
}

class PackVerifier : public SuiteApplication<QGuiApplication>
{
};

void isql(const PracticeFixture &fixture, const QString &statements)
{
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n%2\nCOMMIT;\nQUIT;\n")
                      .arg(fixture.tcpName(), statements));
}

PackVerification verify(DatabaseConnection &connection, const QString &folder)
{
    const PackCheck check = checkPackFiles(folder);
    if (!check.manifest)
        return check.failure;
    return compareWithDatabase(connection, check);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

AuditManifest manifestOf(const QString &pack)
{
    return manifestFromJson(readFile(pack + QStringLiteral("/manifest.json")));
}

// Puts a file's new bytes in place and its size and SHA-256 into the manifest, as a forger would.
void forgeFile(const QString &pack, const QString &name, const QByteArray &bytes)
{
    writeFile(pack + u'/' + name, bytes);
    AuditManifest manifest = manifestOf(pack);
    for (PackFile &file : manifest.files)
        if (file.name == name) {
            file.size = bytes.size();
            file.sha256 = sha256Hex(bytes);
        }
    writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());
}

void copyPack(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + u'/' + name, to + u'/' + name);
}

struct HostileCase
{
    const char *name;
    std::function<void(const QString &pack, const QString &outside)> change;
    PackVerification::Outcome outcome;
    const char *reason; // a part of the report
};

TEST_F(PackVerifier, HostilePacksAreRefusedWithTheirReason)
{
    PracticeFixture fixture(QStringLiteral("pack-hostile"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString original = parent.filePath(QStringLiteral("original"));
    writeAuditPack(connection, quarter(), original, QStringLiteral("test"));
    ASSERT_EQ(verify(connection, original).outcome, PackVerification::Intact);

    const auto editManifest = [](const QString &pack, const QByteArray &from, const QByteArray &to) {
        const QByteArray json = readFile(pack + QStringLiteral("/manifest.json"));
        ASSERT_TRUE(json.contains(from)) << from.toStdString();
        writeFile(pack + QStringLiteral("/manifest.json"), QByteArray(json).replace(from, to));
    };
    const auto swapForLink = [](const QString &pack, const char *name, const QString &target) {
        QFile::remove(pack + u'/' + QLatin1String(name));
        ASSERT_TRUE(QFile::link(target, pack + u'/' + QLatin1String(name)));
    };
    const auto swapForFifo = [](const QString &pack, const char *name) {
        QFile::remove(pack + u'/' + QLatin1String(name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pack + u'/' + QLatin1String(name)).constData(), 0600), 0);
    };
    using O = PackVerification::Outcome;
    const std::vector<HostileCase> cases = {
        {"forged CSV with its hash recomputed",
         [](const QString &pack, const QString &) {
             QByteArray csv = readFile(pack + QStringLiteral("/providers.csv"));
             // Provider 1's row: "1","First, MD","2","1","50.0%",...: its MCD Render becomes 2.
             const QByteArray was = "\"1\",\"First, MD\",\"2\",\"1\"";
             const qsizetype row = csv.indexOf(was);
             ASSERT_GE(row, 0) << csv.toStdString();
             csv.replace(row, was.size(), "\"1\",\"First, MD\",\"2\",\"2\"");
             forgeFile(pack, QStringLiteral("providers.csv"), csv);
         },
         O::Altered, "providers.csv: does not hold the manifest's figures: row 1 (provider 1), \"MCD Render\": \"2\", the "
                     "figures give \"1\""},
        {"forged workbook with its hash recomputed",
         [](const QString &pack, const QString &) {
             QByteArray xls = readFile(pack + QStringLiteral("/providers.xls"));
             xls[xls.size() / 2] = char(xls[xls.size() / 2] ^ 1);
             forgeFile(pack, QStringLiteral("providers.xls"), xls);
         },
         O::Altered, "providers.xls: is not the workbook of the manifest's figures"},
        {"forged report with its hash recomputed",
         [](const QString &pack, const QString &) {
             QByteArray pdf = readFile(pack + QStringLiteral("/report.pdf"));
             pdf.replace("/Creator (", "/Author  (");
             forgeFile(pack, QStringLiteral("report.pdf"), pdf);
         },
         O::Altered, "report.pdf: is not the report of the manifest's figures"},
        {"a report and a workbook from another build: not proven, not altered",
         [&](const QString &pack, const QString &) {
             editManifest(pack, "\"version\": \"", "\"version\": \"0.");
             QByteArray pdf = readFile(pack + QStringLiteral("/report.pdf"));
             pdf.replace("/Creator (", "/Author  (");
             forgeFile(pack, QStringLiteral("report.pdf"), pdf);
         },
         O::Intact, "report.pdf: written by test 0."},
        {"a forged CSV from another build is still found",
         [&](const QString &pack, const QString &) {
             editManifest(pack, "\"version\": \"", "\"version\": \"0.");
             QByteArray csv = readFile(pack + QStringLiteral("/providers.csv"));
             csv.replace("\"1\",\"First, MD\",\"2\",\"1\"", "\"1\",\"First, MD\",\"2\",\"2\"");
             forgeFile(pack, QStringLiteral("providers.csv"), csv);
         },
         O::Altered, "providers.csv: does not hold the manifest's figures"},
        {"a visits count the file does not hold",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"visits\": 5", "\"visits\": 1"); },
         O::Altered, "visits.csv: it holds more than the 1 visits the manifest says"},
        {"a visit line whose Medicaid mark was changed, hash recomputed",
         [](const QString &pack, const QString &) {
             QByteArray csv = readFile(pack + QStringLiteral("/visits.csv"));
             const qsizetype line = csv.indexOf("\"No\",\"2\",\"99213\"");
             ASSERT_GE(line, 0) << csv.toStdString();
             csv.replace(line, 4, "\"Primary carrier\"");
             forgeFile(pack, QStringLiteral("visits.csv"), csv);
         },
         O::Altered, "visits.csv: provider 1 (First, MD) has 2 visits marked billed and Medicaid, its \"MCD Billed\" is 1"},
        {"a link to /dev/zero as the workbook",
         [&](const QString &pack, const QString &) { swapForLink(pack, "providers.xls", QStringLiteral("/dev/zero")); },
         O::Altered, "providers.xls: is a symbolic link; a pack holds plain files only"},
        {"a link to /dev/zero as the manifest",
         [&](const QString &pack, const QString &) { swapForLink(pack, "manifest.json", QStringLiteral("/dev/zero")); },
         O::NotAPack, "not an audit pack: manifest.json is a symbolic link"},
        {"a named pipe as the manifest", [&](const QString &pack, const QString &) { swapForFifo(pack, "manifest.json"); },
         O::NotAPack, "not an audit pack: manifest.json is a named pipe"},
        {"a named pipe as the workbook", [&](const QString &pack, const QString &) { swapForFifo(pack, "providers.xls"); },
         O::Altered, "providers.xls: is a named pipe"},
        {"a huge sparse visit list",
         [](const QString &pack, const QString &) {
             ASSERT_EQ(::truncate(QFile::encodeName(pack + QStringLiteral("/visits.csv")).constData(), qint64(64) << 30), 0);
         },
         O::Altered, "visits.csv: 68719476736 bytes, the manifest says"},
        {"a link to a copy outside the pack",
         [&](const QString &pack, const QString &outside) {
             QFile::copy(pack + QStringLiteral("/visits.csv"), outside + QStringLiteral("/visits.csv"));
             swapForLink(pack, "visits.csv", outside + QStringLiteral("/visits.csv"));
         },
         O::Altered, "visits.csv: is a symbolic link"},
        {"a manifest larger than a pack's",
         [](const QString &pack, const QString &) {
             QByteArray json = readFile(pack + QStringLiteral("/manifest.json"));
             json.insert(1, QByteArray(5 * 1024 * 1024, ' '));
             writeFile(pack + QStringLiteral("/manifest.json"), json);
         },
         O::NotAPack, "not an audit pack: manifest.json is larger than 4194304 bytes"},
        {"a name that leaves the folder",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"name\": \"visits.csv\"", "\"name\": \"../visits.csv\""); },
         O::NotAPack, "files[3].name \"../visits.csv\" is not the name of a file in the pack"},
        {"a name holding a line break, printed escaped",
         [&](const QString &pack, const QString &) {
             editManifest(pack, "\"name\": \"visits.csv\"", "\"name\": \"visits.csv\\npack intact\"");
         },
         O::Altered, "visits.csv\\npack intact: not a file of an audit pack"},
        {"a file listed twice",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"name\": \"visits.csv\"", "\"name\": \"report.pdf\""); },
         O::NotAPack, "manifest.json lists \"report.pdf\" twice"},
        {"a negative size", [&](const QString &pack, const QString &) { editManifest(pack, "\"size\": ", "\"size\": -"); },
         O::NotAPack, "files[0].size is not a whole number from 0 to"},
        {"a size in text",
         [&](const QString &pack, const QString &) {
             const QByteArray json = readFile(pack + QStringLiteral("/manifest.json"));
             const qsizetype at = json.indexOf("\"size\": ") + 8;
             const qsizetype end = json.indexOf('\n', at);
             writeFile(pack + QStringLiteral("/manifest.json"),
                       QByteArray(json).replace(at, end - at, '"' + json.mid(at, end - at) + '"'));
         },
         O::NotAPack, "files[0].size is not a whole number"},
        {"a newer format",
         [&](const QString &pack, const QString &) { editManifest(pack, "bresolan-audit-pack/1", "bresolan-audit-pack/2"); },
         O::NotAPack, "format \"bresolan-audit-pack/2\" is newer than this program reads"},
        {"a malformed format",
         [&](const QString &pack, const QString &) { editManifest(pack, "bresolan-audit-pack/1", "bresolan-audit-pack/01"); },
         O::NotAPack, "not an audit pack: format \"bresolan-audit-pack/01\" is not \"bresolan-audit-pack/1\""},
        {"a stranger's JSON", [](const QString &pack, const QString &) { writeFile(pack + QStringLiteral("/manifest.json"), "{\"a\": 1}"); },
         O::NotAPack, "not an audit pack: manifest.json names no pack format"},
        {"no manifest", [](const QString &pack, const QString &) { QFile::remove(pack + QStringLiteral("/manifest.json")); },
         O::NotAPack, "not an audit pack: manifest.json missing"},
        {"a file the manifest does not list, and one listed but missing",
         [](const QString &pack, const QString &) {
             writeFile(pack + QStringLiteral("/extra.txt"), "x");
             QFile::remove(pack + QStringLiteral("/visits.csv"));
         },
         O::Altered, "pack altered\nvisits.csv: missing\nextra.txt: not listed in the manifest\n"},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const QString pack = scratch.filePath(QStringLiteral("pack"));
        const QString outside = scratch.filePath(QStringLiteral("outside"));
        QDir().mkpath(outside);
        copyPack(original, pack);
        c.change(pack, outside);
        const PackVerification result = verify(connection, pack);
        EXPECT_EQ(result.outcome, c.outcome) << result.report.toStdString();
        EXPECT_TRUE(result.report.contains(QString::fromUtf8(c.reason))) << result.report.toStdString();
        // Every line of the report names one thing once; none is a forged status line.
        const QStringList lines = result.report.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.count(QStringLiteral("pack intact")), 0);
        EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size()) << result.report.toStdString();
    }

    // Not a folder at all.
    for (const QString &path : {QString(), parent.filePath(QStringLiteral("none")), original + QStringLiteral("/visits.csv")}) {
        const PackVerification result = verify(connection, path);
        EXPECT_EQ(result.outcome, PackVerification::NotAPack) << path.toStdString();
        EXPECT_TRUE(result.report.startsWith(QStringLiteral("not an audit pack: "))) << result.report.toStdString();
    }
}

// Figures and files changed together agree with each other; the database is the reference.
TEST_F(PackVerifier, APackForgedThroughoutIsFoundDifferentFromTheDatabase)
{
    PracticeFixture fixture(QStringLiteral("pack-forged"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));

    // Visit 2 (provider 1, BCBS) marked Medicaid; provider 1's counts and shares to match.
    AuditManifest manifest = manifestOf(pack);
    QByteArray visits = readFile(pack + QStringLiteral("/visits.csv"));
    const qsizetype line = visits.indexOf("\"No\",\"2\",\"99213\"");
    ASSERT_GE(line, 0);
    visits.replace(line, 4, "\"Primary carrier\"");
    ++manifest.providers[0].mcBilled;
    ++manifest.providers[0].mcRender;
    ++manifest.footer.mcBilled;
    ++manifest.footer.mcRender;
    const ResultsTable table = packFiguresTable(manifest);
    manifest.providers = packProviderFigures(table);
    manifest.footer = packFooterFigures(table);
    const GridSnapshot grid = table.snapshot();
    const QLocale locale(manifest.locale);
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("report.pdf"), packReportPdf(grid, packDateText(manifest.from, locale), packDateText(manifest.to, locale),
                                                     manifest.created(), manifest.timeZone, locale)},
        {QStringLiteral("providers.csv"), packProvidersCsv(grid)},
        {QStringLiteral("providers.xls"), packProvidersWorkbook(grid)},
        {QStringLiteral("visits.csv"), visits}};
    manifest.files.clear();
    for (const auto &[name, bytes] : files) {
        writeFile(pack + u'/' + name, bytes);
        manifest.files << PackFile{name, bytes.size(), sha256Hex(bytes)};
    }
    writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());

    const PackVerification result = verify(connection, pack);
    EXPECT_EQ(result.outcome, PackVerification::FiguresChanged) << result.report.toStdString();
    EXPECT_TRUE(result.report.contains(QStringLiteral("provider 1 (First, MD):\n  Medicaid Billed: 2 → 1\n")))
        << result.report.toStdString();
    EXPECT_TRUE(result.report.contains(QStringLiteral("visits that appeared: 1\n"))) << result.report.toStdString();
    EXPECT_TRUE(result.report.contains(QStringLiteral("visits that disappeared: 1\n"))) << result.report.toStdString();
}

// Archive text with CR LF, a lone line feed, quotes and commas verifies as written; columns added
// or removed later are named, and the figures and the common columns decide.
TEST_F(PackVerifier, ArchiveTextWithLineBreaksAndChangedColumns)
{
    PracticeFixture fixture(QStringLiteral("pack-crlf"), practice());
    isql(fixture, QStringLiteral("ALTER TABLE archive_transactions ADD note VARCHAR(200);\nCOMMIT;\n"
                                 "UPDATE archive_transactions SET note = 'line1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'line2';\n"
                                 "UPDATE archive_transactions SET note = 'a' || ASCII_CHAR(10) || 'b, \"c\"' "
                                 "WHERE transaction_id = 2;"));
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));
    ASSERT_TRUE(readFile(pack + QStringLiteral("/visits.csv")).contains("\"line1\r\nline2\""));

    const PackVerification unchanged = verify(connection, pack);
    EXPECT_EQ(unchanged.outcome, PackVerification::Intact) << unchanged.report.toStdString();
    EXPECT_TRUE(unchanged.report.startsWith(QStringLiteral("pack intact; figures unchanged (2 providers, 5 visits)\n")));

    // A record split at the CR LF inside its quotes would be a different record: a changed
    // note shows as one visit gone and one new, both printed on one line each.
    isql(fixture, QStringLiteral("UPDATE archive_transactions SET note = 'line1' || ASCII_CHAR(10) || 'line2' "
                                 "WHERE transaction_id = 4;"));
    const PackVerification changed = verify(connection, pack);
    EXPECT_EQ(changed.outcome, PackVerification::FiguresChanged) << changed.report.toStdString();
    EXPECT_TRUE(changed.report.contains(QStringLiteral("visits that appeared: 1\n  \"2\",\"Second\",\"Yes\",\"Yes\",\"No\","
                                                       "\"4\",\"99395\",\"2010-12-01\",\"2\",\"2\",\"\",\"\",\"line1\\nline2\"\n")))
        << changed.report.toStdString();
    EXPECT_TRUE(changed.report.contains(QStringLiteral("visits that disappeared: 1\n"))) << changed.report.toStdString();
    isql(fixture, QStringLiteral("UPDATE archive_transactions SET note = 'line1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'line2' "
                                 "WHERE transaction_id = 4;"));

    // A column added: named, not compared; the pack still agrees.
    isql(fixture, QStringLiteral("ALTER TABLE archive_transactions ADD reviewed SMALLINT;"));
    const PackVerification added = verify(connection, pack);
    EXPECT_EQ(added.outcome, PackVerification::Intact) << added.report.toStdString();
    EXPECT_TRUE(added.report.contains(QStringLiteral("archive columns added since the pack (not compared): REVIEWED\n")))
        << added.report.toStdString();
    // A column removed: named; the remaining columns decide.
    isql(fixture, QStringLiteral("ALTER TABLE archive_transactions DROP note;"));
    const PackVerification removed = verify(connection, pack);
    EXPECT_EQ(removed.outcome, PackVerification::Intact) << removed.report.toStdString();
    EXPECT_TRUE(removed.report.contains(QStringLiteral("archive columns removed since the pack (not compared): NOTE\n")))
        << removed.report.toStdString();
}

// The pack takes the date fields' values as the grid does, a time of day included; the manifest
// records the time and verification reads it back.
TEST_F(PackVerifier, DatesWithATimeOfDay)
{
    PracticeData data = practice();
    data.transactions.push_back({QStringLiteral("99213"), at(2010, 12, 31, 12, 0), 1, 1, QStringLiteral("MCD"), {}});
    data.transactions.push_back({QStringLiteral("99213"), at(2011, 1, 1, 0, 30), 1, 1, QStringLiteral("MCD"), {}});
    for (const SchemaVariant variant : {SchemaVariant::Dialect3Timestamp, SchemaVariant::Dialect1}) {
        SCOPED_TRACE(int(variant));
        PracticeFixture fixture(QStringLiteral("pack-time"), data, FixtureOptions{variant});
        DatabaseConnection connection;
        connection.setDatabaseName(fixture.tcpName());
        QTemporaryDir parent;
        PackParameters parameters = quarter();
        parameters.to = parseDateText(QStringLiteral("12/31/2010 23:59"), parameters.locale);
        const QString pack = parent.filePath(QStringLiteral("pack"));
        const AuditManifest written = writeAuditPack(connection, parameters, pack, QStringLiteral("test"));
        // Provider 1: visits 1, 2, 3 and the one at noon on the 31st; not the one of January 1st.
        ASSERT_EQ(written.providers.size(), 2);
        EXPECT_EQ(written.providers[0].totalRender, 3);
        EXPECT_EQ(written.providers[0].mcRender, 2);
        EXPECT_TRUE(readFile(pack + QStringLiteral("/manifest.json")).contains("\"to\": \"2010-12-31T23:59:00\""));
        EXPECT_TRUE(readFile(pack + QStringLiteral("/manifest.json")).contains("\"from\": \"2010-10-01\""));
        EXPECT_EQ(manifestOf(pack).to, parameters.to);
        const PackVerification result = verify(connection, pack);
        EXPECT_EQ(result.outcome, PackVerification::Intact) << result.report.toStdString();
    }
}

// The backup a pack was made from is read back as written, and every field of it is checked.
TEST(PackManifest, TheBackupRecordReadsBackAndIsCheckedStrictly)
{
    AuditManifest manifest;
    manifest.createdUtc = QStringLiteral("2026-12-12T21:04:05Z");
    const AuditManifest live = manifestFromJson(manifest.toJson());
    EXPECT_FALSE(live.backup.has_value());
    EXPECT_FALSE(manifest.toJson().contains("\"backup\"")) << "a pack from a live database is written as before";
    for (const PackBackupSource &source :
         {PackBackupSource{QStringLiteral("/backups/medical-20190331.fbk"), 123456, QString(64, u'a'),
                           QStringLiteral("/srv/medical.gdb"), QStringLiteral("Sun Mar 31 23:05:12 2019")},
          PackBackupSource{QStringLiteral("/b.fbk"), 0, QString(64, u'0'), QString(), QString()}}) {
        manifest.backup = source;
        EXPECT_EQ(manifestFromJson(manifest.toJson()).backup, source);
    }

    using Edit = std::function<void(QJsonObject &backup, QJsonObject &database)>;
    const struct { const char *name; Edit edit; const char *reason; } cases[] = {
        {"not an object", [](QJsonObject &, QJsonObject &d) { d.insert("backup", "medical.fbk"); },
         "database.backup is not an object"},
        {"no file", [](QJsonObject &b, QJsonObject &) { b.remove("file"); }, "database.backup.file is not a text"},
        {"an empty file name", [](QJsonObject &b, QJsonObject &) { b.insert("file", ""); }, "database.backup.file is empty"},
        {"a negative size", [](QJsonObject &b, QJsonObject &) { b.insert("size", -1); },
         "database.backup.size is not a whole number"},
        {"a size in text", [](QJsonObject &b, QJsonObject &) { b.insert("size", "12"); },
         "database.backup.size is not a whole number"},
        {"an upper-case hash", [](QJsonObject &b, QJsonObject &) { b.insert("sha256", QString(64, u'A')); },
         "database.backup.sha256 is not a SHA-256"},
        {"a short hash", [](QJsonObject &b, QJsonObject &) { b.insert("sha256", "abc"); },
         "database.backup.sha256 is not a SHA-256"},
        {"no database name", [](QJsonObject &b, QJsonObject &) { b.remove("databaseName"); },
         "database.backup.databaseName is not a text"},
        {"a time made as a number", [](QJsonObject &b, QJsonObject &) { b.insert("made", 2019); },
         "database.backup.made is not a text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject root = QJsonDocument::fromJson(manifest.toJson()).object();
        QJsonObject database = root.value("database").toObject();
        QJsonObject backup = database.value("backup").toObject();
        database.insert("backup", backup);
        c.edit(backup, database);
        if (database.value("backup").isObject())
            database.insert("backup", backup);
        root.insert("database", database);
        try {
            manifestFromJson(QJsonDocument(root).toJson());
            ADD_FAILURE() << "read";
        } catch (const ManifestError &e) {
            EXPECT_EQ(e.kind, ManifestError::NotAPack);
            EXPECT_TRUE(e.message.contains(QString::fromUtf8(c.reason))) << e.message.toStdString();
        }
    }
}

} // namespace
