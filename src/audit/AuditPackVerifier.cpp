#include "AuditPackVerifier.h"

#include "AuditPackWriter.h"
#include "CsvWriter.h"
#include "PackReading.h"
#include "VisitCsv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>

namespace {

constexpr int kShownVisits = 20;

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
            lines << QStringLiteral("%1: %2 → %3").arg(QString::fromUtf8(caption), a, b);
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
    return QStringLiteral("provider %1 (%2)").arg(row.id).arg(row.name);
}

// Lines that one side has more often than the other, at most kShownVisits shown.
QStringList visitLines(const char *heading, const QMap<QString, int> &lines, qint64 total)
{
    QStringList text;
    if (total == 0)
        return text;
    text << QStringLiteral("%1: %2").arg(QString::fromUtf8(heading)).arg(total);
    int shown = 0;
    for (auto it = lines.cbegin(); it != lines.cend() && shown < kShownVisits; ++it) {
        for (int i = 0; i < it.value() && shown < kShownVisits; ++i, ++shown)
            text << QStringLiteral("  ") + it.key();
    }
    if (total > shown)
        text << QStringLiteral("  ... and %1 more").arg(total - shown);
    return text;
}

} // namespace

PackCheck checkPackFiles(const QString &folder)
{
    PackCheck check;
    QFile manifestFile(folder + QStringLiteral("/manifest.json"));
    if (!manifestFile.open(QIODevice::ReadOnly)) {
        check.failure = altered({QStringLiteral("manifest.json: cannot be read (%1); not an audit pack")
                                     .arg(manifestFile.errorString())});
        return check;
    }
    AuditManifest manifest;
    try {
        manifest = manifestFromJson(manifestFile.readAll());
    } catch (const ManifestError &e) {
        check.failure = {e.kind == ManifestError::UnsupportedFormat ? PackVerification::Unsupported
                                                                    : PackVerification::Altered,
                         e.message + u'\n'};
        return check;
    }
    QStringList reasons;
    QStringList listed;
    for (const PackFile &file : manifest.files) {
        listed << file.name;
        QFile data(folder + u'/' + file.name);
        if (file.name.contains(u'/') || !data.open(QIODevice::ReadOnly)) {
            reasons << QStringLiteral("%1: missing").arg(file.name);
            continue;
        }
        const QByteArray bytes = data.readAll();
        if (bytes.size() != file.size)
            reasons << QStringLiteral("%1: %2 bytes, the manifest says %3").arg(file.name).arg(bytes.size()).arg(file.size);
        else if (sha256Hex(bytes) != file.sha256)
            reasons << QStringLiteral("%1: contents changed (SHA-256 differs)").arg(file.name);
    }
    const QStringList present =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : present)
        if (name != QLatin1String("manifest.json") && !listed.contains(name))
            reasons << QStringLiteral("%1: not listed in the manifest").arg(name);
    for (const QString &name : auditPackFiles())
        if (!listed.contains(name))
            reasons << QStringLiteral("%1: not listed in the manifest").arg(name);
    if (!reasons.isEmpty()) {
        check.failure = altered(reasons);
        return check;
    }
    check.manifest = std::move(manifest);
    return check;
}

PackVerification compareWithDatabase(DatabaseConnection &connection, const QString &folder,
                                     const AuditManifest &manifest)
{
    // The pack's visit lines, counted (whole lines compared).
    QHash<QString, int> lines;
    {
        QFile file(folder + QStringLiteral("/visits.csv"));
        file.open(QIODevice::ReadOnly);
        QStringList all = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        for (qsizetype i = 1; i < all.size(); ++i) // the header line first
            ++lines[all[i]];
    }
    PackParameters parameters;
    parameters.from = manifest.from;
    parameters.to = manifest.to;
    parameters.all = manifest.all;
    parameters.locale = QLocale(manifest.locale);
    qint64 appearedTotal = 0;
    QMap<QString, int> appeared;
    const PackReading reading = readPackContent(
        connection, parameters, [](const QStringList &) {},
        [&](const VisitLine &line) {
            QString text = csvLine(VisitCsvWriter::lineFields(line));
            text.chop(2); // CR LF
            auto it = lines.find(text);
            if (it != lines.end() && it.value() > 0) {
                --it.value();
            } else {
                ++appeared[text];
                ++appearedTotal;
            }
        });
    QMap<QString, int> disappeared;
    qint64 disappearedTotal = 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        if (it.value() > 0) {
            disappeared[it.key()] = it.value();
            disappearedTotal += it.value();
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
    report << visitLines("visits that appeared", appeared, appearedTotal);
    report << visitLines("visits that disappeared", disappeared, disappearedTotal);

    if (report.isEmpty())
        return {PackVerification::Intact, QStringLiteral("pack intact; figures unchanged (%1 providers, %2 visits)\n")
                                              .arg(now.size())
                                              .arg(reading.visits)};
    return {PackVerification::FiguresChanged,
            QStringLiteral("figures differ from the pack's (then → now)\n") + report.join(u'\n') + u'\n'};
}
