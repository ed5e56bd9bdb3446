#pragma once
// The files of an audit pack that follow from its figures alone: the grid's table rebuilt from
// the manifest's counts, and from it the grid's CSV, the workbook and the printed report, made
// by the same writers that wrote the pack. Writing a pack and checking one use these: a pack is
// proven by what its files show (the CSV's records, the workbook's cells, the report's text),
// and its bytes often match a rebuild as well, though fonts and the Qt version may change them.

#include "audit/AuditManifest.h"
#include "grid/GridSnapshot.h"
#include "grid/ResultsTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

namespace bresolan {

// The grid's table as the pack's figures give it: one row per provider in the manifest's order,
// the shares worked out from the counts, the row filter unless the pack has all providers.
ResultsTable packFiguresTable(const AuditManifest &manifest);

// What the manifest's figures say that the counts do not give: the first share text or total
// that differs from the one the counts give, as a reason; empty when they agree.
QString packFigureDisagreement(const AuditManifest &manifest, const ResultsTable &table);

QByteArray packProvidersCsv(const GridSnapshot &grid);
QByteArray packProvidersWorkbook(const GridSnapshot &grid);

// Where a workbook and the workbook of the figures part, read back cell by cell with each cell's
// look (its bytes, string table and container need not match): "cell E2: "25.0%", the figures
// give "26.0%"", or a record the figures' workbook does not have; empty when they show the same.
QString workbookDifference(const QByteArray &file, const GridSnapshot &grid);

// Where a report's text and the report of the figures part (ReportPdfText), for the pack's
// dates, locale and creation time; empty when it says exactly that. A file that is no readable
// PDF throws PdfTextProblem.
// `stopped` is asked between pages (PackCheckStopped).
QString reportDifference(const QByteArray &pdf, const AuditManifest &manifest, const GridSnapshot &grid,
                         const std::function<bool()> &stopped = {});

// The time the report prints: the pack's creation time in the time zone it was made in (UTC
// where that zone is unknown here), to the second.
QDateTime packPrintedTime(const QDateTime &createdUtc, const QString &timeZone);
// The printed report, given the parameters' texts: printed at the pack's creation time, and
// with that time, in UTC, as the document's creation date (the PDF writer would put the
// moment of writing there), so the same figures give the same bytes.
QByteArray packReportPdf(const GridSnapshot &grid, const QString &fromText, const QString &toText,
                         const QDateTime &createdUtc, const QString &timeZone, const QLocale &locale);
// The document with its /CreationDate set to `utc` and the cross-reference offsets moved to
// match; unchanged when it has no such entry.
QByteArray pdfWithCreationDate(const QByteArray &pdf, const QDateTime &utc);

// Where two CSV files of the grid first differ: "row 3 (provider 101), "MCD Render": 99, the
// figures give 61", or the header or the footer; empty when they are equal.
QString firstCsvDifference(const QByteArray &actual, const QByteArray &expected);

} // namespace bresolan
