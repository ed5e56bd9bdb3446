#include "AuditPackVerifier.h"

#include "PackSealCheck.h"

#include "AuditPackWriter.h"
#include "CsvRecords.h"
#include "DatabaseConnection.h"
#include "PackFolder.h"
#include "PackNames.h"
#include "PackReading.h"
#include "PackRebuild.h"
#include "PackSealCheck.h"
#include "PackVisits.h"
#include "ProgramVersion.h"
#include "VisitCsv.h"

#include <QCryptographicHash>
#include <QMap>
#include <set>

namespace {

constexpr int kShownVisits = 20;
// providers.csv, providers.xls and report.pdf of any pack are far below this.
constexpr qint64 kMaxGridFileBytes = 64 * 1024 * 1024;

PackVerification notAPack(const QString &message)
{
    return {PackVerification::NotAPack, message + u'\n'};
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
    return QStringLiteral("provider %1 (%2)").arg(row.id).arg(printableText(row.name));
}

QString sha256Of(QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

// report.pdf against the report the figures print at the pack's creation time; empty when the
// same.
QString reportDifference(const QByteArray &bytes, const AuditManifest &manifest, const GridSnapshot &grid)
{
    const QLocale locale(manifest.locale);
    const QByteArray expected = packReportPdf(grid, packDateText(manifest.from, locale), packDateText(manifest.to, locale),
                                              manifest.created(), manifest.timeZone, locale);
    if (bytes == expected)
        return {};
    return QStringLiteral("is not the report of the manifest's figures");
}

// Whether this build wrote the pack: the workbook's container and the printed report are
// rebuilt byte for byte only by the build (and fonts) that made them. A pack from another build
// is not called altered for those two files; the verification says that they are not proven.
bool writtenByThisBuild(const AuditManifest &manifest)
{
    return manifest.programVersion == programVersion() && manifest.programRevision == programRevision();
}

QString notProvenNote(const QString &name, const AuditManifest &manifest)
{
    QString writer = printableText(manifest.programName + u' ' + manifest.programVersion);
    if (!manifest.programRevision.isEmpty())
        writer += QStringLiteral(" (%1)").arg(printableText(manifest.programRevision));
    return QStringLiteral("%1: written by %2, which this build cannot rebuild byte for byte; its SHA-256 matches the "
                          "manifest, its contents are not proven")
        .arg(name, writer);
}

// The pack's own files against its manifest and its figures; the reasons found, each file once.
// `notes` gets what could not be proven without being wrong.
QStringList fileReasons(const PackFolder &folder, const AuditManifest &manifest, QStringList &notes)
{
    QStringList reasons;
    std::set<QString> reported;
    const auto report = [&](const QString &name, const QString &reason) {
        if (reported.count(name))
            return;
        reported.insert(name);
        reasons << printableText(name) + QStringLiteral(": ") + reason;
    };

    // What the figures make of the three grid files; only worth building when the figures
    // agree among themselves.
    const ResultsTable table = packFiguresTable(manifest);
    const QString figuresReason = packFigureDisagreement(manifest, table);
    if (!figuresReason.isEmpty())
        reasons << figuresReason;

    QStringList listed;
    for (const PackFile &file : manifest.files) {
        listed << file.name;
        if (!auditPackFiles().contains(file.name)) {
            report(file.name, QStringLiteral("not a file of an audit pack"));
            continue;
        }
        std::unique_ptr<PackFileHandle> handle;
        try {
            handle = folder.open(file.name);
        } catch (const PackFileProblem &problem) {
            report(file.name, problem.reason);
            continue;
        }
        if (handle->size() != file.size) {
            report(file.name, QStringLiteral("%1 bytes, the manifest says %2").arg(handle->size()).arg(file.size));
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        try {
            if (file.name == QLatin1String("visits.csv")) {
                try {
                    checkVisitsFile(*handle, manifest, hash);
                } catch (const VisitsDisagreement &disagreement) {
                    report(file.name, disagreement.reason.mid(QStringLiteral("visits.csv: ").size()));
                    continue;
                }
                if (sha256Of(hash) != file.sha256)
                    report(file.name, QStringLiteral("contents changed (SHA-256 differs)"));
                continue;
            }
            if (handle->size() > kMaxGridFileBytes) {
                report(file.name, QStringLiteral("%1 bytes, more than a pack's %2 can hold").arg(handle->size()).arg(file.name));
                continue;
            }
            const QByteArray bytes = handle->readAll();
            hash.addData(bytes);
            if (sha256Of(hash) != file.sha256) {
                report(file.name, QStringLiteral("contents changed (SHA-256 differs)"));
                continue;
            }
            if (!figuresReason.isEmpty())
                continue;
            const GridSnapshot grid = table.snapshot();
            if (file.name == QLatin1String("providers.csv")) {
                const QString difference = firstCsvDifference(bytes, packProvidersCsv(grid));
                if (!difference.isEmpty())
                    report(file.name, QStringLiteral("does not hold the manifest's figures: ") + difference);
            } else if (!writtenByThisBuild(manifest)) {
                notes << notProvenNote(file.name, manifest);
            } else if (file.name == QLatin1String("providers.xls")) {
                const QByteArray expected = packProvidersWorkbook(grid);
                if (bytes != expected)
                    report(file.name, QStringLiteral("is not the workbook of the manifest's figures (its bytes differ from "
                                                     "offset %1)")
                                          .arg(std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end()).first
                                               - bytes.begin()));
            } else if (file.name == QLatin1String("report.pdf")) {
                const QString difference = reportDifference(bytes, manifest, grid);
                if (!difference.isEmpty())
                    report(file.name, difference);
            }
        } catch (const PackFileProblem &problem) {
            report(file.name, problem.reason);
        }
    }
    for (const QString &name : folder.names())
        if (name != QLatin1String("manifest.json") && !isPackSealFile(name) && !listed.contains(name))
            report(name, QStringLiteral("not listed in the manifest"));
    for (const QString &name : auditPackFiles())
        if (!listed.contains(name))
            report(name, QStringLiteral("not listed in the manifest"));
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
    case PackVerification::NotAPack:
        break;
    }
    return QStringLiteral("This folder is not an audit pack.");
}

PackCheck checkPackFiles(const QString &path, const TrustAnchors &anchors)
{
    PackCheck check;
    std::shared_ptr<PackFolder> folder;
    try {
        folder = std::make_shared<PackFolder>(path);
    } catch (const PackFileProblem &problem) {
        check.failure = notAPack(QStringLiteral("not an audit pack: %1").arg(problem.reason));
        return check;
    }
    QByteArray json;
    try {
        const std::unique_ptr<PackFileHandle> file = folder->open(QStringLiteral("manifest.json"));
        if (file->size() > AuditManifest::kMaxBytes) {
            check.failure = notAPack(QStringLiteral("not an audit pack: manifest.json is larger than %1 bytes")
                                         .arg(AuditManifest::kMaxBytes));
            return check;
        }
        json = file->readAll();
    } catch (const PackFileProblem &problem) {
        check.failure = notAPack(QStringLiteral("not an audit pack: manifest.json ") + problem.reason);
        return check;
    }
    // The signature and the timestamp, checked against the very bytes of the manifest read above,
    // before anything is read from it.
    const PackSealCheck seal = checkSealFiles(*folder, json, anchors);
    AuditManifest manifest;
    try {
        manifest = manifestFromJson(json);
    } catch (const ManifestError &e) {
        check.failure = seal.alteredReason.isEmpty() ? notAPack(e.message) : altered({printableText(seal.alteredReason)});
        return check;
    }
    QStringList notes;
    QStringList reasons = fileReasons(*folder, manifest, notes);
    if (!seal.alteredReason.isEmpty())
        reasons.prepend(printableText(seal.alteredReason));
    notes << seal.lines;
    if (!reasons.isEmpty()) {
        check.failure = altered(reasons);
        return check;
    }
    check.manifest = std::move(manifest);
    check.folder = std::move(folder);
    check.notes = notes;
    return check;
}

PackVerification compareWithDatabase(DatabaseConnection &connection, const PackCheck &check,
                                     const QString &comparedWith)
{
    const AuditManifest &manifest = *check.manifest;
    std::unique_ptr<PackFileHandle> visitsFile;
    try {
        visitsFile = check.folder->open(QStringLiteral("visits.csv"));
    } catch (const PackFileProblem &problem) {
        return altered({QStringLiteral("visits.csv: ") + problem.reason});
    }
    // The pack's archive columns, from its header (checked already).
    QStringList packColumns;
    {
        bool first = true;
        CsvRecordReader header([&](const CsvRecordReader::Fields &fields) {
            if (!std::exchange(first, false))
                return;
            for (qsizetype i = kVisitFixedFields; i < fields.size(); ++i)
                packColumns << QString::fromUtf8(fields.at(i));
        });
        struct HeaderRead
        {
        };
        try {
            visitsFile->readPieces([&](QByteArrayView piece) {
                header.feed(piece);
                if (!first)
                    throw HeaderRead{};
            }, 64 * 1024);
        } catch (const HeaderRead &) {
        } catch (const CsvFormatError &) {
        }
    }

    PackParameters parameters;
    parameters.from = manifest.from;
    parameters.to = manifest.to;
    parameters.all = manifest.all;
    parameters.locale = QLocale(manifest.locale);
    std::unique_ptr<VisitRecordKeys> keys;
    std::vector<qsizetype> lineColumns; // positions in a database line's values of the compared columns
    QStringList added, removed;
    qint64 appearedTotal = 0;
    QStringList appeared;
    PackReading reading;
    try {
    reading = readPackContent(
        connection, parameters,
        [&](const QStringList &columns) {
            std::vector<qsizetype> packFields;
            for (qsizetype i = 0; i < kVisitFixedFields; ++i)
                packFields.push_back(i);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const qsizetype inPack = packColumns.indexOf(columns.at(c));
                if (inPack < 0) {
                    added << columns.at(c);
                    continue;
                }
                lineColumns.push_back(c);
                packFields.push_back(kVisitFixedFields + inPack);
            }
            for (const QString &column : packColumns)
                if (!columns.contains(column))
                    removed << column;
            keys = std::make_unique<VisitRecordKeys>(*visitsFile, std::move(packFields));
        },
        [&](const VisitLine &line) {
            const QList<QByteArray> fields = visitLineFields(line, lineColumns);
            if (keys->take(VisitRecordKeys::keyOf(fields)))
                return;
            if (++appearedTotal <= kShownVisits)
                appeared << printableText(QString::fromUtf8(csvRecordText(fields)));
        });
    } catch (const PackFileProblem &problem) {
        return altered({QStringLiteral("visits.csv: ") + problem.reason});
    } catch (const CsvFormatError &) {
        return altered({QStringLiteral("visits.csv: changed while it was compared")});
    }

    QStringList report;
    const QList<PackFigureRow> now = packProviderFigures(reading.table);
    QMap<qint32, PackFigureRow> nowById, thenById;
    for (const PackFigureRow &row : now)
        nowById.insert(row.id, row);
    for (const PackFigureRow &row : manifest.providers)
        thenById.insert(row.id, row);
    for (const PackFigureRow &then : manifest.providers) {
        if (!nowById.contains(then.id)) {
            report << providerLabel(then) + QStringLiteral(": no longer listed");
            continue;
        }
        const QStringList differences = figureDifferences(then, nowById.value(then.id));
        if (!differences.isEmpty()) {
            report << providerLabel(then) + u':';
            for (const QString &line : differences)
                report << QStringLiteral("  ") + line;
        }
    }
    for (const PackFigureRow &row : now)
        if (!thenById.contains(row.id))
            report << providerLabel(row) + QStringLiteral(": newly listed");
    const QStringList footer = figureDifferences(manifest.footer, packFooterFigures(reading.table));
    if (!footer.isEmpty()) {
        report << QStringLiteral("totals:");
        for (const QString &line : footer)
            report << QStringLiteral("  ") + line;
    }
    const auto visitLines = [&](const char *heading, const QStringList &texts, qint64 total) {
        if (total == 0)
            return;
        report << QStringLiteral("%1: %2").arg(QString::fromUtf8(heading)).arg(total);
        for (const QString &text : texts)
            report << QStringLiteral("  ") + text;
        if (total > texts.size())
            report << QStringLiteral("  ... and %1 more").arg(total - texts.size());
    };
    visitLines("visits that appeared", appeared, appearedTotal);
    const qint64 disappearedTotal = keys ? keys->untaken() : 0;
    visitLines("visits that disappeared", keys ? keys->untakenTexts(kShownVisits) : QStringList(), disappearedTotal);

    QStringList notes = check.notes;
    if (!added.isEmpty())
        notes << QStringLiteral("archive columns added since the pack (not compared): %1")
                     .arg(printableText(added.join(QStringLiteral(", "))));
    if (!removed.isEmpty())
        notes << QStringLiteral("archive columns removed since the pack (not compared): %1")
                     .arg(printableText(removed.join(QStringLiteral(", "))));
    if (manifest.backup) {
        const PackBackupSource &backup = *manifest.backup;
        notes << QStringLiteral("pack made from: backup %1 (%2 bytes, SHA-256 %3%4%5)")
                     .arg(printableText(backup.file))
                     .arg(backup.size)
                     .arg(backup.sha256,
                          backup.databaseName.isEmpty() ? QString() : QStringLiteral(", database ") + printableText(backup.databaseName),
                          backup.madeAt.isEmpty() ? QString() : QStringLiteral(", made ") + printableText(backup.madeAt));
    } else {
        notes << QStringLiteral("pack made from: %1").arg(printableText(manifest.databaseName));
    }
    notes << QStringLiteral("compared with: %1")
                 .arg(printableText(comparedWith.isEmpty() ? connection.databaseName() : comparedWith));

    if (report.isEmpty())
        return {PackVerification::Intact, QStringLiteral("pack intact; figures unchanged (%1 providers, %2 visits)\n")
                                                  .arg(now.size())
                                                  .arg(reading.visits)
                                              + notes.join(u'\n') + u'\n'};
    return {PackVerification::FiguresChanged, QStringLiteral("figures differ from the pack's (then → now)\n")
                                                  + report.join(u'\n') + u'\n' + notes.join(u'\n') + u'\n'};
}
