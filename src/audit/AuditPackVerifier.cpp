#include "audit/AuditPackVerifier.h"

#include "audit/AuditPackWriter.h"
#include "audit/PackFolder.h"
#include "base/PrintableText.h"
#include "audit/PackReading.h"
#include "audit/PackRebuild.h"
#include "audit/PackSealCheck.h"
#include "audit/PackVisits.h"
#include "audit/ReportPdfPages.h"
#include "audit/ReportPdfText.h"
#include "db/DatabaseConnection.h"

#include <QCryptographicHash>

#include <map>
#include <set>

namespace bresolan {

namespace {

// How many differences of one kind are named before only their number is given.
constexpr int kShownDifferences = 5;
// providers.csv, providers.xls and report.pdf of any pack are far below this.
constexpr qint64 kMaxGridFileBytes = 16 * 1024 * 1024;
// manifest.sig and manifest.tsr of a signed pack are far below this.
constexpr qint64 kMaxSignatureBytes = 1024 * 1024;

PackVerification notAPack(const QString &message)
{
    return {PackVerification::NotAPack, message + u'\n'};
}

// A file the system could not read: the pack is neither proven nor found changed.
PackVerification unreadable(const QStringList &reasons)
{
    return {PackVerification::Unreadable, QStringLiteral("pack unreadable\n") + reasons.join(u'\n') + u'\n'};
}

PackVerification altered(const QStringList &reasons)
{
    return {PackVerification::Altered, QStringLiteral("pack altered\n") + reasons.join(u'\n') + u'\n'};
}

QString figureText(qint64 value)
{
    return QString::number(value);
}

// Each column of one provider whose value differs, "Total Billed: 12 → 13".
QStringList figureDifferences(const PackFigureRow &then, const PackFigureRow &now)
{
    QStringList lines;
    const auto compare = [&](const char *caption, const QString &a, const QString &b) {
        if (a != b)
            lines << QStringLiteral("%1: %2 → %3").arg(QString::fromUtf8(caption), printableText(a), printableText(b));
    };
    compare("Provider Name", then.name, now.name);
    compare("Total Billed", figureText(then.totalBilled), figureText(now.totalBilled));
    compare("Medicaid Billed", figureText(then.mcBilled), figureText(now.mcBilled));
    compare("% MCD Billed", then.pctBilled, now.pctBilled);
    compare("Total Rendered", figureText(then.totalRender), figureText(now.totalRender));
    compare("Medicaid Rendered", figureText(then.mcRender), figureText(now.mcRender));
    compare("% MCD Render", then.pctRender, now.pctRender);
    return lines;
}

QString providerLabel(const PackFigureRow &row)
{
    return row.hasId ? QStringLiteral("provider %1 (%2)").arg(row.id).arg(printableText(row.name))
                     : QStringLiteral("provider without an id (%1)").arg(printableText(row.name));
}

// Names the first few of `items`, then how many more there are.
QStringList someOf(const QStringList &items, const QString &indent = {})
{
    QStringList lines = items.mid(0, kShownDifferences);
    if (items.size() > kShownDifferences)
        lines << indent + QStringLiteral("... and %1 more").arg(items.size() - kShownDifferences);
    return lines;
}

// Files a file manager or an operating system puts in any folder it shows; named, never proven,
// and no sign that the pack's own files were changed.
bool isFolderLitter(const QString &name)
{
    static const QStringList names = {QStringLiteral(".DS_Store"), QStringLiteral("Thumbs.db"),
                                      QStringLiteral("ehthumbs.db"), QStringLiteral("desktop.ini"),
                                      QStringLiteral(".directory")};
    return names.contains(name, Qt::CaseInsensitive) || name.startsWith(QLatin1String("._"));
}

// The pack's listed files against its manifest and its figures; the reasons found, each file
// once. `notes` gets what is proven beyond the content.
QStringList contentReasons(const PackContents &contents, const AuditManifest &manifest, QStringList &notes,
                           const std::function<bool()> &stopped)
{
    QStringList reasons;
    const auto report = [&](const QString &name, const QString &reason) { reasons << name + QStringLiteral(": ") + reason; };
    const ResultsTable table = packFiguresTable(manifest);
    const QString figuresReason = packFigureDisagreement(manifest, table);
    if (!figuresReason.isEmpty())
        reasons << figuresReason;
    const GridSnapshot grid = table.snapshot();
    QStringList sameBytes;
    for (const PackFile &file : manifest.files) {
        if (file.name == QLatin1String("visits.csv"))
            continue; // checked as it was read
        if (stopped && stopped())
            throw PackCheckStopped();
        const auto found = contents.files.find(file.name);
        if (found == contents.files.end())
            continue; // its reading failed, and said why
        const QByteArray &bytes = found->second;
        if (sha256Hex(bytes) != file.sha256) {
            report(file.name, QStringLiteral("contents changed (SHA-256 differs)"));
            continue;
        }
        if (!figuresReason.isEmpty())
            continue; // no figures to prove it by
        QString difference;
        if (file.name == QLatin1String("providers.csv")) {
            difference = firstCsvDifference(bytes, packProvidersCsv(grid));
            if (!difference.isEmpty())
                difference = QStringLiteral("does not hold the manifest's figures: ") + difference;
        } else if (file.name == QLatin1String("providers.xls")) {
            difference = workbookDifference(bytes, grid);
            if (!difference.isEmpty())
                difference = QStringLiteral("does not show the manifest's figures: ") + difference;
            else if (bytes == packProvidersWorkbook(grid))
                sameBytes << file.name;
        } else if (file.name == QLatin1String("report.pdf")) {
            try {
                difference = reportDifference(bytes, manifest, grid, stopped);
            } catch (const PdfTextProblem &problem) {
                difference = problem.message();
            }
            // Its bytes are not compared: they follow the fonts and the order the PDF writer
            // lists them in, which differs from process to process.
            if (!difference.isEmpty())
                difference = QStringLiteral("does not print the manifest's figures: ") + difference;
        }
        if (!difference.isEmpty())
            report(file.name, difference);
    }
    if (reasons.isEmpty() && !sameBytes.isEmpty())
        notes << QStringLiteral("%1: also byte for byte what this build writes for the figures").arg(sameBytes.join(QStringLiteral(", ")));
    return reasons;
}

} // namespace

QString packVerificationHeadline(PackVerification::Outcome outcome)
{
    switch (outcome) {
    case PackVerification::Intact:
        return QStringLiteral("The pack is intact and the database still gives its figures.");
    case PackVerification::FiguresChanged:
        return QStringLiteral("The database no longer gives the pack's figures.");
    case PackVerification::Altered:
        return QStringLiteral("The pack's files were changed since it was written.");
    case PackVerification::Unreadable:
        return QStringLiteral("The pack could not be read, so it was not verified.");
    case PackVerification::NotAPack:
        break;
    }
    return QStringLiteral("This folder is not an audit pack.");
}

namespace {

// Opens the pack's folder and reads its manifest's bytes into `contents`; the failure when either
// cannot be had.
std::optional<PackVerification> readManifestBytes(const QString &path, PackContents &contents)
{
    std::shared_ptr<PackFolder> folder;
    try {
        folder = std::make_shared<PackFolder>(path);
    } catch (const PackFileUnreadable &problem) {
        return unreadable({problem.message()});
    } catch (const PackFileProblem &problem) {
        return notAPack(QStringLiteral("not an audit pack: %1").arg(problem.message()));
    }
    contents.folder = folder;
    try {
        contents.manifestJson = folder->read(QStringLiteral("manifest.json"), -1, AuditManifest::kMaxBytes);
    } catch (const PackFileUnreadable &problem) {
        return unreadable({QStringLiteral("manifest.json: ") + problem.message()});
    } catch (const PackFileProblem &problem) {
        return notAPack(QStringLiteral("not an audit pack: manifest.json ") + problem.message());
    }
    return std::nullopt;
}

// Reads the signature and the timestamp into `contents`: what is wrong with them goes to
// `problems` (a missing one is no problem here), what could not be read to `unread`.
void readSealFiles(const PackFolder &folder, PackContents &contents, QStringList &problems, QStringList &unread)
{
    const auto reserved = [&](const QString &name, std::optional<QByteArray> &into) {
        try {
            into = folder.read(name, -1, kMaxSignatureBytes);
        } catch (const PackFileUnreadable &problem) {
            unread << name + QStringLiteral(": ") + problem.message();
        } catch (const PackFileProblem &problem) {
            if (problem.message() != QLatin1String("missing"))
                problems << name + QStringLiteral(": ") + problem.message();
        }
    };
    reserved(QStringLiteral("manifest.sig"), contents.signature);
    reserved(QStringLiteral("manifest.tsr"), contents.timestamp);
}

// Reads visits.csv within the bound its visit count allows, checking each record as it is read;
// the file stays open in `contents` for the comparison with the database.
void readVisitsFile(const PackFolder &folder, const PackFile &file, const AuditManifest &manifest, PackContents &contents,
                    QStringList &reasons)
{
    const qint64 bound = std::min<qint64>((manifest.visits + 1), qint64(1) << 40) * kMaxVisitRecordBytes;
    std::shared_ptr<PackFileHandle> handle = folder.open(file.name);
    folder.checkSize(*handle, file.size, bound);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    try {
        checkVisitsFile(*handle, manifest, hash);
    } catch (const VisitsDisagreement &disagreement) {
        reasons << disagreement.message();
        return;
    }
    contents.visitsSha256 = QString::fromLatin1(hash.result().toHex());
    if (contents.visitsSha256 != file.sha256)
        reasons << QStringLiteral("visits.csv: contents changed (SHA-256 differs)");
    contents.visits = std::move(handle);
}

// Every file the manifest lists once, each within what the manifest allows it.
void readListedFiles(const PackFolder &folder, const AuditManifest &manifest, PackContents &contents, QStringList &reasons,
                     QStringList &unread, const std::function<bool()> &stopped)
{
    for (const PackFile &file : manifest.files) {
        if (stopped && stopped())
            throw PackCheckStopped();
        try {
            if (file.name == QLatin1String("visits.csv"))
                readVisitsFile(folder, file, manifest, contents, reasons);
            else
                contents.files[file.name] = folder.read(file.name, file.size, kMaxGridFileBytes);
        } catch (const PackFileUnreadable &problem) {
            unread << file.name + QStringLiteral(": ") + problem.message();
        } catch (const PackFileProblem &problem) {
            reasons << file.name + QStringLiteral(": ") + problem.message();
        }
    }
}

// The folder's names that are not the pack's: other files alter it, a file manager's own are
// only noted.
void nameOtherFiles(const QStringList &names, QStringList &reasons, QStringList &notes)
{
    QStringList extra, litter;
    for (const QString &name : names) {
        if (name == QLatin1String("manifest.json") || name == QLatin1String("manifest.sig")
            || name == QLatin1String("manifest.tsr") || auditPackFiles().contains(name))
            continue;
        (isFolderLitter(name) ? litter : extra) << printableText(name);
    }
    if (!extra.isEmpty())
        reasons << someOf(extra).join(QStringLiteral(", ")) + QStringLiteral(": not part of the pack (not listed in the manifest)");
    if (!litter.isEmpty())
        notes << someOf(litter).join(QStringLiteral(", "))
                     + QStringLiteral(": a file manager's own file beside the pack, not part of it (not checked)");
}

} // namespace

PackCheck checkPackFiles(const QString &path, const TrustAnchors &anchors, const std::function<bool()> &stopped)
{
    PackCheck check;
    auto contents = std::make_shared<PackContents>();
    if (std::optional<PackVerification> failure = readManifestBytes(path, *contents)) {
        check.failure = std::move(*failure);
        return check;
    }
    const PackFolder &folder = *contents->folder;
    // The signature and the timestamp, from the same one reading, checked against the very bytes
    // of the manifest before anything is taken from it: a changed manifest is named by its seal.
    QStringList sealProblems, unread;
    readSealFiles(folder, *contents, sealProblems, unread);
    if (!unread.isEmpty()) {
        check.failure = unreadable(unread);
        return check;
    }
    PackSealCheck seal = sealProblems.isEmpty()
                                   ? checkSealFiles(contents->manifestJson, contents->signature, contents->timestamp, anchors)
                                   : PackSealCheck{{}, sealProblems.join(QStringLiteral("; ")), std::nullopt};
    AuditManifest manifest;
    try {
        manifest = manifestFromJson(contents->manifestJson);
    } catch (const ManifestError &e) {
        check.failure = seal.alteredReason.isEmpty() ? notAPack(e.message()) : altered({printableText(seal.alteredReason)});
        return check;
    }

    compareWithCreation(seal, manifest.created());

    QStringList reasons;
    readListedFiles(folder, manifest, *contents, reasons, unread, stopped);
    QStringList names;
    try {
        names = folder.names();
    } catch (const PackFileUnreadable &problem) {
        unread << problem.message();
    } catch (const PackFileProblem &problem) {
        reasons << problem.message();
    }
    if (!unread.isEmpty()) {
        check.failure = unreadable(unread);
        return check;
    }

    QStringList notes;
    nameOtherFiles(names, reasons, notes);
    reasons << contentReasons(*contents, manifest, notes, stopped);
    if (!seal.alteredReason.isEmpty())
        reasons << printableText(seal.alteredReason);
    else
        notes << seal.lines;
    if (!reasons.isEmpty()) {
        check.failure = altered(reasons);
        return check;
    }
    check.manifest = std::move(manifest);
    check.contents = std::move(contents);
    check.notes = notes;
    return check;
}

namespace {

// The visits the database gives now, matched against the pack's visit list as they stream.
struct VisitMatch
{
    std::unique_ptr<VisitRecordKeys> keys; // the pack's visits not yet matched
    QStringList added, removed;            // archive columns since the pack
    qint64 appearedTotal = 0;
    QStringList appeared;                  // the first few visits the pack does not hold
};

// Reads the database as the pack was made and matches each visit line with the pack's.
PackReading matchVisits(DatabaseConnection &connection, const AuditManifest &manifest, const PackContents &contents,
                        VisitMatch &match)
{
    // The pack's archive columns: its header is exactly these (checked already).
    const QStringList &packColumns = manifest.visitColumns;
    PackParameters parameters;
    parameters.from = manifest.from;
    parameters.to = manifest.to;
    parameters.all = manifest.all;
    parameters.locale = QLocale(manifest.locale);
    std::vector<qsizetype> lineColumns; // positions in a database line's values of the compared columns
    return readPackContent(
        connection, parameters,
        [&](const QStringList &columns) {
            std::vector<qsizetype> packFields;
            for (qsizetype i = 0; i < kVisitFixedFields; ++i)
                packFields.push_back(i);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const qsizetype inPack = packColumns.indexOf(columns.at(c));
                if (inPack < 0) {
                    match.added << printableText(columns.at(c));
                    continue;
                }
                lineColumns.push_back(c);
                packFields.push_back(kVisitFixedFields + inPack);
            }
            for (const QString &column : packColumns)
                if (!columns.contains(column))
                    match.removed << printableText(column);
            match.keys = std::make_unique<VisitRecordKeys>(*contents.visits, std::move(packFields), contents.visitsSha256);
        },
        [&](const VisitLine &line) {
            const QList<QByteArray> fields = visitLineFields(line, lineColumns);
            if (match.keys->take(VisitRecordKeys::keyOf(fields)))
                return;
            if (++match.appearedTotal <= kShownDifferences)
                match.appeared << printableText(QString::fromUtf8(csvRecordText(fields).left(300)));
        });
}

// Provider rows paired by id in the grid's order: the n-th row with an id then and the n-th
// row with that id now (rows without an id likewise); then the totals.
QStringList figureChanges(const AuditManifest &manifest, const QList<PackFigureRow> &now, const PackFigureRow &footerNow)
{
    QStringList figures;
    using Key = std::pair<bool, qint32>;
    const auto keyOf = [](const PackFigureRow &row) { return Key(row.hasId, row.hasId ? row.id : 0); };
    std::map<Key, std::vector<qsizetype>> nowRows;
    for (qsizetype i = 0; i < now.size(); ++i)
        nowRows[keyOf(now.at(i))].push_back(i);
    std::map<Key, std::size_t> used;
    std::vector<bool> paired(std::size_t(now.size()), false);
    QStringList changed, gone, newly;
    for (const PackFigureRow &then : manifest.providers) {
        const std::vector<qsizetype> &candidates = nowRows[keyOf(then)];
        std::size_t &next = used[keyOf(then)];
        if (next >= candidates.size()) {
            gone << providerLabel(then) + QStringLiteral(": no longer listed");
            continue;
        }
        const qsizetype position = candidates[next++];
        paired[std::size_t(position)] = true;
        const QStringList differences = figureDifferences(then, now.at(position));
        if (!differences.isEmpty())
            changed << providerLabel(then) + u':' + QStringLiteral("\n  ") + differences.join(QStringLiteral("\n  "));
    }
    for (qsizetype i = 0; i < now.size(); ++i)
        if (!paired[std::size_t(i)])
            newly << providerLabel(now.at(i)) + QStringLiteral(": newly listed");
    figures << someOf(changed) << someOf(gone) << someOf(newly);
    const QStringList footer = figureDifferences(manifest.footer, footerNow);
    if (!footer.isEmpty()) {
        figures << QStringLiteral("totals:");
        for (const QString &line : footer)
            figures << QStringLiteral("  ") + line;
    }
    return figures;
}

// The visits that appeared and those that disappeared, the first few of each named.
QStringList visitChanges(const VisitMatch &match)
{
    QStringList visits;
    const auto visitLines = [&](const char *heading, const QStringList &texts, qint64 total) {
        if (total == 0)
            return;
        visits << QStringLiteral("%1: %2").arg(QString::fromUtf8(heading)).arg(total);
        for (const QString &text : texts)
            visits << QStringLiteral("  ") + text;
        if (total > texts.size())
            visits << QStringLiteral("  ... and %1 more").arg(total - texts.size());
    };
    visitLines("visits that appeared", match.appeared, match.appearedTotal);
    const qint64 disappearedTotal = match.keys ? match.keys->untaken() : 0;
    visitLines("visits that disappeared", match.keys ? match.keys->untakenTexts(kShownDifferences) : QStringList(),
               disappearedTotal);
    return visits;
}

// The columns not compared, where the pack says it was made from and what it was compared with.
QStringList comparisonNotes(const VisitMatch &match, const AuditManifest &manifest, const QString &comparedWith)
{
    QStringList notes;
    if (!match.added.isEmpty())
        notes << QStringLiteral("archive columns added since the pack (not compared): %1")
                     .arg(someOf(match.added).join(QStringLiteral(", ")));
    if (!match.removed.isEmpty())
        notes << QStringLiteral("archive columns removed since the pack (not compared): %1")
                     .arg(someOf(match.removed).join(QStringLiteral(", ")));
    // What the manifest says of its origin is the pack's claim: no file of the pack proves it.
    if (manifest.backup) {
        const PackBackupSource &backup = *manifest.backup;
        notes << QStringLiteral("the pack says it was made from: backup %1 (%2 bytes, SHA-256 %3%4%5)")
                     .arg(printableText(backup.file))
                     .arg(backup.size)
                     .arg(backup.sha256,
                          backup.databaseName.isEmpty() ? QString() : QStringLiteral(", database ") + printableText(backup.databaseName),
                          backup.madeAt.isEmpty() ? QString() : QStringLiteral(", made ") + printableText(backup.madeAt));
    } else {
        notes << QStringLiteral("the pack says it was made from: %1").arg(printableText(manifest.databaseName));
    }
    notes << QStringLiteral("compared with: %1").arg(printableText(comparedWith));
    return notes;
}

} // namespace

PackVerification compareWithDatabase(DatabaseConnection &connection, const PackCheck &check,
                                     const QString &comparedWith)
{
    const AuditManifest &manifest = *check.manifest;
    VisitMatch match;
    PackReading reading;
    QStringList visits;
    try {
        reading = matchVisits(connection, manifest, *check.contents, match);
        visits = visitChanges(match);
    } catch (const PackFileUnreadable &problem) {
        return unreadable({QStringLiteral("visits.csv: ") + problem.message()});
    } catch (const PackFileProblem &problem) {
        return altered({QStringLiteral("visits.csv: ") + problem.message()});
    }
    const QList<PackFigureRow> now = packProviderFigures(reading.table);
    const QStringList figures = figureChanges(manifest, now, packFooterFigures(reading.table));
    const QStringList notes = check.notes
                              + comparisonNotes(match, manifest, comparedWith.isEmpty() ? connection.databaseName() : comparedWith);

    if (figures.isEmpty() && visits.isEmpty())
        return {PackVerification::Intact, QStringLiteral("pack intact; figures unchanged (%1 providers, %2 visits)\n")
                                                  .arg(now.size())
                                                  .arg(reading.visits)
                                              + notes.join(u'\n') + u'\n'};
    const QString headline = figures.isEmpty()
                                 ? QStringLiteral("visit evidence differs from the pack's; the figures are unchanged\n")
                                 : QStringLiteral("figures differ from the pack's (then → now)\n");
    return {PackVerification::FiguresChanged, headline + (figures + visits).join(u'\n') + u'\n' + notes.join(u'\n') + u'\n'};
}

} // namespace bresolan
