#pragma once
// The printed report proven by how its pages look, as an auditor reads them: the report of the
// figures is drawn again (with the report's own fonts, loaded by file, so it is the same on any
// machine) and each page of the pack's report.pdf must render as that page does. Whatever a
// forger draws (text in the invisible render mode with other figures over it as paths, a page
// painted over, glyphs of other digits with /ActualText for the extractor, a band's colour)
// shows in the rendering; what the text extractor reads is proven beside it (ReportPdfText).
//
// A report.pdf is untrusted input, so it is first read within a budget, with QPDF, before Poppler
// draws a page: the same number of pages as the report of the figures, each page's content
// streams (decoded, counted as they are decoded) within a few times the size of the honest
// page's, no images or forms, and the same page boxes. Only then are pages rendered.

#include "audit/ReportPdfText.h"
#include "base/BresolanError.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace bresolan {

// The check of a pack was asked to stop (Esc in the window).
class PackCheckStopped : public BresolanError
{
public:
    PackCheckStopped() : BresolanError(QStringLiteral("The check of the pack was stopped.")) {}
};

// How the pack's report and the honest report of the figures part, checked in that order: the
// structure ("has 2000 pages, the report of the figures has 1", "page 1 draws more than a page of
// the report", "page 2 holds an image or a form, which the report never draws") and then the
// pages as rendered ("page 1 does not look like the report of the figures (410 points differ,
// ...)"); empty when every page looks the same. The structure is checked first, and alone it
// bounds what reading the text or drawing the pages costs. Both throw PdfTextProblem when `pdf`
// is no PDF that can be read.
QString reportStructureDifference(const QByteArray &pdf, const QByteArray &honest);
// `stopped`, asked before each page is drawn, ends the drawing by throwing PackCheckStopped.
QString reportPagesDifference(const QByteArray &pdf, const QByteArray &honest, const std::function<bool()> &stopped = {});

// The resolution pages are rendered at to be compared.
constexpr double kReportCompareDpi = 96.0;

} // namespace bresolan
