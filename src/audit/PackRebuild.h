#pragma once
// The files of an audit pack that follow from its figures alone: the grid's table rebuilt from
// the manifest's counts, and from it the grid's CSV, the workbook and the printed report, made
// by the same writers that wrote the pack. Writing a pack and checking one use these, so a pack
// that agrees with itself rebuilds byte for byte.

#include "AuditManifest.h"
#include "GridSnapshot.h"
#include "ResultsTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The grid's table as the pack's figures give it: one row per provider in the manifest's order,
// the shares worked out from the counts, the row filter unless the pack has all providers.
ResultsTable packFiguresTable(const AuditManifest &manifest);

// What the manifest's figures say that the counts do not give: the first share text or total
// that differs from the one the counts give, as a reason; empty when they agree.
QString packFigureDisagreement(const AuditManifest &manifest, const ResultsTable &table);

QByteArray packProvidersCsv(const GridSnapshot &grid);
QByteArray packProvidersWorkbook(const GridSnapshot &grid);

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
