// An audit pack written from a fixture, verified, and verified again after the archive and the
// pack's files change under it.
#include "audit/AuditPackVerifier.h"
#include "audit/AuditPackWriter.h"
#include "CountingPractice.h"
#include "db/DatabaseConnection.h"
#include "PracticeFixture.h"
#include "SuiteApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <map>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// Midnight of the given day; every visit date in the small practice and both bounds of the quarter
// are built here, so all of them fall on whole days.
QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Three providers and two carriers, with a non-ASCII name to test that names survive the files and
// the report. The fields run code, date, billed-by, rendered-by, carrier, other carrier. Visit 3
// is billed by 1 but rendered by 2, and is Medicaid only through its second carrier. So provider 1
// bills 3 visits, 2 of them Medicaid (66.7 %), and renders 2, 1 of them Medicaid (50 %). Across
// the practice, 2 of 5 billed visits are Medicaid (40 %).
PracticeData smallPractice()
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("Zoë Ümlaut, PA-C"), 1}, {2, QStringLiteral("Second"), 1},
                      {3, QStringLiteral("Third"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}, {QStringLiteral("BCBS"), QStringLiteral("BL")}};
    data.transactions = {
        {QStringLiteral("99213"), at(2010, 10, 4), 1, 1, QStringLiteral("MCD"), {}},
        {QStringLiteral("99213"), at(2010, 10, 5), 1, 1, QStringLiteral("BCBS"), {}},
        {QStringLiteral("99214"), at(2010, 11, 5), 1, 2, QStringLiteral("BCBS"), QStringLiteral("MCD")},
        {QStringLiteral("99395"), at(2010, 12, 1), 3, 3, {}, {}},
        {QStringLiteral("99395"), at(2010, 12, 2), 3, 3, QStringLiteral("BCBS"), {}},
    };
    return data;
}

// The fourth quarter of 2010, formatted for US English. `to` is midnight of the 31st, and every
// visit in the small practice lies before it.
PackParameters quarter()
{
    PackParameters p;
    p.from = at(2010, 10, 1);
    p.to = at(2010, 12, 31);
    p.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return p;
}

// The file check runs first. When it could not read a manifest, its own failure is the result and
// the database is never touched. Otherwise its parsed manifest is what the database is compared
// against.
PackVerification verify(DatabaseConnection &connection, const QString &folder)
{
    const PackCheck check = checkPackFiles(folder);
    if (!check.manifest)
        return check.failure;
    return compareWithDatabase(connection, check);
}

// The printed report lays out text, which needs the application's fonts.
class AuditPack : public SuiteApplication<QGuiApplication>
{
};

// Prefixes a CONNECT to the fixture's database and appends COMMIT, so the edits are committed
// before the next verification reads the archive.
void isql(const PracticeFixture &fixture, const QString &statements)
{
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n%2\nCOMMIT;\nQUIT;\n")
                      .arg(fixture.tcpName(), statements));
}

TEST_F(AuditPack, WrittenVerifiedAndChangesNamed)
{
    const PracticeData data = smallPractice();
    PracticeFixture fixture(QStringLiteral("audit-pack"), data);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));

    // The target folder does not exist yet; writeAuditPack creates it.
    const AuditManifest manifest = writeAuditPack(connection, quarter(), pack, QStringLiteral("test"));
    // Writing must leave no transaction open on the connection.
    EXPECT_FALSE(connection.hasTransaction());
    // The parent folder holds nothing but the pack afterwards, with no hidden or temporary
    // leftovers beside it.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"pack"});
    EXPECT_EQ(QDir(pack).entryList(QDir::Files, QDir::Name),
              QStringList({"manifest.json", "providers.csv", "providers.xls", "report.pdf", "visits.csv"}));
    // The folder is what the umask gives any folder the user makes, less what others and the
    // group could write or read beyond 0750: the visit lines identify patients.
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("plain")));
    // The expected mode is that of a folder made with the current umask, masked to 0750. With
    // umask 022, for example, the plain folder is 0755, so the pack must be exactly 0750.
    struct stat packStatus{}, plainStatus{};
    ASSERT_EQ(::stat(QFile::encodeName(pack).constData(), &packStatus), 0);
    ASSERT_EQ(::stat(QFile::encodeName(parent.filePath(QStringLiteral("plain"))).constData(), &plainStatus), 0);
    EXPECT_EQ(packStatus.st_mode & 07777, plainStatus.st_mode & 0750);
    QDir(parent.path()).rmdir(QStringLiteral("plain"));
    // The figures recorded are the fixture's own counts.
    const auto expected = expectedCounts(data, SchemaVariant::Dialect3Date, QDate(2010, 10, 1), QDate(2010, 12, 31));
    // One row per provider. The figures are compared field by field against counts computed from
    // the fixture data itself, in the order total billed, Medicaid billed, total rendered,
    // Medicaid rendered.
    ASSERT_EQ(manifest.providers.size(), 3);
    for (const PackFigureRow &row : manifest.providers) {
        const Counts &c = expected.at(row.id);
        EXPECT_EQ(Counts({static_cast<qint32>(row.totalBilled), static_cast<qint32>(row.mcBilled),
                          static_cast<qint32>(row.totalRender), static_cast<qint32>(row.mcRender)}), c) << row.id;
    }
    EXPECT_EQ(manifest.providers[0].name, QStringLiteral("Zoë Ümlaut, PA-C"));
    // Provider 1 lists visits 1–3, provider 2 lists visit 3, and provider 3 lists visits 4 and 5,
    // so the total is 6.
    EXPECT_EQ(manifest.visits, 6); // visit 3 is listed for provider 1 (billed) and 2 (rendered)
    QFile json(pack + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    // Reading the manifest back must give the same provider rows as the one writeAuditPack
    // returned.
    const AuditManifest read = manifestFromJson(json.readAll());
    EXPECT_EQ(read.providers, manifest.providers);
    EXPECT_EQ(read.from, at(2010, 10, 1));
    EXPECT_EQ(read.databaseName, fixture.tcpName());
    EXPECT_EQ(read.dialect, 3);
    // Four files are recorded: every file in the pack except manifest.json itself.
    EXPECT_EQ(read.files.size(), 4);

    // The archive has not changed, so the figures match and the report names both databases. Each
    // name is fixture.tcpName(), because the pack was written through this same connection.
    PackVerification unchanged = verify(connection, pack);
    EXPECT_EQ(unchanged.outcome, PackVerification::Intact) << unchanged.report.toStdString();
    EXPECT_EQ(unchanged.report, "pack intact; figures unchanged (3 providers, 6 visits)\n"
                                "providers.xls: also byte for byte what this build writes for the figures\n"
                                "unsigned: the pack has no manifest.sig and no manifest.tsr\n"
                                "the pack says it was made from: " + fixture.tcpName() + "\ncompared with: " + fixture.tcpName() + "\n");

    // A new Medicaid visit for 2, a corrected carrier on one of 1's visits, a deleted visit of 3.
    isql(fixture, QStringLiteral("INSERT INTO archive_transactions VALUES (50, '99213', '2010-12-20', 2, 2, 'MCD', NULL);\n"
                                 "UPDATE archive_transactions SET ins_carrier_code = 'MCD' WHERE transaction_id = 2;\n"
                                 "DELETE FROM archive_transactions WHERE transaction_id = 5;"));
    // Visit 2 now counts as Medicaid for provider 1, so the report lists it twice: once as the old
    // line that disappeared and once as the new line that appeared. Billed totals stay at 5 (visit
    // 50 added, visit 5 removed), while Medicaid billed goes from 2 to 4, that is 40 % to 80 %. A
    // zero share prints as ".0%".
    const PackVerification changed = verify(connection, pack);
    EXPECT_EQ(changed.outcome, PackVerification::FiguresChanged);
    // Worked out by hand from the rows: visit 2 is now Medicaid (1 billed and rendered it), 50 is
    // new for 2, 5 of 3 is gone; a changed visit is one line gone and one line new.
    EXPECT_EQ(changed.report,
              "figures differ from the pack's (then → now)\n"
              "provider 1 (Zoë Ümlaut, PA-C):\n"
              "  Medicaid Billed: 2 → 3\n  % MCD Billed: 66.7% → 100.0%\n"
              "  Medicaid Rendered: 1 → 2\n  % MCD Render: 50.0% → 100.0%\n"
              "provider 2 (Second):\n"
              "  Total Billed: 0 → 1\n  Medicaid Billed: 0 → 1\n  % MCD Billed: .0% → 100.0%\n"
              "  Total Rendered: 1 → 2\n  Medicaid Rendered: 1 → 2\n"
              "provider 3 (Third):\n"
              "  Total Billed: 2 → 1\n  Total Rendered: 2 → 1\n"
              "totals:\n"
              "  Medicaid Billed: 2 → 4\n  % MCD Billed: 40.0% → 80.0%\n"
              "  Medicaid Rendered: 2 → 4\n  % MCD Render: 40.0% → 80.0%\n"
              "visits that appeared: 2\n"
              "  \"1\",\"Zoë Ümlaut, PA-C\",\"Yes\",\"Yes\",\"Primary carrier\",\"2\",\"99213\",\"2010-10-05\",\"1\",\"1\",\"MCD\",\"\"\n"
              "  \"2\",\"Second\",\"Yes\",\"Yes\",\"Primary carrier\",\"50\",\"99213\",\"2010-12-20\",\"2\",\"2\",\"MCD\",\"\"\n"
              "visits that disappeared: 2\n"
              "  \"1\",\"Zoë Ümlaut, PA-C\",\"Yes\",\"Yes\",\"No\",\"2\",\"99213\",\"2010-10-05\",\"1\",\"1\",\"BCBS\",\"\"\n"
              "  \"3\",\"Third\",\"Yes\",\"Yes\",\"No\",\"5\",\"99395\",\"2010-12-02\",\"3\",\"3\",\"BCBS\",\"\"\n"
              "providers.xls: also byte for byte what this build writes for the figures\n"
              "unsigned: the pack has no manifest.sig and no manifest.tsr\n"
              "the pack says it was made from: " + fixture.tcpName() + "\ncompared with: " + fixture.tcpName() + "\n");
    // A failed comparison must also close its transaction.
    EXPECT_FALSE(connection.hasTransaction());

    // The pack's own files.
    QFile csv(pack + QStringLiteral("/providers.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadWrite));
    QByteArray bytes = csv.readAll();
    // Byte 5 is replaced with 'x', or with 'y' when it already is 'x', so the contents always
    // differ. The length stays the same, so writing over from offset 0 needs no truncation.
    bytes[5] = bytes[5] == 'x' ? 'y' : 'x';
    csv.seek(0);
    csv.write(bytes);
    csv.close();
    const PackVerification edited = verify(connection, pack);
    // The report names only the altered file and stops there, with no figures compared.
    EXPECT_EQ(edited.outcome, PackVerification::Altered);
    EXPECT_EQ(edited.report, "pack altered\nproviders.csv: contents changed (SHA-256 differs)\n");
    // A deleted file is reported as missing rather than as changed.
    ASSERT_TRUE(QFile::remove(pack + QStringLiteral("/visits.csv")));
    EXPECT_NE(verify(connection, pack).report.indexOf(QStringLiteral("visits.csv: missing")), -1);
}

TEST_F(AuditPack, TakenTargetsNewerFormatsAndNonPacks)
{
    PracticeFixture fixture(QStringLiteral("audit-pack-bad"), smallPractice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString taken = parent.filePath(QStringLiteral("taken"));
    // An existing folder that already holds someone else's file.
    QDir().mkpath(taken);
    QFile other(taken + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();
    // writeAuditPack must refuse by throwing PackWriteFailure. Any other exception type escapes
    // and fails the test.
    try {
        writeAuditPack(connection, quarter(), taken, QStringLiteral("test"));
        ADD_FAILURE() << "wrote into a folder that is not empty";
    } catch (const PackWriteFailure &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is not an empty folder"))) << e.message().toStdString();
    }
    // The refusal leaves the foreign file alone and writes nothing beside it.
    EXPECT_EQ(QDir(taken).entryList(QDir::Files), QStringList{"notes.txt"});
    // No partial pack is left anywhere under the parent.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"taken"});

    // An empty folder is fine; a newer format or a stranger's JSON is not a pack we can check.
    const QString empty = parent.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // An existing but empty folder is accepted as the target.
    writeAuditPack(connection, quarter(), empty, QStringLiteral("test"));
    QFile json(empty + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    QByteArray text = json.readAll();
    json.close();
    // Truncate is needed because the replacement text can be shorter than the old manifest.
    const auto rewrite = [&](const QByteArray &bytes) {
        QFile out(empty + QStringLiteral("/manifest.json"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    // Only the format tag changes. The check must reject it by naming both the found format and
    // the one it reads, rather than going on to compare files.
    rewrite(QByteArray(text).replace("bresolan-audit-pack/1", "bresolan-audit-pack/2"));
    EXPECT_EQ(checkPackFiles(empty).failure.outcome, PackVerification::NotAPack);
    EXPECT_EQ(checkPackFiles(empty).failure.report,
              "not an audit pack: format \"bresolan-audit-pack/2\" is newer than this program reads (bresolan-audit-pack/1)\n");
    // This is valid JSON with no pack format, so it is still not a pack.
    rewrite("{\"hello\": 1}");
    EXPECT_EQ(checkPackFiles(empty).failure.outcome, PackVerification::NotAPack);
}

// Records of a CSV text, quotes respected: a quoted field may hold commas, quotes (doubled)
// and line breaks; records end in CR LF.
std::vector<QStringList> csvRecords(const QString &text)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    // A small state machine. `quoted` is true between an opening quote and its closing quote, and
    // `field` collects the characters of the current field.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote, and the second one is
            // skipped. For example, "a""b" becomes a"b.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record << field;
            records.push_back(record);
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // The text must end right after a record's CR LF, outside quotes. Otherwise the trailing field
    // or record is reported and dropped.
    EXPECT_FALSE(quoted) << "a quote left open";
    EXPECT_TRUE(field.isEmpty() && record.isEmpty()) << "the last record has no CR LF";
    return records;
}

// Parameterised on schema variant and provider column type; the instantiation at the end runs all
// 3 × 2 combinations.
class AuditPackInvariant : public SuiteApplication<QGuiApplication>,
                           public testing::WithParamInterface<std::tuple<SchemaVariant, ProviderColumns>>
{
};

// The pack of a practice as real archives hold it: its figures are the fixture's counts, its
// visit list holds exactly the counted visits (notes with line breaks, quotes and commas as
// stored, binary tags in hexadecimal).
TEST_P(AuditPackInvariant, FiguresAndVisitsAreTheFixturesOwn)
{
    // `extraColumns` is set so the archive holds more columns than the pack reads.
    const auto [variant, providerColumns] = GetParam();
    const PracticeData data = mixedArchivePractice();
    FixtureOptions options;
    options.variant = variant;
    options.providerColumns = providerColumns;
    options.extraColumns = true;
    PracticeFixture fixture(QStringLiteral("audit-pack-schemas"), data, options);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    QTemporaryDir parent;
    const QString pack = parent.filePath(QStringLiteral("pack"));
    PackParameters parameters = quarter();
    // With `all` set, the manifest also holds a row named "No Id Yet", which is checked below to
    // carry only zeros.
    parameters.all = true;
    const AuditManifest manifest = writeAuditPack(connection, parameters, pack, QStringLiteral("test"));

    const std::optional<QDate> fromDay = parameters.from->date(), toDay = parameters.to->date();
    const auto expected = expectedCounts(data, variant, fromDay, toDay);
    int withoutId = 0;
    for (const PackFigureRow &row : manifest.providers) {
        const Counts figures{static_cast<qint32>(row.totalBilled), static_cast<qint32>(row.mcBilled),
                             static_cast<qint32>(row.totalRender), static_cast<qint32>(row.mcRender)};
        // That row has no id that could be looked up in the expected counts, so it is matched by
        // its name instead.
        if (row.name == QLatin1String("No Id Yet")) {
            ++withoutId;
            EXPECT_EQ(figures, Counts{});
            continue;
        }
        ASSERT_TRUE(expected.count(row.id)) << row.id;
        EXPECT_EQ(figures, expected.at(row.id)) << row.id;
    }
    // Exactly one row has no id. Since the total row count is one more than the expected map,
    // every other row must correspond to an expected provider.
    EXPECT_EQ(withoutId, 1);
    EXPECT_EQ(manifest.providers.size(), static_cast<qsizetype>(expected.size()) + 1);

    QFile csv(pack + QStringLiteral("/visits.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The visit list is decoded with the system codec before it is split into records.
    const std::vector<QStringList> records = csvRecords(QStringDecoder(QStringConverter::System).decode(csv.readAll()));
    ASSERT_FALSE(records.empty());
    // The header has 14 fields, and the last two are the note and the tag.
    ASSERT_EQ(records[0].size(), 14);
    EXPECT_EQ(records[0].mid(12), QStringList({"NOTE", "TAG"}));
    // Each line after the header is one visit line, so their number must equal the manifest's
    // visit count.
    EXPECT_EQ(static_cast<qint64>(records.size()) - 1, manifest.visits);
    std::map<int, Counts> listed;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const QStringList &f = records[r];
        ASSERT_EQ(f.size(), 14) << r;
        EXPECT_NE(f[1], QStringLiteral("No Id Yet"));
        const int provider = f[0].toInt();
        // Field 5 is the transaction id, used as a 1-based position in data.transactions. at()
        // throws if the id goes beyond the list.
        const TransactionRow &t = data.transactions.at(static_cast<std::size_t>(f[5].toInt() - 1));
        EXPECT_TRUE(countedInRange(t, variant, fromDay, toDay)) << f[5].toStdString();
        const bool billed = f[2] == QLatin1String("Yes"), rendered = f[3] == QLatin1String("Yes");
        EXPECT_EQ(billed, t.billedBy == provider) << f[5].toStdString();
        EXPECT_EQ(rendered, t.renderedBy == provider) << f[5].toStdString();
        // Field 4 is "No" for a visit that is not Medicaid. Otherwise it names which carrier
        // column made it Medicaid, as in "Primary carrier".
        const bool medicaid = f[4] != QLatin1String("No");
        EXPECT_EQ(medicaid, isMedicaidRow(data, t)) << f[5].toStdString();
        EXPECT_EQ(f[12], t.note.value_or(QString())) << f[5].toStdString();
        // A tag is written as 0x followed by its bytes in upper-case hex; a visit without a tag
        // has an empty field.
        EXPECT_EQ(f[13], t.tag ? QStringLiteral("0x") + QString::fromLatin1(t.tag->toHex().toUpper()) : QString());
        // The listed lines are tallied per provider in the same four counts as the figures.
        Counts &c = listed[provider];
        c.totalBilled += billed;
        c.mcBilled += billed && medicaid;
        c.totalRender += rendered;
        c.mcRender += rendered && medicaid;
    }
    // A provider whose counts are all zero has no visit lines, so those entries are dropped from
    // the expected counts before comparing.
    std::map<int, Counts> nonZero = expected;
    std::erase_if(nonZero, [](const auto &entry) { return entry.second == Counts{}; });
    EXPECT_EQ(listed, nonZero);

    // An unchanged archive verifies as written, whatever its text holds.
    const PackVerification verified = verify(connection, pack);
    EXPECT_EQ(verified.outcome, PackVerification::Intact) << verified.report.toStdString();
}

// Three schema variants times two provider column types: six runs of each test.
INSTANTIATE_TEST_SUITE_P(AllSchemas, AuditPackInvariant,
                         testing::Combine(testing::Values(SchemaVariant::Dialect3Date, SchemaVariant::Dialect3Timestamp,
                                                          SchemaVariant::Dialect1),
                                          testing::Values(ProviderColumns::Integer, ProviderColumns::Text)));

} // namespace
