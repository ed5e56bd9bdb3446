// Verification as a hostile sender of a pack and as an auditor meet it: a table of packs that
// lie or attack (each refused with its reason, nothing read past what the manifest allows), a
// pack forged throughout that agrees with itself and is then found different from the
// database, archive text with CR LF, quotes and commas, archive columns added and removed, and
// dates with a time of day.
#include "audit/AuditPackVerifier.h"
#include "audit/AuditPackWriter.h"
#include "audit/CsvRecords.h"
#include "audit/PackFolder.h"
#include "audit/PackReading.h"
#include "audit/PackRebuild.h"
#include "audit/ReportPdfPages.h"
#include "audit/ReportPdfText.h"
#include "db/DatabaseConnection.h"
#include "PracticeFixture.h"
#include "stats/DateText.h"
#include "stats/VisitQuery.h"
#include "SuiteApplication.h"
#include "Traced.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bresolan;

namespace {

// Builds a local date and time from its parts; the hour and minute default to 0, so a call with
// three arguments gives midnight, the form the quarter's bounds and most visits use.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Two providers and four visits; provider 1's name holds a comma, so every CSV written from it
// must quote that field, and the forged rows searched for below rely on that quoting.
PracticeData practice()
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("First, MD"), 1}, {2, QStringLiteral("Second"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}, {QStringLiteral("BCBS"), QStringLiteral("BL")}};
    // Each visit gives a procedure code, a time, two provider ids, a carrier code and an empty
    // last field; only the first visit carries MCD, and the fourth has no carrier at all.
    data.transactions = {
        {QStringLiteral("99213"), at(2010, 10, 4), 1, 1, QStringLiteral("MCD"), {}},
        {QStringLiteral("99213"), at(2010, 10, 5), 1, 1, QStringLiteral("BCBS"), {}},
        {QStringLiteral("99214"), at(2010, 11, 5), 1, 2, QStringLiteral("BCBS"), {}},
        {QStringLiteral("99395"), at(2010, 12, 1), 2, 2, {}, {}},
    };
    return data;
}

// The quarter the packs cover, bounded at midnight on both ends, with US English so dates are read
// and printed month first (the later "12/31/2010 23:59" parses under it).
PackParameters quarter()
{
    PackParameters p;
    p.from = at(2010, 10, 1);
    p.to = at(2010, 12, 31);
    p.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return p;
}

// Fixture whose SuiteApplication base gives each test a QGuiApplication, under which the report
// and workbook are drawn in the test process.
class PackVerifier : public SuiteApplication<QGuiApplication>
{
};

// Runs the statements over the fixture's TCP name as SYSDBA, then commits and quits; tests use it
// to change the database after a pack was written, so verification meets a database that no longer
// agrees.
void isql(const PracticeFixture &fixture, const QString &statements)
{
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n%2\nCOMMIT;\nQUIT;\n")
                      .arg(fixture.tcpName(), statements));
}

// Verification in its two stages: checkPackFiles judges the folder on its own, and only when it
// yields a manifest are the figures compared with the database; any earlier failure is returned as
// it stands.
PackVerification verify(DatabaseConnection &connection, const QString &folder)
{
    // Same pairing the later tests split apart when they check the folder first and compare with
    // the database afterwards.
    const PackCheck check = checkPackFiles(folder);
    if (!check.manifest)
        return check.failure;
    return compareWithDatabase(connection, check);
}

// A file that cannot be opened reads as an empty array, so a test that searches it then fails on
// its own assertion rather than here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Removing first means a symbolic link or named pipe left at the path by a case is replaced by a
// fresh plain file, not written through; writing also starts from an empty file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile file(path);
    // ASSERT_TRUE returns from this function only, so the helper stays void as gtest's fatal
    // assertions require.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// manifestFromJson throws a ManifestError on a manifest it refuses, so call this only on a
// manifest still in the writer's form.
AuditManifest manifestOf(const QString &pack)
{
    return manifestFromJson(readFile(pack + QStringLiteral("/manifest.json")));
}

// Puts a file's new bytes in place and its size and SHA-256 into the manifest, as a forger would.
void forgeFile(const QString &pack, const QString &name, const QByteArray &bytes)
{
    // The bytes go in first; the manifest entry is then brought into line so the size and hash
    // checks pass and only the content can give the forgery away.
    writeFile(pack + u'/' + name, bytes);
    AuditManifest manifest = manifestOf(pack);
    // Every entry of that name is updated; a name the manifest does not list leaves the entries as
    // they were.
    for (PackFile &file : manifest.files)
        if (file.name == name) {
            file.size = bytes.size();
            file.sha256 = sha256Hex(bytes);
        }
    // The manifest is written back from the parsed object, so it returns to the writer's own form
    // even if it was edited by hand before.
    writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());
}

// Copies the plain files only; QFile::copy does not overwrite an existing file, so each case
// copies into a fresh folder.
void copyPack(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + u'/' + name, to + u'/' + name);
}

// The grid of the pack's figures with one more Medicaid visit billed and rendered by provider 1.
ResultsTable otherFigures(const QString &pack)
{
    // The manifest is only read here, never written back, so the pack's own figures stay as they
    // were.
    AuditManifest manifest = manifestOf(pack);
    // Both Medicaid counts rise and packFiguresTable derives the shares from the counts: for
    // provider 1 the row "2 1 50.0% 3 1 33.3%" becomes "2 2 100.0% 3 2 66.7%", the lines the
    // report case expects.
    ++manifest.providers[0].mcBilled;
    ++manifest.providers[0].mcRender;
    return packFiguresTable(manifest);
}

// The report of those figures, printed for the pack's dates and time.
QByteArray otherReport(const QString &pack)
{
    // The report is drawn with the pack's dates, creation time, time zone and locale, so it
    // differs from the honest report in its figures alone and the refusal must come from those.
    const AuditManifest manifest = manifestOf(pack);
    const QLocale locale(manifest.locale);
    return packReportPdf(otherFigures(pack).snapshot(), packDateText(manifest.from, locale), packDateText(manifest.to, locale),
                         manifest.created(), manifest.timeZone, locale);
}

// The first visit's provider id written in another form, the hash recomputed.
void forgeVisitId(const QString &pack, const QByteArray &id)
{
    QByteArray csv = readFile(pack + QStringLiteral("/visits.csv"));
    // The offset just past the header's line feed, where visit 1 begins; with no line feed indexOf
    // gives -1 and this is 0, so the assertion below then tests the header.
    const qsizetype first = csv.indexOf('\n') + 1;
    // Visit 1 must begin with the quoted provider id 1, whose three bytes are replaced next.
    ASSERT_TRUE(csv.mid(first).startsWith("\"1\","));
    // The three bytes of "1" give way to the new form of the id; "\" 1\"" is four bytes, so the
    // file grows by one, and forgeFile brings the size and hash up to date.
    csv.replace(first, 3, id);
    forgeFile(pack, QStringLiteral("visits.csv"), csv);
}

// A PDF of `pages` Letter landscape pages that all draw one content stream `content`
// (compressed with zlib when `compressed`): small on disk, large to draw.
QByteArray pdfOfPages(int pages, const QByteArray &content, bool compressed)
{
    // Objects are numbered from 1 in the order appended: the catalog is 1, the page tree 2, the
    // shared content stream 3, and page i is 4 + i, the numbers the references below use.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    // The page tree's kids refer to objects 4 up to 3 + pages, the pages appended after the
    // content stream.
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + i) + " 0 R ";
    objects << "<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>";
    // Compression lets content repeated 700000 times stay small on disk; mid(4) drops qCompress's
    // length prefix so the stream data is plain zlib, which FlateDecode reads.
    const QByteArray data = compressed ? qCompress(content, 9).mid(4) : content; // qCompress: a length, then zlib
    // /Length counts the stored bytes, compressed or not, since a reader takes exactly that many
    // bytes of stream data.
    objects << "<< /Length " + QByteArray::number(data.size()) + (compressed ? " /Filter /FlateDecode" : "") + " >>\nstream\n"
                   + data + "\nendstream";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] /Contents 3 0 R /Resources << >> >>";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before it is appended; the cross-reference table
        // lists them in object order.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, entry 0 being the free head: with 2
    // pages, 5 objects give 6 entries, and the same count goes into /Size.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the table's own offset, taken before the table was appended, so a reader can
    // find the table from the end of the file.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// One attack or lie on a pack: change edits a private copy of the honest pack, with a second,
// empty folder outside it for cases that need one; the outcome must match and reason must appear
// somewhere in the report.
struct HostileCase
{
    const char *name;
    std::function<void(const QString &pack, const QString &outside)> change;
    PackVerification::Outcome outcome;
    const char *reason; // a part of the report
};

TEST_F(PackVerifier, HostilePacksAreRefusedWithTheirReason)
{
    // One database and one honest pack serve every case; each case works on its own copy of the
    // pack.
    PracticeFixture fixture(QStringLiteral("pack-hostile"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString original = parent.filePath(QStringLiteral("original"));
    writeAuditPack(connection, quarter(), original, QStringLiteral("test"));
    // The unchanged pack must verify intact, so each refusal below comes from its case's change
    // alone.
    ASSERT_EQ(verify(connection, original).outcome, PackVerification::Intact);

    // QByteArray::replace changes every occurrence, so a key spelt once per file entry (name or
    // size) changes in all entries; the assertion keeps a case from testing an unchanged manifest
    // when its text is not found.
    const auto editManifest = [](const QString &pack, const QByteArray &from, const QByteArray &to) {
        const QByteArray json = readFile(pack + QStringLiteral("/manifest.json"));
        ASSERT_TRUE(json.contains(from)) << from.toStdString();
        writeFile(pack + QStringLiteral("/manifest.json"), QByteArray(json).replace(from, to));
    };
    // QFile::link makes a symbolic link on this platform; the old file is removed first because a
    // link cannot be created over an existing name.
    const auto swapForLink = [](const QString &pack, const char *name, const QString &target) {
        QFile::remove(pack + u'/' + QLatin1String(name));
        ASSERT_TRUE(QFile::link(target, pack + u'/' + QLatin1String(name)));
    };
    // A reader that opened a named pipe plainly would wait for a writer, so these cases expect the
    // pipe named by its file type instead.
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
             // The row is found by its quoted id, name and first two figures; the replacement has
             // the same length, and forgeFile makes size and hash agree.
             const qsizetype row = csv.indexOf(was);
             ASSERT_GE(row, 0) << csv.toStdString();
             csv.replace(row, was.size(), "\"1\",\"First, MD\",\"2\",\"2\"");
             forgeFile(pack, QStringLiteral("providers.csv"), csv);
         },
         O::Altered, "providers.csv: does not hold the manifest's figures: row 1 (provider 1), \"MCD Render\": \"2\", the "
                     "figures give \"1\""},
        {"the workbook of other figures, its hash recomputed",
         [](const QString &pack, const QString &) {
             // The workbook now holds the other figures; cell D2 is provider 1's row below the
             // header, fourth column, the same MCD Render field the CSV case changes.
             forgeFile(pack, QStringLiteral("providers.xls"), packProvidersWorkbook(otherFigures(pack).snapshot()));
         },
         O::Altered, "providers.xls: does not show the manifest's figures: cell D2: \"2\", the figures give \"1\""},
        {"the report of other figures, its hash recomputed",
         [](const QString &pack, const QString &) { forgeFile(pack, QStringLiteral("report.pdf"), otherReport(pack)); },
         O::Altered, "report.pdf: does not print the manifest's figures: page 1, line 5: \"1 First, MD 2 2 100.0% 3 2 66.7%\", "
                     "the figures give \"1 First, MD 2 1 50.0% 3 1 33.3%\""},
        {"a report and a workbook of other figures from \"another build\"",
         [&](const QString &pack, const QString &) {
             // The version gets a "0." prefix, so the forged report claims another build; the
             // expected reason is still that the figures differ, not the version.
             editManifest(pack, "\"version\": \"", "\"version\": \"0.");
             forgeFile(pack, QStringLiteral("report.pdf"), otherReport(pack));
             forgeFile(pack, QStringLiteral("providers.xls"), packProvidersWorkbook(otherFigures(pack).snapshot()));
         },
         O::Altered, "report.pdf: does not print the manifest's figures"},
        {"a report from a build named with an invisible character",
         [&](const QString &pack, const QString &) {
             const QByteArray json = readFile(pack + QStringLiteral("/manifest.json"));
             // 12 is the length of "version": " with its quotes and space, so this is where the
             // version's value begins; the next quote from there closes it.
             const qsizetype at = json.indexOf("\"version\": \"") + 12;
             // The invisible character's bytes go just before that closing quote, at the end of
             // the version text.
             writeFile(pack + QStringLiteral("/manifest.json"), QByteArray(json).insert(json.indexOf('"', at), "\xe2\x80\x8b"));
             forgeFile(pack, QStringLiteral("report.pdf"), otherReport(pack));
         },
         O::Altered, "report.pdf: does not print the manifest's figures"},
        {"a backdated creation time, the report made at that time",
         [&](const QString &pack, const QString &) {
             // Only the creation time changes; report.pdf and its listed hash stay as written, so
             // its first printed line, which carries the time, no longer matches what the manifest
             // gives.
             AuditManifest manifest = manifestOf(pack);
             manifest.createdUtc = QStringLiteral("2011-01-03T09:00:00Z");
             writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());
         },
         O::Altered, "report.pdf: does not print the manifest's figures: page 1, line 1:"},
        {"a report of 2,000 pages sharing one content stream of 9 MB (337 KB on disk)",
         [](const QString &pack, const QString &) {
             // 700000 copies of a 14-byte path make 9800000 bytes of content, compressed into one
             // stream that all 2000 pages draw; the expected reason is the page count, given
             // before the pages are drawn.
             forgeFile(pack, QStringLiteral("report.pdf"), pdfOfPages(2000, QByteArray("0 0 m 1 1 l S\n").repeated(700000), true));
         },
         O::Altered, "report.pdf: does not print the manifest's figures: has 2000 pages, the report of the figures has 1"},
        {"a report of one page drawing 9 MB",
         [](const QString &pack, const QString &) {
             // The same heavy stream on one page: the page count matches, so the refusal must come
             // from how much the page draws.
             forgeFile(pack, QStringLiteral("report.pdf"), pdfOfPages(1, QByteArray("0 0 m 1 1 l S\n").repeated(700000), true));
         },
         O::Altered, "report.pdf: does not print the manifest's figures: page 1 draws far more than a page of the report"},
        {"a report that is not a PDF",
         [](const QString &pack, const QString &) { forgeFile(pack, QStringLiteral("report.pdf"), "%PDF-1.4\nnothing\n"); },
         O::Altered, "report.pdf: does not print the manifest's figures: is not a PDF document that can be read"},
        {"a workbook with a second stream beside the sheet",
         [](const QString &pack, const QString &) { forgeFile(pack, QStringLiteral("providers.xls"), readFile(pack + QStringLiteral("/report.pdf"))); },
         O::Altered, "providers.xls: does not show the manifest's figures: is not a workbook of the grid: it is not a compound document"},
        {"a visits count the file does not hold",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"visits\": 5", "\"visits\": 1"); },
         O::Altered, "visits.csv: it holds more than the 1 visits the manifest says"},
        {"a visit line whose Medicaid mark was changed, hash recomputed",
         [](const QString &pack, const QString &) {
             QByteArray csv = readFile(pack + QStringLiteral("/visits.csv"));
             // "No","2","99213" is visit 2's Medicaid mark followed by its id and procedure code;
             // the four bytes of "No" are replaced by the other mark, so provider 1 gains a
             // Medicaid visit in the file only.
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
             // 64 shifted left by 30 is 68719476736 bytes; the file is sparse, so it takes no disk
             // space, and the size alone must give it away.
             ASSERT_EQ(::truncate(QFile::encodeName(pack + QStringLiteral("/visits.csv")).constData(), qint64(64) << 30), 0);
         },
         O::Altered, "visits.csv: 68719476736 bytes, the manifest says"},
        {"a link to a copy outside the pack",
         [&](const QString &pack, const QString &outside) {
             // The copy outside holds exactly the listed bytes, so only the link itself is wrong
             // with this file.
             QFile::copy(pack + QStringLiteral("/visits.csv"), outside + QStringLiteral("/visits.csv"));
             swapForLink(pack, "visits.csv", outside + QStringLiteral("/visits.csv"));
         },
         O::Altered, "visits.csv: is a symbolic link"},
        {"a manifest larger than a pack's",
         [](const QString &pack, const QString &) {
             QByteArray json = readFile(pack + QStringLiteral("/manifest.json"));
             // Five mebibytes of spaces after the opening brace keep the JSON valid, but the file
             // passes the manifest's bound of 4194304 bytes.
             json.insert(1, QByteArray(5 * 1024 * 1024, ' '));
             writeFile(pack + QStringLiteral("/manifest.json"), json);
         },
         O::NotAPack, "not an audit pack: manifest.json is larger than such a file of a pack can be (4194304 bytes at most)"},
        {"a name that leaves the folder",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"name\": \"visits.csv\"", "\"name\": \"../visits.csv\""); },
         O::NotAPack, "files[3].name \"../visits.csv\" is not a file of an audit pack"},
        {"a name holding a line break, printed escaped",
         [&](const QString &pack, const QString &) {
             // The JSON escape becomes a real line break in the name; printed raw, "pack intact"
             // would stand on a line of its own, which the loop's checks forbid.
             editManifest(pack, "\"name\": \"visits.csv\"", "\"name\": \"visits.csv\\npack intact\"");
         },
         O::NotAPack, "files[3].name \"visits.csv\\npack intact\" is not a file of an audit pack"},
        {"a file listed twice",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"name\": \"visits.csv\"", "\"name\": \"report.pdf\""); },
         O::NotAPack, "manifest.json lists \"report.pdf\" twice"},
        {"a negative size", [&](const QString &pack, const QString &) { editManifest(pack, "\"size\": ", "\"size\": -"); },
         O::NotAPack, "files[0].size is not a whole number from 0 to"},
        {"a size in text",
         [&](const QString &pack, const QString &) {
             const QByteArray json = readFile(pack + QStringLiteral("/manifest.json"));
             // 8 is the length of "size": with its quotes and space; the rest of that line is
             // wrapped in quotes, so the first size is read as a text.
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
             // Two faults at once: the report lists both, the missing file before the extra one,
             // under one "pack altered" line.
             writeFile(pack + QStringLiteral("/extra.txt"), "x");
             QFile::remove(pack + QStringLiteral("/visits.csv"));
         },
         O::Altered, "pack altered\nvisits.csv: missing\nextra.txt: not part of the pack (not listed in the manifest)\n"},
        {"a folder holding more entries than any pack: not listed further",
         [](const QString &pack, const QString &) {
             // i runs from 0 to kMaxNames inclusive, so kMaxNames + 1 empty files come on top of
             // the pack's own; listing must stop at the bound instead of naming each.
             for (std::size_t i = 0; i <= PackFolder::kMaxNames; ++i)
                 writeFile(pack + QStringLiteral("/e%1").arg(i), "");
         },
         O::Altered, "the folder holds more than 10000 entries, far more than a pack"},
        {"a file manager's files beside the pack: named, not altered",
         [](const QString &pack, const QString &) {
             // Files a file manager writes beside a pack are named but leave the pack intact.
             writeFile(pack + QStringLiteral("/.DS_Store"), "x");
             writeFile(pack + QStringLiteral("/Thumbs.db"), "y");
         },
         O::Intact, ".DS_Store, Thumbs.db: a file manager's own file beside the pack, not part of it (not checked)"},
        {"archive column names lower-cased in the header, values forged",
         [](const QString &pack, const QString &) {
             QByteArray csv = readFile(pack + QStringLiteral("/visits.csv"));
             // Each replace changes every occurrence, so the header names and every 99213 value
             // change; the header check must refuse the file before any value is compared.
             csv.replace("\"DATE1\"", "\"date1\"").replace("\"CPTCODE\"", "\"cptcode\"").replace("\"99213\"", "\"99999\"");
             forgeFile(pack, QStringLiteral("visits.csv"), csv);
         },
         O::Altered, "visits.csv: its header is not the visit list's header with the manifest's archive columns"},
        {"every archive column dropped",
         [](const QString &pack, const QString &) {
             QByteArray csv;
             // Each record keeps only its first five comma-separated pieces, so the archive
             // columns are gone from header and records alike.
             for (const QByteArray &line : readFile(pack + QStringLiteral("/visits.csv")).split('\n'))
                 if (!line.isEmpty())
                     csv += line.split(',').mid(0, 5).join(',') + (line.endsWith('\r') ? "\n" : "\r\n");
             forgeFile(pack, QStringLiteral("visits.csv"), csv);
         },
         O::Altered, "visits.csv: its header is not the visit list's header"},
        {"a second DATE1 and CPTCODE appended with forged values",
         [](const QString &pack, const QString &) {
             QByteArray csv;
             bool header = true;
             for (QByteArray line : readFile(pack + QStringLiteral("/visits.csv")).split('\n')) {
                 // A trailing empty piece after the last line feed is skipped, so no empty record
                 // is written.
                 if (line.isEmpty())
                     continue;
                 // The carriage return is removed so the appended columns land before the line
                 // end; every line is rewritten ending in CR LF.
                 line.chop(line.endsWith('\r') ? 1 : 0);
                 // std::exchange returns true only for the first line, which gets the column
                 // names; every later line gets the forged values.
                 csv += line + (std::exchange(header, false) ? ",\"DATE1\",\"CPTCODE\"" : ",\"2011-01-01\",\"99999\"") + "\r\n";
             }
             forgeFile(pack, QStringLiteral("visits.csv"), csv);
         },
         O::Altered, "visits.csv: its header is not the visit list's header"},
        {"a visit list of one header line of commas, within the file's bound",
         [](const QString &pack, const QString &) {
             // 204800 commas make one header line of 204801 empty fields, inside the file's size
             // bound, so the refusal must come from the field count.
             forgeFile(pack, QStringLiteral("visits.csv"), QByteArray(200 * 1024, ','));
         },
         O::Altered, "visits.csv: record 1 is not a record of the visit list: the record has more than"},
        {"a visit list far larger than its visits can be",
         [](const QString &pack, const QString &) {
             // Sixteen mebibytes of commas exceed the bound for the visit list, so the file is
             // refused by its size before it is parsed.
             forgeFile(pack, QStringLiteral("visits.csv"), QByteArray(16 * 1024 * 1024, ','));
         },
         O::Altered, "visits.csv: is larger than such a file of a pack can be"},
        {"a provider id with a space before it",
         [](const QString &pack, const QString &) { forgeVisitId(pack, "\" 1\""); },
         O::Altered, "visits.csv: visit 1 has \" 1\" for a provider id"},
        {"a provider id with a plus sign",
         [](const QString &pack, const QString &) { forgeVisitId(pack, "\"+1\""); },
         O::Altered, "visits.csv: visit 1 has \"+1\" for a provider id"},
        {"a provider id with a leading zero",
         [](const QString &pack, const QString &) { forgeVisitId(pack, "\"01\""); },
         O::Altered, "visits.csv: visit 1 has \"01\" for a provider id"},
        {"a provider id with a NUL byte",
         [](const QString &pack, const QString &) { forgeVisitId(pack, QByteArray("\"1\0\"", 4)); },
         O::Altered, "visits.csv: visit 1 has \"1\\x00\" for a provider id"},
        {"a key written twice, the forged figures first",
         [&](const QString &pack, const QString &) {
             // QJsonObject holds one value per key, so a key written twice can only be found by
             // scanning the text; the forged figures come first, before the real key.
             editManifest(pack, "\"figures\": {", "\"figures\": {\"providers\": [], \"footer\": {}},\n    \"figures\": {");
         },
         O::NotAPack, "not an audit pack: manifest.json: figures is written twice"},
        {"a key written twice inside a provider, spelt with an escape",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"mcBilled\": 1,", "\"mcBilled\": 1, \"mc\\u0042illed\": 2,"); },
         O::NotAPack, "mcBilled is written twice"},
        {"a manifest nested 100 arrays deep (the scan for keys written twice once never ended)",
         [&](const QString &pack, const QString &) {
             // A hundred nested arrays pass the 64-level bound the manifest allows.
             editManifest(pack, "\"visits\": 5", "\"deep\": " + QByteArray(100, '[') + QByteArray(100, ']') + ", \"visits\": 5");
         },
         O::NotAPack, "not an audit pack: manifest.json nests deeper than 64 levels"},
        {"an unknown key",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"visits\": 5", "\"verified\": true, \"visits\": 5"); },
         O::NotAPack, "manifest.json: \"verified\" is not a key of a pack's manifest"},
        {"an unknown key in the database section",
         [&](const QString &pack, const QString &) { editManifest(pack, "\"dialect\": ", "\"audited\": \"yes\", \"dialect\": "); },
         O::NotAPack, "manifest.json: \"database.audited\" is not a key of a pack's manifest"},
        {"a statement this program never ran",
         [&](const QString &pack, const QString &) {
             AuditManifest manifest = manifestOf(pack);
             // The statement text changes and its hash is recomputed to match, so only the
             // comparison with the statement this program runs can refuse it.
             manifest.statementText = QStringLiteral("SELECT 1 FROM rdb$database");
             manifest.statementSha256 = sha256Hex(manifest.statementText.toUtf8());
             writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());
         },
         O::NotAPack, "manifest.json: statement.text is not the statement this program runs"},
        {"a statement hash that is no hash",
         [&](const QString &pack, const QString &) {
             AuditManifest manifest = manifestOf(pack);
             // The text stays the program's statement; only its recorded hash is not one.
             manifest.statementSha256 = QStringLiteral("not a hash");
             writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());
         },
         O::NotAPack, "manifest.json: statement.sha256 is not the SHA-256 of statement.text"},
        {"an invented backup section: printed as the pack's claim",
         [&](const QString &pack, const QString &) {
             AuditManifest manifest = manifestOf(pack);
             // The backup record is accepted as written and printed as the pack's own claim, not
             // checked against any file; the outcome stays intact.
             manifest.backup = PackBackupSource{QStringLiteral("/srv/backups/medical.fbk"), 10, QString(64, u'a'), {},
                                                QStringLiteral("Thu Mar 31 2011")};
             writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());
         },
         O::Intact, "the pack says it was made from: backup /srv/backups/medical.fbk (10 bytes, SHA-256 aaaa"},
        {"a database name with a backslash and a line break, printed escaped once",
         [&](const QString &pack, const QString &) {
             AuditManifest manifest = manifestOf(pack);
             // In the expected text the backslash is printed as it stands and only the line break
             // is escaped, so the name is printed escaped once, not twice.
             manifest.databaseName = QStringLiteral("C:\\data\nmedical.gdb");
             writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());
         },
         O::Intact, "the pack says it was made from: C:\\data\\nmedical.gdb\n"},
        {"a signature and a time stamp beside the manifest: read and checked, not extra files",
         [](const QString &pack, const QString &) {
             // Files with these two names are read as the manifest's signature and time stamp, not
             // reported as extra; "sig" is no CMS signature, so the pack is altered.
             writeFile(pack + QStringLiteral("/manifest.sig"), "sig");
             writeFile(pack + QStringLiteral("/manifest.tsr"), "tsr");
         },
         O::Altered, "manifest.sig: not a CMS signature"},
        {"a signature larger than one can be",
         [](const QString &pack, const QString &) { writeFile(pack + QStringLiteral("/manifest.sig"), QByteArray(2 * 1024 * 1024, 'x')); },
         O::Altered, "manifest.sig: is larger than such a file of a pack can be (1048576 bytes at most)"},
    };
    // Every case gets its own scratch folder with a fresh copy of the pack and an empty outside
    // folder, so no change reaches another case.
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const QString pack = scratch.filePath(QStringLiteral("pack"));
        const QString outside = scratch.filePath(QStringLiteral("outside"));
        QDir().mkpath(outside);
        copyPack(original, pack);
        c.change(pack, outside);
        const PackVerification result = verify(connection, pack);
        // The report is printed with each failed expectation so the cause shows in the test log.
        EXPECT_EQ(result.outcome, c.outcome) << result.report.toStdString();
        EXPECT_TRUE(result.report.contains(QString::fromUtf8(c.reason))) << result.report.toStdString();
        // Every line of the report names one thing once; none is a forged status line.
        const QStringList lines = result.report.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.count(QStringLiteral("pack intact")), 0);
        // A set of the lines is as large as the list only when no line repeats.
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
    // A pack is written honestly, then every part of it is rewritten to agree with one changed
    // visit.
    PracticeFixture fixture(QStringLiteral("pack-forged"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));

    // Visit 2 (provider 1, BCBS) marked Medicaid; provider 1's counts and shares to match.
    AuditManifest manifest = manifestOf(pack);
    QByteArray visits = readFile(pack + QStringLiteral("/visits.csv"));
    // Visit 2's "No" mark is located as in the hostile case above; the change is kept in memory
    // until all files are written.
    const qsizetype line = visits.indexOf("\"No\",\"2\",\"99213\"");
    ASSERT_GE(line, 0);
    visits.replace(line, 4, "\"Primary carrier\"");
    // Provider 1's Medicaid counts and the footer's rise by one, matching the visit now marked
    // Medicaid.
    ++manifest.providers[0].mcBilled;
    ++manifest.providers[0].mcRender;
    ++manifest.footer.mcBilled;
    ++manifest.footer.mcRender;
    // The shares are derived from the counts in the table, so reading the providers and footer
    // back from it keeps every percentage in step with the raised counts.
    const ResultsTable table = packFiguresTable(manifest);
    manifest.providers = packProviderFigures(table);
    manifest.footer = packFooterFigures(table);
    const GridSnapshot grid = table.snapshot();
    const QLocale locale(manifest.locale);
    // Every file is made again from the forged grid with the pack's own dates, creation time, time
    // zone and locale, so the files agree with the manifest.
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("report.pdf"), packReportPdf(grid, packDateText(manifest.from, locale), packDateText(manifest.to, locale),
                                                     manifest.created(), manifest.timeZone, locale)},
        {QStringLiteral("providers.csv"), packProvidersCsv(grid)},
        {QStringLiteral("providers.xls"), packProvidersWorkbook(grid)},
        {QStringLiteral("visits.csv"), visits}};
    // The file list is rebuilt in the order written, with each file's new size and hash.
    manifest.files.clear();
    for (const auto &[name, bytes] : files) {
        writeFile(pack + u'/' + name, bytes);
        manifest.files << PackFile{name, bytes.size(), sha256Hex(bytes)};
    }
    writeFile(pack + QStringLiteral("/manifest.json"), manifest.toJson());

    const PackVerification result = verify(connection, pack);
    // The self-check passes, so the database is what finds the forgery: FiguresChanged rather than
    // Altered.
    EXPECT_EQ(result.outcome, PackVerification::FiguresChanged) << result.report.toStdString();
    // The change reads as the pack's value, then the database's: 2 in the pack, 1 in the database.
    EXPECT_TRUE(result.report.contains(QStringLiteral("provider 1 (First, MD):\n  Medicaid Billed: 2 → 1\n")))
        << result.report.toStdString();
    // The visit whose mark changed counts once as a visit that appeared and once as one that
    // disappeared, since its whole line is compared.
    EXPECT_TRUE(result.report.contains(QStringLiteral("visits that appeared: 1\n"))) << result.report.toStdString();
    EXPECT_TRUE(result.report.contains(QStringLiteral("visits that disappeared: 1\n"))) << result.report.toStdString();
}

// Archive text with CR LF, a lone line feed, quotes and commas verifies as written; columns added
// or removed later are named, and the figures and the common columns decide.
TEST_F(PackVerifier, ArchiveTextWithLineBreaksAndChangedColumns)
{
    PracticeFixture fixture(QStringLiteral("pack-crlf"), practice());
    // A note column is added; every row gets a CR LF inside it, and visit 2's note gets a lone
    // line feed, a comma and quotes instead.
    isql(fixture, QStringLiteral("ALTER TABLE archive_transactions ADD note VARCHAR(200);\nCOMMIT;\n"
                                 "UPDATE archive_transactions SET note = 'line1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'line2';\n"
                                 "UPDATE archive_transactions SET note = 'a' || ASCII_CHAR(10) || 'b, \"c\"' "
                                 "WHERE transaction_id = 2;"));
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));
    // The CR LF stays inside the quoted field as it was, not turned into a line break of the
    // file's own.
    ASSERT_TRUE(readFile(pack + QStringLiteral("/visits.csv")).contains("\"line1\r\nline2\""));

    const PackVerification unchanged = verify(connection, pack);
    EXPECT_EQ(unchanged.outcome, PackVerification::Intact) << unchanged.report.toStdString();
    // The first line of the report gives the provider and visit counts of an intact pack.
    EXPECT_TRUE(unchanged.report.startsWith(QStringLiteral("pack intact; figures unchanged (2 providers, 5 visits)\n")));

    // A record split at the CR LF inside its quotes would be a different record: a changed
    // note shows as one visit gone and one new, both printed on one line each.
    isql(fixture, QStringLiteral("UPDATE archive_transactions SET note = 'line1' || ASCII_CHAR(10) || 'line2' "
                                 "WHERE transaction_id = 4;"));
    const PackVerification changed = verify(connection, pack);
    EXPECT_EQ(changed.outcome, PackVerification::FiguresChanged) << changed.report.toStdString();
    // The new record is printed on one line, its line feed escaped; the line shows the field
    // order: provider id, name, three marks, visit id, code, date, the two provider ids, the
    // carrier fields and the note.
    EXPECT_TRUE(changed.report.contains(QStringLiteral("visits that appeared: 1\n  \"2\",\"Second\",\"Yes\",\"Yes\",\"No\","
                                                       "\"4\",\"99395\",\"2010-12-01\",\"2\",\"2\",\"\",\"\",\"line1\\nline2\"\n")))
        << changed.report.toStdString();
    EXPECT_TRUE(changed.report.contains(QStringLiteral("visits that disappeared: 1\n"))) << changed.report.toStdString();
    // Visit 4's CR LF is put back, so the database agrees with the pack again before columns are
    // added and removed.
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
    // Two more MCD visits of provider 1: at noon on the quarter's last day, inside the bound set
    // below, and half past midnight the next day, outside it.
    data.transactions.push_back({QStringLiteral("99213"), at(2010, 12, 31, 12, 0), 1, 1, QStringLiteral("MCD"), {}});
    data.transactions.push_back({QStringLiteral("99213"), at(2011, 1, 1, 0, 30), 1, 1, QStringLiteral("MCD"), {}});
    // One schema stores timestamps and the other is dialect 1; both must carry the time of day
    // through writing and verifying.
    for (const SchemaVariant variant : {SchemaVariant::Dialect3Timestamp, SchemaVariant::Dialect1}) {
        SCOPED_TRACE(int(variant));
        PracticeFixture fixture(QStringLiteral("pack-time"), data, FixtureOptions{variant});
        DatabaseConnection connection;
        connection.setDatabaseName(fixture.tcpName());
        QTemporaryDir parent;
        PackParameters parameters = quarter();
        // The end now holds 23:59, so the noon visit falls inside the quarter and the one past
        // midnight does not.
        parameters.to = parseDateText(QStringLiteral("12/31/2010 23:59"), parameters.locale);
        const QString pack = parent.filePath(QStringLiteral("pack"));
        const AuditManifest written = writeAuditPack(connection, parameters, pack, QStringLiteral("test"));
        // Provider 1: visits 1, 2, 3 and the one at noon on the 31st; not the one of January 1st.
        ASSERT_EQ(written.providers.size(), 2);
        // The counts agree with the fourth field being the rendering provider: visits 1 and 2 and
        // the noon one give 3, visit 3 being rendered by provider 2; the MCD ones among them,
        // visit 1 and noon, give 2.
        EXPECT_EQ(written.providers[0].totalRender, 3);
        EXPECT_EQ(written.providers[0].mcRender, 2);
        // The end is written with its time of day, while the start at midnight is written as a
        // date alone.
        EXPECT_TRUE(readFile(pack + QStringLiteral("/manifest.json")).contains("\"to\": \"2010-12-31T23:59:00\""));
        EXPECT_TRUE(readFile(pack + QStringLiteral("/manifest.json")).contains("\"from\": \"2010-10-01\""));
        // Reading the manifest back gives the same end, time included.
        EXPECT_EQ(manifestOf(pack).to, parameters.to);
        const PackVerification result = verify(connection, pack);
        EXPECT_EQ(result.outcome, PackVerification::Intact) << result.report.toStdString();
    }
}

// Every check takes the pack's one reading: a visits.csv put in place of the checked one after
// the self-check is never read, and one written over in place is found, not compared.
TEST_F(PackVerifier, ThePackIsReadOnce)
{
    PracticeFixture fixture(QStringLiteral("pack-once"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));
    const QString visits = pack + QStringLiteral("/visits.csv");
    QByteArray forged = readFile(visits);
    const qsizetype line = forged.indexOf("\"No\",\"2\",\"99213\"");
    ASSERT_GE(line, 0);
    // The forged bytes mark visit 2 as Medicaid, as in the earlier cases, with no manifest change.
    forged.replace(line, 4, "\"Primary carrier\"");

    {
        // The folder is checked before the swap; check holds what that check read.
        const PackCheck check = checkPackFiles(pack);
        ASSERT_TRUE(check.manifest.has_value()) << check.failure.report.toStdString();
        // Another file renamed over the name, as a forger racing the verification would.
        writeFile(parent.filePath(QStringLiteral("forged.csv")), forged);
        // rename puts a new file in place of the name; the file the check read is not changed, so
        // a reader that reopened the name would meet the forged bytes.
        ASSERT_EQ(::rename(QFile::encodeName(parent.filePath(QStringLiteral("forged.csv"))).constData(),
                           QFile::encodeName(visits).constData()), 0);
        // Intact shows that the comparison used the bytes the check read, not the file now at the
        // name.
        const PackVerification result = compareWithDatabase(connection, check);
        EXPECT_EQ(result.outcome, PackVerification::Intact) << result.report.toStdString();
    }
    // The checked file itself written over (the same bytes count, one visit changed).
    writeAuditPack(connection, quarter(), parent.filePath(QStringLiteral("second")), QStringLiteral("test"));
    const QString secondVisits = parent.filePath(QStringLiteral("second/visits.csv"));
    const PackCheck check = checkPackFiles(parent.filePath(QStringLiteral("second")));
    ASSERT_TRUE(check.manifest.has_value()) << check.failure.report.toStdString();
    QByteArray sameLength = readFile(secondVisits);
    // "BCBS" and "MCD1" are both six bytes with their quotes, so the file keeps its size and only
    // its content differs.
    sameLength.replace("\"BCBS\"", "\"MCD1\"");
    QFile inPlace(secondVisits);
    // ReadWrite does not truncate, so the bytes are written over the same file from its start, the
    // file the check read.
    ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
    ASSERT_EQ(inPlace.write(sameLength), sameLength.size());
    inPlace.close();
    const PackVerification result = compareWithDatabase(connection, check);
    EXPECT_EQ(result.outcome, PackVerification::Altered) << result.report.toStdString();
    // The held reading notices that its own file changed after the check, and reports it rather
    // than comparing.
    EXPECT_TRUE(result.report.contains(QStringLiteral("visits.csv: changed while it was verified"))) << result.report.toStdString();
}

// Visit lines changed while every count stays: the visit evidence differs, not the figures; the
// result names a few lines and counts the rest.
TEST_F(PackVerifier, OnlyTheVisitEvidenceChanged)
{
    PracticeData data = practice();
    // Eight more BCBS visits of provider 2, giving enough changed lines that the report must cut
    // the list short.
    for (int day = 10; day < 18; ++day)
        data.transactions.push_back({QStringLiteral("99213"), at(2010, 11, day), 2, 2, QStringLiteral("BCBS"), {}});
    PracticeFixture fixture(QStringLiteral("pack-evidence"), data);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));
    // Clearing the BCBS carrier changes visit lines without changing a figure, since neither BCBS
    // nor no carrier is Medicaid.
    isql(fixture, QStringLiteral("UPDATE archive_transactions SET ins_carrier_code = NULL WHERE ins_carrier_code = 'BCBS';"));
    const PackVerification result = verify(connection, pack);
    EXPECT_EQ(result.outcome, PackVerification::FiguresChanged) << result.report.toStdString();
    // The first line says only the visit evidence differs, so the auditor sees the figures still
    // agree.
    EXPECT_TRUE(result.report.startsWith(QStringLiteral("visit evidence differs from the pack's; the figures are unchanged\n"
                                                        "visits that appeared: 11\n")))
        << result.report.toStdString();
    // Of the 11 lines that appeared, the report names 5 and counts the other 6.
    EXPECT_TRUE(result.report.contains(QStringLiteral("  ... and 6 more\nvisits that disappeared: 11\n")))
        << result.report.toStdString();
    // A fixed count of report lines holds the list short for both directions.
    EXPECT_EQ(result.report.count(u'\n'), 19) << result.report.toStdString();
}

// The report is drawn with the fonts it loads by file, whatever the system's font configuration
// finds: a pack written where only DejaVu is configured is set in Liberation, and verifies intact
// (its pages look as the report of the figures drawn here) where only Liberation is, and the
// other way round.
TEST_F(PackVerifier, AnHonestPackStaysIntactUnderOtherFonts)
{
    PracticeFixture fixture(QStringLiteral("pack-fonts"), practice());
    QTemporaryDir scratch;
    // Writes a font configuration that knows one font folder only, with its cache kept in the
    // scratch folder.
    const auto fontConfig = [&](const char *name, const char *folder) {
        const QString path = scratch.filePath(QString::fromLatin1(name));
        writeFile(path, QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>")
                            + folder + "</dir>\n  <cachedir>" + QFile::encodeName(scratch.filePath(QStringLiteral("cache")))
                            + "</cachedir>\n</fontconfig>\n");
        return path;
    };
    const QString dejaVu = fontConfig("dejavu.conf", "/usr/share/fonts/truetype/dejavu");
    const QString liberation = fontConfig("liberation.conf", "/usr/share/fonts/truetype/liberation");
    // Runs the program with the given configuration, a fixed locale and a cache in the scratch
    // folder, so neither the system's fonts nor its cache can take part; output and errors come
    // back together with the exit code.
    const auto run = [&](const QString &config, const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("xdg")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
        EXPECT_TRUE(process.waitForFinished(180000));
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()));
    };
    // Each pack is written under one configuration and verified under the other, in both
    // directions.
    for (const auto &[writtenUnder, verifiedUnder] : {std::pair(dejaVu, liberation), std::pair(liberation, dejaVu)}) {
        SCOPED_TRACE(writtenUnder.toStdString());
        const QString pack = scratch.filePath(QStringLiteral("pack-") + QFileInfo(writtenUnder).baseName());
        const auto written = run(writtenUnder, {QStringLiteral("--database"), fixture.tcpName(), QStringLiteral("--audit-pack"), pack});
        ASSERT_EQ(written.first, 0) << written.second.toStdString();
        const QByteArray pdf = readFile(pack + QStringLiteral("/report.pdf"));
        // The report's fonts are named inside the PDF; Liberation must appear and DejaVu must not,
        // even under the configuration that offers DejaVu alone.
        EXPECT_TRUE(pdf.contains("LiberationSans")) << "the report is not drawn with its own fonts";
        EXPECT_TRUE(pdf.contains("LiberationSerif-Bold"));
        EXPECT_FALSE(pdf.contains("DejaVu"));

        // Verification runs in a separate process under the other configuration and must still
        // find the pages as the report of the figures.
        const auto verified = run(verifiedUnder, {QStringLiteral("--verify-pack"), pack, QStringLiteral("--database"), fixture.tcpName()});
        EXPECT_EQ(verified.first, 0) << verified.second.toStdString();
        EXPECT_TRUE(verified.second.startsWith(QStringLiteral("pack intact; figures unchanged (2 providers, 5 visits)\n")))
            << verified.second.toStdString();
        DatabaseConnection connection;
        connection.setDatabaseName(fixture.tcpName());
        // The pack also verifies in this process, under its own configuration.
        const PackVerification here = verify(connection, pack);
        EXPECT_EQ(here.outcome, PackVerification::Intact) << here.report.toStdString();
    }
}

// Provider tables the grid accepts hold an id twice (a view, a table without a key) and rows
// without one (shown under "all"): packs of them are written and verify intact on every schema,
// and a change is named for the row in the grid's order.
class PackProviderTables : public SuiteApplication<QGuiApplication>,
                           public testing::WithParamInterface<std::tuple<SchemaVariant, ProviderColumns>>
{
};

TEST_P(PackProviderTables, RepeatedAndMissingIdsWriteAndVerify)
{
    // Each pair of schema variant and provider column type runs this test once.
    const auto [variant, providerColumns] = GetParam();
    PracticeData data = practice();
    // Provider 1 appears twice with the same name, provider 2 twice with different names, and two
    // rows carry no id.
    data.providers.push_back({1, QStringLiteral("First, MD"), 1});     // the same row twice
    data.providers.push_back({2, QStringLiteral("Second (view)"), 1}); // one id, another name
    data.providers.push_back({std::nullopt, QStringLiteral("No id"), 1});
    data.providers.push_back({std::nullopt, QStringLiteral("No id"), 1});
    FixtureOptions options;
    options.variant = variant;
    options.providerColumns = providerColumns;
    PracticeFixture fixture(QStringLiteral("pack-ids"), data, options);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all" : "filtered");
        PackParameters parameters = quarter();
        parameters.all = all;
        const QString pack = parent.filePath(all ? QStringLiteral("all") : QStringLiteral("filtered"));
        const AuditManifest written = writeAuditPack(connection, parameters, pack, QStringLiteral("test"));
        // With all rows the six are written; filtered, the two rows without an id drop out and
        // four remain.
        EXPECT_EQ(written.providers.size(), all ? 6 : 4);
        const PackVerification result = verify(connection, pack);
        EXPECT_EQ(result.outcome, PackVerification::Intact) << result.report.toStdString();
    }
    // One more visit of provider 1: both of its rows name it, in their order.
    isql(fixture, QStringLiteral("INSERT INTO archive_transactions (transaction_id, cptcode, date1, p_addr_id, rend_addr_id, "
                                 "ins_carrier_code) VALUES (90, '99213', '2010-11-20', %1, %1, 'BCBS');")
                      .arg(providerColumns == ProviderColumns::Text ? QStringLiteral("'1'") : QStringLiteral("1")));
    const PackVerification changed = verify(connection, parent.filePath(QStringLiteral("all")));
    EXPECT_EQ(changed.outcome, PackVerification::FiguresChanged) << changed.report.toStdString();
    // Each of provider 1's two rows is named, each with its total rising from 3 to 4.
    EXPECT_EQ(changed.report.count(QStringLiteral("provider 1 (First, MD):\n  Total Billed: 3 → 4\n")), 2)
        << changed.report.toStdString();
    // The rows without an id have no visits of provider 1, so they are not named in the change.
    EXPECT_FALSE(changed.report.contains(QStringLiteral("No id"))) << changed.report.toStdString();
}

// Three schema variants times two provider column types give six instances of the suite.
INSTANTIATE_TEST_SUITE_P(AllSchemas, PackProviderTables,
                         testing::Combine(testing::Values(SchemaVariant::Dialect3Date, SchemaVariant::Dialect3Timestamp,
                                                          SchemaVariant::Dialect1),
                                          testing::Values(ProviderColumns::Integer, ProviderColumns::Text)));

// The backup a pack was made from is read back as written, and every field of it is checked.
TEST(PackManifest, TheBackupRecordReadsBackAndIsCheckedStrictly)
{
    // A manifest filled only as far as reading requires, with the program's own statement and its
    // hash.
    AuditManifest manifest;
    manifest.createdUtc = QStringLiteral("2026-12-12T21:04:05Z");
    manifest.statementText = VisitQuery::statementText();
    manifest.statementSha256 = sha256Hex(manifest.statementText.toUtf8());
    // One entry for each file a pack holds, so the file list passes reading.
    for (const QString &name : auditPackFiles())
        manifest.files << PackFile{name, 0, QString(64, u'0')};
    const AuditManifest live = manifestFromJson(manifest.toJson());
    // With no backup set, reading gives none and the key is left out of the JSON altogether.
    EXPECT_FALSE(live.backup.has_value());
    EXPECT_FALSE(manifest.toJson().contains("\"backup\"")) << "a pack from a live database is written as before";
    // The second source leaves its database name and time empty, so empty texts must also read
    // back as written.
    for (const PackBackupSource &source :
         {PackBackupSource{QStringLiteral("/backups/medical-20190331.fbk"), 123456, QString(64, u'a'),
                           QStringLiteral("/srv/medical.gdb"), QStringLiteral("Sun Mar 31 23:05:12 2019")},
          PackBackupSource{QStringLiteral("/b.fbk"), 0, QString(64, u'0'), QString(), QString()}}) {
        manifest.backup = source;
        EXPECT_EQ(manifestFromJson(manifest.toJson()).backup, source);
    }

    using Edit = std::function<void(QJsonObject &backup, QJsonObject &database)>;
    // Each case breaks one field of the backup record; reading must refuse it with the named
    // reason.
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
        // QJsonObject is a value, so each level is taken out, edited and put back in turn.
        QJsonObject root = QJsonDocument::fromJson(manifest.toJson()).object();
        QJsonObject database = root.value("database").toObject();
        QJsonObject backup = database.value("backup").toObject();
        // The backup goes back into the database object before the edit, so an edit of the
        // database object starts from the record as written.
        database.insert("backup", backup);
        c.edit(backup, database);
        // Only when the edit left an object at the backup key is the edited record put back; the
        // "not an object" case keeps its text.
        if (database.value("backup").isObject())
            database.insert("backup", backup);
        root.insert("database", database);
        try {
            manifestFromJson(QJsonDocument(root).toJson());
            // Reaching this line means the broken record was read without an error.
            ADD_FAILURE() << "read";
        } catch (const ManifestError &e) {
            EXPECT_EQ(e.kind(), ManifestError::NotAPack);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
    }
}

} // namespace

namespace {

// Waits up to two minutes, expects a normal exit and returns standard output only; errors of the
// tool are not returned.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return process.readAllStandardOutput();
}

// The report as qpdf --qdf writes it (content streams uncompressed, one object a line), the
// content stream of page 1 edited, and the lengths and offsets fixed by fix-qdf: what a forger
// does with a text editor.
QByteArray editedReport(const QByteArray &pdf, const std::function<QByteArray(const QByteArray &content)> &edit)
{
    // qpdf's QDF form leaves content streams uncompressed and marks each page's content with a
    // comment, which the edit finds below.
    QTemporaryDir scratch;
    const QString in = scratch.filePath(QStringLiteral("in.pdf")), qdf = scratch.filePath(QStringLiteral("qdf.pdf"));
    writeFile(in, pdf);
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), in, qdf});
    QByteArray file = readFile(qdf);
    const qsizetype marker = file.indexOf("%% Contents for page 1");
    EXPECT_GE(marker, 0);
    // 7 is the length of "stream\n", so start is the first byte of page 1's content and end the
    // start of its endstream.
    const qsizetype start = file.indexOf("stream\n", marker) + 7;
    const qsizetype end = file.indexOf("endstream", start);
    file.replace(start, end - start, edit(file.mid(start, end - start)));
    writeFile(qdf, file);
    // The second tool recomputes stream lengths and offsets, so the edited file is again a valid
    // PDF; its standard output is that file.
    return runTool(QStringLiteral("fix-qdf"), {qdf});
}

// The glyph (4 hex digits) that font resource `font` of page 1 draws `character` with, read from
// the font's /ToUnicode map (Qt writes one range of glyphs numbered from 1).
QByteArray glyphOf(const QByteArray &qdf, const QByteArray &font, QChar character)
{
    // The font resource's object number is taken from the first match in the file, so the search
    // assumes the name is given on page 1.
    const QRegularExpressionMatch resource = QRegularExpression(QStringLiteral("/%1 (\\d+) 0 R").arg(QString::fromLatin1(font)))
                                                 .match(QString::fromLatin1(qdf));
    if (!resource.hasMatch())
        return {};
    const qsizetype object = qdf.indexOf("\n" + resource.captured(1).toLatin1() + " 0 obj");
    // The /ToUnicode reference is sought in the 2000 bytes after the font's object.
    const QRegularExpressionMatch map = QRegularExpression(QStringLiteral("/ToUnicode (\\d+) 0 R")).match(QString::fromLatin1(qdf.mid(object, 2000)));
    const qsizetype cmap = qdf.indexOf("\n" + map.captured(1).toLatin1() + " 0 obj");
    // Qt's range maps glyph 0001 onward, one entry per glyph, in brackets; only the first such
    // range within 20000 bytes of the map is read.
    const QRegularExpressionMatch range = QRegularExpression(QStringLiteral("<0001> <[0-9a-fA-F]{4}> \\[([^\\]]*)\\]"))
                                              .match(QString::fromLatin1(qdf.mid(cmap, 20000)));
    const QStringList codes = range.captured(1).split(u' ', Qt::SkipEmptyParts);
    // The character's code as four upper-case hex digits in angle brackets, the form of the map's
    // entries.
    const QString wanted = QStringLiteral("<%1>").arg(character.unicode(), 4, 16, QChar(u'0')).toUpper();
    for (qsizetype i = 0; i < codes.size(); ++i)
        if (codes.at(i).toUpper() == wanted)
            return QStringLiteral("%1").arg(i + 1, 4, 16, QChar(u'0')).toLatin1();
    return {};
}

} // namespace

// A report can show other marks than the text it extracts. Each forgery below keeps the text
// Poppler extracts exactly the report's, and each is found by how its page looks, offline and
// against the database.
TEST_F(PackVerifier, AReportThatShowsOtherFiguresThanItsTextIsAltered)
{
    PracticeFixture fixture(QStringLiteral("pack-look"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString original = parent.filePath(QStringLiteral("original"));
    writeAuditPack(connection, quarter(), original, QStringLiteral("test"));
    const QByteArray honest = readFile(original + QStringLiteral("/report.pdf"));
    // An edit that changes nothing gives the report in QDF form, the starting point the forgeries
    // share.
    const QByteArray qdf = editedReport(honest, [](const QByteArray &content) { return content; });
    // The words of the QDF form must be the honest report's, so any difference later comes from a
    // forgery.
    ASSERT_EQ(pdfPageWords(qdf), pdfPageWords(honest)) << "qpdf --qdf changed what the report says";
    // Two fill colour operators the report's content holds; the colour case swaps one for the
    // other.
    const QByteArray red = "1 0.501960813 0.501960813 scn", green = "0.501960813 1 0.501960813 scn";
    // Provider 1's "% MCD Billed" is 50.0%: its "5" drawn as a "2", the extractor told "5".
    const QByteArray five = glyphOf(qdf, "F7", u'5'), two = glyphOf(qdf, "F7", u'2'), zero = glyphOf(qdf, "F7", u'0');
    ASSERT_FALSE(five.isEmpty());
    // Replaces only the first occurrence, and fails the test when the text to replace is missing.
    const auto replaced = [](QByteArray content, const QByteArray &from, const QByteArray &to) {
        EXPECT_TRUE(content.contains(from)) << from.toStdString();
        return content.replace(content.indexOf(from), from.size(), to);
    };
    // A stroke in the shape of a "7", drawn where a figure is.
    const QByteArray seven = "q /CSp CS 0 0 0 SCN 20 w 9000 -2000 m 9080 -2000 l 9030 -2160 l S Q\n";
    const std::vector<std::pair<const char *, std::function<QByteArray(const QByteArray &)>>> forgeries = {
        {"the figures' text drawn invisible, other figures drawn over it as paths",
         [&](const QByteArray &content) { return QByteArray(content).replace("BT\n", "BT\n3 Tr\n") + seven; }},
        {"the page painted white and other figures drawn on it",
         [&](const QByteArray &content) { return content + "q /CSp cs 1 1 1 scn 0 0 13200 10200 re f Q\n" + seven; }},
        {"the glyphs of other digits with /ActualText giving the real ones",
         [&](const QByteArray &content) {
             const QByteArray shown = "<" + five + "> Tj\n", next = "<" + zero + "> Tj\n";
             // The first place the glyph of "5" is shown; the marked span opens at the start of
             // its line.
             const qsizetype at = content.indexOf(shown);
             EXPECT_GE(at, 0);
             const qsizetype lineStart = content.lastIndexOf('\n', at) + 1;
             // The glyph of "2" is drawn inside a span whose /ActualText says "5", so extractors
             // that honour the span still report "5".
             return replaced(QByteArray(content).insert(lineStart, "/Span <</ActualText (5)>> BDC\n"), shown,
                             "<" + two + "> Tj\nEMC\n");
         }},
        {"a share below 20 % shown in the green of 30 % and over", [&](const QByteArray &content) { return replaced(content, red, green); }},
    };
    for (const auto &[name, edit] : forgeries) {
        SCOPED_TRACE(name);
        QTemporaryDir scratch;
        const QString pack = scratch.filePath(QStringLiteral("pack"));
        copyPack(original, pack);
        // Each forgery starts from the honest report, not from the QDF form made above.
        const QByteArray forged = editedReport(honest, edit);
        // Every forgery must extract as the honest report's words, so text comparison alone cannot
        // find it.
        EXPECT_EQ(pdfPageWords(forged), pdfPageWords(honest)) << "the forgery does not extract as the report";
        forgeFile(pack, QStringLiteral("report.pdf"), forged);
        const PackCheck offline = checkPackFiles(pack);
        const PackVerification online = verify(connection, pack);
        // The check of the files alone and the full verification must both refuse the report for
        // its look.
        for (const PackVerification &result : {offline.failure, online}) {
            EXPECT_EQ(result.outcome, PackVerification::Altered) << result.report.toStdString();
            EXPECT_TRUE(result.report.contains(QStringLiteral(
                "report.pdf: does not print the manifest's figures: page 1 does not look like the report of the figures")))
                << result.report.toStdString();
        }
    }
}

// A file that cannot be read is reported as unreadable, with its own exit status, never as
// altered; a folder that cannot be listed likewise. The system's errors are injected with strace
// into bresolan-report (every read of a pack file, every listing of the folder fails with EIO).
TEST_F(PackVerifier, ReadErrorsAreUnreadableNotAltered)
{
    PracticeFixture fixture(QStringLiteral("pack-eio"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir scratch;
    const QString pack = scratch.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));
    // Only calls on `paths` (strace -P follows their descriptors) fail.
    const auto run = [&](const QString &injection, const QStringList &paths) {
        // strace writes its trace to /dev/null; each -P limits injection to calls on that path and
        // the descriptors opened for it.
        QString options = "-o /dev/null -e " + injection;
        for (const QString &path : paths)
            options += " -P '" + path + "'";
        QProcess process;
        // The program runs offline under strace through bash, so no database takes part and only
        // reading can fail.
        process.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), underStrace(options) + "'" BRESOLAN_BIN_DIR "/bresolan-report' --verify-pack '" + pack
                                                 + "' --offline"});
        EXPECT_TRUE(process.waitForFinished(180000));
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()));
    };
    // With nothing injected the same command must succeed, so any failure below comes from the
    // injected error.
    const auto clean = run(QStringLiteral("trace=none"), {pack});
    ASSERT_EQ(clean.first, 0) << clean.second.toStdString();
    for (const char *name : {"manifest.json", "report.pdf", "visits.csv"}) {
        SCOPED_TRACE(name);
        // Every pread64 on this one file fails with EIO; the output must name only that file, as
        // unreadable.
        const auto eio = run(QStringLiteral("inject=pread64:error=EIO"), {pack + u'/' + QLatin1String(name)});
        // Exit status 7 is the one these runs expect for an unreadable pack, apart from that of an
        // altered one.
        EXPECT_EQ(eio.first, 7) << eio.second.toStdString();
        EXPECT_EQ(eio.second, QStringLiteral("pack unreadable\n%1: cannot be read (Input/output error)\n").arg(QLatin1String(name)));
    }
    // The manifest and every file read; only the listing fails.
    const auto unlisted = run(QStringLiteral("inject=getdents64:error=EIO"), {pack});
    EXPECT_EQ(unlisted.first, 7) << unlisted.second.toStdString();
    EXPECT_EQ(unlisted.second, QStringLiteral("pack unreadable\nthe folder cannot be listed (Input/output error)\n"))
        << unlisted.second.toStdString();
}

// What was read is the file: one that grew or shrank after it was opened is changed, not read
// to its old size and passed.
TEST(PackFolderReading, AFileThatGrowsOrShrinksWhileReadIsChanged)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("visits.csv"));
    // Each case changes the file once while it is being read, or not at all; the text is the
    // message expected, or null when the read must pass.
    const std::vector<std::tuple<const char *, std::function<void()>, const char *>> cases = {
        {"grows", [&] { QFile f(path); ASSERT_TRUE(f.open(QIODevice::Append)); f.write("more\r\n"); }, "grew while it was read"},
        {"shrinks", [&] { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 3), 0); }, "became shorter while it was read"},
        {"stays", [] {}, nullptr},
    };
    for (const auto &[name, change, expected] : cases) {
        SCOPED_TRACE(name);
        // Three mebibytes, so the read takes more than one piece and the change lands between
        // pieces.
        writeFile(path, QByteArray(3 << 20, 'x'));
        const PackFolder folder(scratch.path());
        // The file is opened before it changes, so the reading must compare what it read with the
        // file as opened.
        const std::unique_ptr<PackFileHandle> file = folder.open(QStringLiteral("visits.csv"));
        bool changed = false;
        try {
            file->readPieces([&](QByteArrayView) {
                // std::exchange returns false only on the first piece, so the change runs once.
                if (!std::exchange(changed, true))
                    change();
            });
            // Reaching here means no problem was raised, which only the unchanged case expects.
            EXPECT_EQ(expected, nullptr);
        } catch (const PackFileProblem &problem) {
            ASSERT_NE(expected, nullptr) << problem.message().toStdString();
            EXPECT_EQ(problem.message(), QString::fromUtf8(expected));
        }
    }
}

// The check asks its stop signal between files and between the report's pages, and ends there
// when asked (Esc in the window): at every point it asks, never past it.
TEST_F(PackVerifier, TheCheckEndsWhereItIsAskedToStop)
{
    PracticeFixture fixture(QStringLiteral("pack-stop"), practice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir scratch;
    const QString pack = scratch.filePath(QStringLiteral("pack"));
    writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));
    int asked = 0;
    // The callback never asks to stop, since the count is never below 0, and counts how often the
    // check asks; the pack must pass.
    ASSERT_TRUE(checkPackFiles(pack, {}, [&] { return ++asked < 0; }).manifest);
    // Every file and the report's page give at least six points where the check asks.
    ASSERT_GE(asked, 6) << "every file and the report's page";
    // For each point the check asks at, that point asks it to stop; the check must throw
    // PackCheckStopped and ask no more after that.
    for (int stopAt = 1; stopAt <= asked; ++stopAt) {
        SCOPED_TRACE(stopAt);
        int calls = 0;
        EXPECT_THROW(checkPackFiles(pack, {}, [&] { return ++calls == stopAt; }), PackCheckStopped);
        EXPECT_EQ(calls, stopAt);
    }
}
