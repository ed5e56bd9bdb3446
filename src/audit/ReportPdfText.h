#pragma once
// The printed report proven by what it says: the PDF's text, extracted with Poppler's C++
// interface, page by page and line by line, against the texts the report prints for the
// figures. Lines are compared as their words; anything else on a page (a word changed, added or
// left out, a line more) is a difference. What the text does not show (how the page looks) is
// proven by ReportPdfPages, which also bounds the file before its text is read.
//
// Poppler is used rather than Qt PDF: it is the reader behind pdftotext and most Linux PDF
// viewers, small beside Chromium's engine, and it gives each page's lines in reading order.

#include "base/BresolanError.h"
#include "grid/GridSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace bresolan {

// The words of each line of each page; throws PdfTextProblem when the bytes are not a PDF that
// can be read (damaged, encrypted).
class PdfTextProblem : public BresolanError
{
public:
    using BresolanError::BresolanError;
};
QList<QList<QStringList>> pdfPageWords(const QByteArray &pdf);

// Where the pages' text and the report of `grid` (title lines, date and time printed) part:
// "page 2, line 4: "…", the figures give "…"", or empty when it says exactly that.
QString reportTextDifference(const QList<QList<QStringList>> &pages, const GridSnapshot &grid,
                             const QStringList &titleLines, const QString &printedText);

} // namespace bresolan
