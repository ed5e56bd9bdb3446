#include "PackRebuild.h"

#include "BresolanError.h"
#include "CompoundDocument.h"
#include "CsvRecords.h"
#include "CsvWriter.h"
#include "GridWorkbook.h"
#include "MedicaidShare.h"
#include "PackNames.h"
#include "PackReading.h"
#include "ReportRenderer.h"
#include "ReportTexts.h"
#include "RowFilter.h"
#include "WorkbookStream.h"
#include "WriteError.h"

#include <QTimeZone>

namespace {

QList<CsvRecordReader::Fields> csvRecords(const QByteArray &bytes)
{
    QList<CsvRecordReader::Fields> records;
    CsvRecordReader reader([&](const CsvRecordReader::Fields &fields) { records << fields; });
    reader.feed(bytes);
    reader.finish();
    return records;
}

QString figureMismatch(const QString &what, const PackFigureRow &manifest, const PackFigureRow &counts)
{
    const auto differ = [&](const char *caption, const QString &a, const QString &b) -> QString {
        return QStringLiteral("manifest.json: %1, \"%2\" is %3, its counts give %4")
            .arg(what, QString::fromUtf8(caption), printableText(a), printableText(b));
    };
    if (manifest.pctBilled != counts.pctBilled)
        return differ("% MCD Billed", manifest.pctBilled, counts.pctBilled);
    if (manifest.pctRender != counts.pctRender)
        return differ("% MCD Render", manifest.pctRender, counts.pctRender);
    if (manifest.totalBilled != counts.totalBilled)
        return differ("Total Billed", QString::number(manifest.totalBilled), QString::number(counts.totalBilled));
    if (manifest.mcBilled != counts.mcBilled)
        return differ("MCD Billed", QString::number(manifest.mcBilled), QString::number(counts.mcBilled));
    if (manifest.totalRender != counts.totalRender)
        return differ("Total Render", QString::number(manifest.totalRender), QString::number(counts.totalRender));
    if (manifest.mcRender != counts.mcRender)
        return differ("MCD Render", QString::number(manifest.mcRender), QString::number(counts.mcRender));
    if (manifest.name != counts.name)
        return QStringLiteral("manifest.json: %1 is not a row the grid shows").arg(what);
    return {};
}

} // namespace

ResultsTable packFiguresTable(const AuditManifest &manifest)
{
    ResultsTable table;
    table.setLocale(QLocale(manifest.locale));
    if (!manifest.all)
        installRenderedVisitFilter(table.filter());
    std::vector<VisitRow> rows;
    rows.reserve(std::size_t(manifest.providers.size()));
    for (const PackFigureRow &figures : manifest.providers) {
        VisitRow row;
        row.addrId = figures.id;
        row.sigName = figures.name;
        row.totalBilled = static_cast<qint32>(figures.totalBilled);
        row.mcBilled = static_cast<qint32>(figures.mcBilled);
        row.totalRender = static_cast<qint32>(figures.totalRender);
        row.mcRender = static_cast<qint32>(figures.mcRender);
        qryATCalcFields(row);
        rows.push_back(std::move(row));
    }
    table.setRows(std::move(rows));
    return table;
}

QString packFigureDisagreement(const AuditManifest &manifest, const ResultsTable &table)
{
    const QList<PackFigureRow> rows = packProviderFigures(table);
    if (rows.size() != manifest.providers.size())
        return QStringLiteral("manifest.json: %1 providers are listed, the grid would show %2 of them")
            .arg(manifest.providers.size())
            .arg(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PackFigureRow &listed = manifest.providers.at(i);
        if (listed.mcBilled > listed.totalBilled || listed.mcRender > listed.totalRender)
            return QStringLiteral("manifest.json: provider %1 has more Medicaid visits than visits").arg(listed.id);
        const QString reason = figureMismatch(QStringLiteral("provider %1").arg(listed.id), listed, rows.at(i));
        if (!reason.isEmpty())
            return reason;
    }
    return figureMismatch(QStringLiteral("the totals"), manifest.footer, packFooterFigures(table));
}

QByteArray packProvidersCsv(const GridSnapshot &grid)
{
    return csvBytes(grid);
}

QByteArray packProvidersWorkbook(const GridSnapshot &grid)
{
    std::vector<std::uint8_t> file;
    try {
        file = xls::wrapInCompoundDocument(
            xls::buildWorkbookStream(gridWorksheet(grid, QStringLiteral("providers"))));
    } catch (const xls::WriteError &) {
        throw BresolanError(QStringLiteral("Can't create the export output file"));
    }
    return QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
}

QDateTime packPrintedTime(const QDateTime &createdUtc, const QString &timeZone)
{
    const QTimeZone zone(timeZone.toUtf8());
    const QDateTime utc = createdUtc.toUTC();
    const QDateTime local = zone.isValid() ? utc.toTimeZone(zone) : utc;
    // The report takes the date and the time as they read there.
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()));
}

QByteArray packReportPdf(const GridSnapshot &grid, const QString &fromText, const QString &toText,
                         const QDateTime &createdUtc, const QString &timeZone, const QLocale &locale)
{
    const QByteArray pdf = reportPdfBytes(grid, reportTitle(QStringLiteral("Bresolan"), fromText, toText),
                                          packPrintedTime(createdUtc, timeZone), locale);
    if (pdf.isEmpty())
        throw BresolanError(QStringLiteral("The report could not be made."));
    return pdfWithCreationDate(pdf, createdUtc);
}

QByteArray pdfWithCreationDate(const QByteArray &pdf, const QDateTime &utc)
{
    static const QByteArray key = "/CreationDate (";
    const qsizetype start = pdf.indexOf(key);
    if (start < 0)
        return pdf;
    const qsizetype valueStart = start + key.size();
    const qsizetype valueEnd = pdf.indexOf(')', valueStart);
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype startxref = pdf.lastIndexOf("startxref\n");
    if (valueEnd < 0 || xref < valueEnd || startxref < xref)
        return pdf;
    const QByteArray stamp = "D:" + utc.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + 'Z';
    const qsizetype delta = stamp.size() - (valueEnd - valueStart);
    QByteArray out = pdf.left(valueStart) + stamp + pdf.mid(valueEnd, xref + 1 - valueEnd);
    // The cross-reference table: "xref", then sections "first count" of 20-byte entries.
    const QList<QByteArray> lines = pdf.mid(xref + 1, startxref - xref - 1).split('\n');
    for (const QByteArray &line : lines) {
        if (line.size() >= 18 && line.at(10) == ' ' && line.at(16) == ' ' && line.at(17) == 'n') {
            const qint64 offset = line.left(10).toLongLong();
            out += QByteArray::number(offset > valueStart ? offset + delta : offset).rightJustified(10, '0') + line.mid(10);
        } else {
            out += line;
        }
        out += '\n';
    }
    out.chop(1);
    const qsizetype numberStart = startxref + 10;
    const qsizetype numberEnd = pdf.indexOf(' ', numberStart) < 0 ? pdf.size() : pdf.indexOf(' ', numberStart);
    const qint64 tableOffset = pdf.mid(numberStart, numberEnd - numberStart).trimmed().toLongLong();
    out += "startxref\n" + QByteArray::number(tableOffset + delta) + pdf.mid(numberEnd);
    return out;
}

QString firstCsvDifference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return {};
    QList<CsvRecordReader::Fields> have, want = csvRecords(expected);
    try {
        have = csvRecords(actual);
    } catch (const CsvFormatError &e) {
        return QStringLiteral("record %1 is not CSV (%2)").arg(e.record).arg(e.reason);
    }
    const CsvRecordReader::Fields header = want.value(0);
    for (qsizetype r = 0; r < std::max(have.size(), want.size()); ++r) {
        if (r >= have.size())
            return QStringLiteral("it ends after %1 lines; the figures give %2").arg(have.size()).arg(want.size());
        if (r >= want.size())
            return QStringLiteral("it has %1 lines; the figures give %2").arg(have.size()).arg(want.size());
        const CsvRecordReader::Fields &a = have.at(r), &b = want.at(r);
        const QString line = r == 0                 ? QStringLiteral("the header")
                             : r == want.size() - 1 ? QStringLiteral("the footer")
                                                    : QStringLiteral("row %1 (provider %2)")
                                                          .arg(r)
                                                          .arg(printableText(QString::fromUtf8(b.value(0))));
        for (qsizetype f = 0; f < std::max(a.size(), b.size()); ++f) {
            if (a.value(f) == b.value(f) && f < a.size() && f < b.size())
                continue;
            if (f >= a.size() || f >= b.size())
                return QStringLiteral("%1 has %2 fields; the figures give %3").arg(line).arg(a.size()).arg(b.size());
            return QStringLiteral("%1, \"%2\": \"%3\", the figures give \"%4\"")
                .arg(line, printableText(QString::fromUtf8(header.value(f))), printableText(QString::fromUtf8(a.at(f))),
                     printableText(QString::fromUtf8(b.at(f))));
        }
    }
    return QStringLiteral("its bytes differ from the CSV the figures give (line ends or quoting)");
}
