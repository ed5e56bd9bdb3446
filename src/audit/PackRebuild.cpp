/*
 * Rebuilds what an audit pack's files must hold from its manifest and compares that with the files
 * found. packFiguresTable turns the manifest's counts back into a grid. packFigureDisagreement
 * checks the manifest's own rows and totals against that grid. The providers CSV, the workbook and
 * the PDF report are each regenerated from the grid and compared, and each comparison returns the
 * first difference as a short text, or an empty string when there is none. packPrintedTime and
 * pdfWithCreationDate make the regenerated report depend only on values held in the manifest.
 */
#include "audit/PackRebuild.h"

#include "audit/CsvRecords.h"
#include "base/PrintableText.h"
#include "audit/PackReading.h"
#include "audit/ReportPdfPages.h"
#include "audit/ReportPdfText.h"
#include "report/ReportFonts.h"
#include "base/BresolanError.h"
#include "grid/RowFilter.h"
#include "report/CsvWriter.h"
#include "report/GridWorkbook.h"
#include "report/ReportRenderer.h"
#include "report/ReportTexts.h"
#include "stats/MedicaidShare.h"
#include "xls/CompoundDocument.h"
#include "xls/Utf16.h"
#include "xls/WorkbookReader.h"
#include "xls/WorkbookStream.h"
#include "xls/WriteError.h"

#include <QTimeZone>

namespace bresolan {

namespace {

QList<CsvRecordReader::Fields> csvRecords(const QByteArray &bytes)
{
    QList<CsvRecordReader::Fields> records;
    // All records are collected at once; malformed input throws CsvFormatError from feed or
    // finish.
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
    // Fields are compared in a fixed order, percentages first, and only the first difference is
    // told; texts pass through printableText so they stay on one line.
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
    // Equal figures under another name mean the row in this place is not the one the grid shows.
    if (manifest.name != counts.name)
        return QStringLiteral("manifest.json: %1 is not a row the grid shows").arg(what);
    return {};
}

} // namespace

ResultsTable packFiguresTable(const AuditManifest &manifest)
{
    ResultsTable table;
    table.setLocale(QLocale(manifest.locale));
    // The same filter as the reading is installed, so rows the manifest lists but the filter hides
    // drop out of the visible rows, and the count check in packFigureDisagreement then reports
    // them.
    if (!manifest.all)
        installRenderedVisitFilter(table.filter());
    std::vector<VisitRow> rows;
    rows.reserve(std::size_t(manifest.providers.size()));
    for (const PackFigureRow &figures : manifest.providers) {
        VisitRow row;
        row.addrId = figures.id;
        row.hasId = figures.hasId;
        row.sigName = figures.name;
        // The counts are narrowed to qint32 when they are stored in the row.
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
    // Rows are compared by position after this, so the manifest's order must match the grid's.
    if (rows.size() != manifest.providers.size())
        return QStringLiteral("manifest.json: %1 providers are listed, the grid would show %2 of them")
            .arg(manifest.providers.size())
            .arg(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PackFigureRow &listed = manifest.providers.at(i);
        // A Medicaid count above its total is refused before any figure is compared.
        if (listed.mcBilled > listed.totalBilled || listed.mcRender > listed.totalRender)
            return QStringLiteral("manifest.json: provider %1 has more Medicaid visits than visits").arg(listed.id);
        const QString reason = figureMismatch(QStringLiteral("provider %1").arg(listed.id), listed, rows.at(i));
        if (!reason.isEmpty())
            return reason;
    }
    // The totals are checked only after every provider row agrees.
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
        // Any writer failure becomes one BresolanError with a fixed message.
        throw BresolanError(QStringLiteral("Can't create the export output file"));
    }
    return QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
}

namespace {

// A workbook of the grid is far below this.
constexpr std::size_t kMaxWorkbookStreamBytes = 64 * 1024 * 1024;

QString cellText(const xls::ShownCell &cell)
{
    switch (cell.kind) {
    case xls::ShownCell::Kind::Text:
        // Texts are cut to 200 characters and escaped, so a long or unusual cell keeps the message
        // short and on one line.
        return QStringLiteral("\"%1\"").arg(printableText(QString::fromStdU16String(cell.text).left(200)));
    // Seventeen significant digits print any two different doubles differently, so a difference
    // shows in the message.
    case xls::ShownCell::Kind::Number: return QString::number(cell.number, 'g', 17);
    case xls::ShownCell::Kind::Error: return QStringLiteral("an error value");
    case xls::ShownCell::Kind::Boolean: return cell.code ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case xls::ShownCell::Kind::Blank: break;
    }
    return QStringLiteral("empty");
}

QString recordsDifference(const char *part, const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> &have,
                          const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> &want)
{
    // Walks both lists by index to the first place they differ. When only `want` has a record
    // there, its type is named as missing; otherwise `have`'s record there is named as extra or
    // different.
    for (std::size_t i = 0; i < std::max(have.size(), want.size()); ++i) {
        if (i < have.size() && i < want.size() && have[i] == want[i])
            continue;
        if (i >= have.size())
            return QStringLiteral("its %1 lacks a record (0x%2) the figures' workbook has")
                .arg(QString::fromLatin1(part)).arg(want[i].first, 4, 16, QLatin1Char('0'));
        return QStringLiteral("its %1 holds a record (0x%2) the figures' workbook does not have there")
            .arg(QString::fromLatin1(part)).arg(have[i].first, 4, 16, QLatin1Char('0'));
    }
    return {};
}

} // namespace

QString workbookDifference(const QByteArray &file, const GridSnapshot &grid)
{
    const QByteArray expectedFile = packProvidersWorkbook(grid);
    const auto span = [](const QByteArray &bytes) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    };
    xls::ReadWorkbook have, want;
    try {
        // A parse failure of the pack's file becomes the answer, and the stream size bound limits
        // what it can cost. The expected workbook, just written from the grid, is parsed outside
        // the try, so a failure there propagates.
        have = xls::readWorkbookStream(xls::workbookStreamOf(span(file), kMaxWorkbookStreamBytes));
    } catch (const xls::ReadError &e) {
        return QStringLiteral("is not a workbook of the grid: %1").arg(QString::fromStdString(e.what()));
    }
    want = xls::readWorkbookStream(xls::workbookStreamOf(span(expectedFile), kMaxWorkbookStreamBytes));
    if (have.sheetName != want.sheetName)
        return QStringLiteral("its worksheet is named \"%1\", the figures' \"%2\"")
            .arg(printableText(QString::fromStdU16String(have.sheetName)), QString::fromStdU16String(want.sheetName));
    // The two cell lists are walked together like a merge: when the file's next position sorts
    // before the figures' next one, that cell exists only in the file, and the reverse means a
    // cell is missing.
    auto h = have.cells.begin(), w = want.cells.begin();
    while (h != have.cells.end() || w != want.cells.end()) {
        if (w == want.cells.end() || (h != have.cells.end() && h->first < w->first))
            return QStringLiteral("cell %1: %2, the figures give no such cell")
                .arg(QString::fromStdString(xls::cellName(h->first.first, h->first.second)), cellText(h->second));
        if (h == have.cells.end() || w->first < h->first)
            return QStringLiteral("cell %1 is missing; the figures give %2")
                .arg(QString::fromStdString(xls::cellName(w->first.first, w->first.second)), cellText(w->second));
        const QString name = QString::fromStdString(xls::cellName(w->first.first, w->first.second));
        // Content is compared before format, so a cell that differs in both is reported by its
        // value.
        if (h->second.kind != w->second.kind || h->second.text != w->second.text || h->second.number != w->second.number
            || h->second.code != w->second.code)
            return QStringLiteral("cell %1: %2, the figures give %3").arg(name, cellText(h->second), cellText(w->second));
        if (!(h->second.format == w->second.format))
            return QStringLiteral("cell %1 %2 is not formatted as the grid shows it").arg(name, cellText(h->second));
        ++h;
        ++w;
    }
    // Records other than cells are compared last, the workbook-wide ones before the worksheet's.
    QString records = recordsDifference("workbook part", have.otherGlobals, want.otherGlobals);
    if (records.isEmpty())
        records = recordsDifference("worksheet", have.otherSheet, want.otherSheet);
    return records;
}

QString reportDifference(const QByteArray &pdf, const AuditManifest &manifest, const GridSnapshot &grid,
                         const std::function<bool()> &stopped)
{
    const QLocale locale(manifest.locale);
    // The title and printed time are built from the manifest the same way packReportPdf builds
    // them, so the text comparison expects the lines of the regenerated report.
    const QString title = reportTitle(QStringLiteral("Bresolan"), packDateText(manifest.from, locale),
                                      packDateText(manifest.to, locale));
    const QString printed = printedDateTimeText(packPrintedTime(manifest.created(), manifest.timeZone), locale);
    // Without the fonts the regenerated report could not match, so the comparison stops with an
    // error instead of reporting a difference.
    if (!reportFontsLoaded())
        throw BresolanError(QStringLiteral("The report's fonts cannot be loaded from %1 (package fonts-liberation), so "
                                           "report.pdf cannot be compared with the report of the figures.")
                                .arg(reportFontFolder()));
    const QByteArray honest = packReportPdf(grid, packDateText(manifest.from, locale), packDateText(manifest.to, locale),
                                            manifest.created(), manifest.timeZone, locale);
    // The structure first: it bounds what the text and the drawing of the pages cost.
    QString difference = reportStructureDifference(pdf, honest);
    if (difference.isEmpty())
        difference = reportTextDifference(pdfPageWords(pdf), grid, reportTitleLines(title), printed);
    if (difference.isEmpty())
        difference = reportPagesDifference(pdf, honest, stopped);
    return difference;
}

QDateTime packPrintedTime(const QDateTime &createdUtc, const QString &timeZone)
{
    const QTimeZone zone(timeZone.toUtf8());
    const QDateTime utc = createdUtc.toUTC();
    // A zone name that QTimeZone does not know leaves the time in UTC; milliseconds are then
    // dropped, and only the wall-clock date and time are kept.
    const QDateTime local = zone.isValid() ? utc.toTimeZone(zone) : utc;
    // The report takes the date and the time as they read there.
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()));
}

QByteArray packReportPdf(const GridSnapshot &grid, const QString &fromText, const QString &toText,
                         const QDateTime &createdUtc, const QString &timeZone, const QLocale &locale)
{
    const QByteArray pdf = reportPdfBytes(grid, reportTitle(QStringLiteral("Bresolan"), fromText, toText),
                                          packPrintedTime(createdUtc, timeZone), locale);
    // An empty result from the renderer is treated as failure.
    if (pdf.isEmpty())
        throw BresolanError(QStringLiteral("The report could not be made."));
    // The creation date is set to the manifest's creation time, so a report rebuilt later carries
    // the same stamp as the one written with the pack.
    return pdfWithCreationDate(pdf, createdUtc);
}

QByteArray pdfWithCreationDate(const QByteArray &pdf, const QDateTime &utc)
{
    // Replaces the value of the first /CreationDate string and shifts every byte offset after it
    // by the change in length, so the cross-reference table still points at its objects.
    static const QByteArray key = "/CreationDate (";
    const qsizetype start = pdf.indexOf(key);
    if (start < 0)
        return pdf;
    const qsizetype valueStart = start + key.size();
    const qsizetype valueEnd = pdf.indexOf(')', valueStart);
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype startxref = pdf.lastIndexOf("startxref\n");
    // Anything not laid out as expected returns the PDF unchanged: no closing parenthesis, no xref
    // after the value, or no startxref after the xref.
    if (valueEnd < 0 || xref < valueEnd || startxref < xref)
        return pdf;
    const QByteArray stamp = "D:" + utc.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + 'Z';
    // The stamp is always 17 bytes: with an old value of 23 bytes, delta is -6, and an object at
    // offset 5000 past the value moves to 4994.
    const qsizetype delta = stamp.size() - (valueEnd - valueStart);
    // Copies everything up to the value, then the stamp, then everything from the closing
    // parenthesis through the line feed before xref; the table is rebuilt below.
    QByteArray out = pdf.left(valueStart) + stamp + pdf.mid(valueEnd, xref + 1 - valueEnd);
    // The cross-reference table: "xref", then sections "first count" of 20-byte entries.
    const QList<QByteArray> lines = pdf.mid(xref + 1, startxref - xref - 1).split('\n');
    for (const QByteArray &line : lines) {
        // Only in-use entries are shifted, and only when they lie after the value; an in-use entry
        // is a 10-digit offset, a space, a 5-digit generation, a space and n. Free entries,
        // section headers and the trailer pass unchanged.
        if (line.size() >= 18 && line.at(10) == ' ' && line.at(16) == ' ' && line.at(17) == 'n') {
            const qint64 offset = line.left(10).toLongLong();
            out += QByteArray::number(offset > valueStart ? offset + delta : offset).rightJustified(10, '0') + line.mid(10);
        } else {
            out += line;
        }
        out += '\n';
    }
    // The text before startxref ends in a line feed, so split leaves an empty last piece, and this
    // removes the line feed added after it.
    out.chop(1);
    const qsizetype numberStart = startxref + 10;
    const qsizetype numberEnd = pdf.indexOf(' ', numberStart) < 0 ? pdf.size() : pdf.indexOf(' ', numberStart);
    const qint64 tableOffset = pdf.mid(numberStart, numberEnd - numberStart).trimmed().toLongLong();
    // The startxref number moves by the same delta, and whatever follows it is kept.
    out += "startxref\n" + QByteArray::number(tableOffset + delta) + pdf.mid(numberEnd);
    return out;
}

QString firstCsvDifference(const QByteArray &actual, const QByteArray &expected)
{
    // Identical bytes need no parsing.
    if (actual == expected)
        return {};
    // The expected CSV is parsed outside the try, so only a format error in the pack's file turns
    // into the answer.
    QList<CsvRecordReader::Fields> have, want = csvRecords(expected);
    try {
        have = csvRecords(actual);
    } catch (const CsvFormatError &e) {
        return e.message();
    }
    const CsvRecordReader::Fields header = want.value(0);
    for (qsizetype r = 0; r < std::max(have.size(), want.size()); ++r) {
        if (r >= have.size())
            return QStringLiteral("it ends after %1 lines; the figures give %2").arg(have.size()).arg(want.size());
        if (r >= want.size())
            return QStringLiteral("it has %1 lines; the figures give %2").arg(have.size()).arg(want.size());
        const CsvRecordReader::Fields &a = have.at(r), &b = want.at(r);
        // Record 0 is named as the header and the expected file's last record as the footer; the
        // rest are named by their number and by the provider in their first expected field.
        const QString line = r == 0                 ? QStringLiteral("the header")
                             : r == want.size() - 1 ? QStringLiteral("the footer")
                                                    : QStringLiteral("row %1 (provider %2)")
                                                          .arg(r)
                                                          .arg(printableText(QString::fromUtf8(b.value(0))));
        for (qsizetype f = 0; f < std::max(a.size(), b.size()); ++f) {
            // value() returns an empty field past the end, so the index checks keep a missing
            // field from matching an empty one.
            if (a.value(f) == b.value(f) && f < a.size() && f < b.size())
                continue;
            if (f >= a.size() || f >= b.size())
                return QStringLiteral("%1 has %2 fields; the figures give %3").arg(line).arg(a.size()).arg(b.size());
            return QStringLiteral("%1, \"%2\": \"%3\", the figures give \"%4\"")
                .arg(line, printableText(QString::fromUtf8(header.value(f))), printableText(QString::fromUtf8(a.at(f))),
                     printableText(QString::fromUtf8(b.at(f))));
        }
    }
    // Every record and field agree, so the bytes can differ only in how they were written: a field
    // quoted or not, or CR LF against LF, parse alike.
    return QStringLiteral("its bytes differ from the CSV the figures give (line ends or quoting)");
}

} // namespace bresolan
