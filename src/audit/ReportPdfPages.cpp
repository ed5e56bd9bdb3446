/*
 * Compares a submitted PDF report with one generated from the figures, in two stages.
 * reportStructureDifference reads both files with QPDF, derives a per-page content budget from the
 * honest report's largest page, and rejects a file that exceeds it, has another page count or
 * names any XObject. Only after that does it open both files with Poppler and compare page counts,
 * media and crop boxes and orientation. reportPagesDifference renders each pair of pages at
 * kReportCompareDpi and reports the first page whose pixels differ beyond a channel tolerance.
 * Files that cannot be read throw PdfTextProblem, and differences come back as a message that is
 * empty when there are none.
 */
#include "audit/ReportPdfPages.h"

#include "audit/PdfPageShapes.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>


namespace bresolan {

namespace {

// A page's content may be this many times the honest page's, plus this many bytes, and no more:
// the same drawing in another writer's spelling fits well within it; a page that shares one
// content stream of megabytes with a thousand others ends here, long before it is drawn.
constexpr std::size_t kContentFactor = 4;
// With the honest report's largest page at 100,000 decoded bytes, the budget is 100,000 × 4 +
// 65,536 = 465,536 bytes for each page of the submitted file.
constexpr std::size_t kContentSlack = 64 * 1024;
// No report has more pages than this (a few thousand providers).
constexpr int kMaxPages = 2000;
// A point differs when one of its colour channels differs by more than this (rounding of
// anti-aliased edges); a forged mark differs by far more.
constexpr int kChannelTolerance = 24;

// The pages' shapes; throws PdfTextProblem for a file QPDF cannot read or an encrypted one.
PdfShapes pageShapes(const QByteArray &pdf, std::size_t budget, std::size_t pageLimit)
{
    PdfShapes shapes = readPdfShapes(pdf.constData(), std::size_t(pdf.size()), budget, pageLimit);
    if (shapes.encrypted)
        throw PdfTextProblem(QStringLiteral("is encrypted; the report is never written so"));
    if (!shapes.unreadable.empty())
        throw PdfTextProblem(QStringLiteral("is not a PDF document that can be read (%1)")
                                 .arg(QString::fromStdString(shapes.unreadable).left(200)));
    return shapes;
}

// Installs an empty handler for Poppler's error messages, so damaged files print nothing.
// call_once installs it once for the process, even when two threads load documents at the same
// time.
void quietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr); });
}

std::unique_ptr<poppler::document> popplerDocument(const QByteArray &pdf)
{
    quietPoppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    // A null document means Poppler could not parse the bytes, and a locked one needs a password;
    // both are reported alike.
    if (!document || document->is_locked())
        throw PdfTextProblem(QStringLiteral("is not a PDF document that can be read"));
    return document;
}

poppler::image rendered(poppler::page &page)
{
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // ARGB32 gives four bytes per pixel, which imageDifference relies on when it indexes 4 * x +
    // c.
    renderer.set_image_format(poppler::image::format_argb32);
    return renderer.render_page(&page, kReportCompareDpi, kReportCompareDpi);
}

bool sameBox(const poppler::rectf &a, const poppler::rectf &b)
{
    // Boxes are in points; the 0.01 margin absorbs rounding between the two files' written
    // numbers.
    const auto near = [](double x, double y) { return std::abs(x - y) < 0.01; };
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

QString inches(int pixels)
{
    return QString::number(pixels / kReportCompareDpi, 'f', 1) + QStringLiteral(" in");
}

// Where two renderings of a page differ, or empty.
QString imageDifference(const poppler::image &seen, const poppler::image &honest, int pageNumber)
{
    if (!seen.is_valid() || seen.width() != honest.width() || seen.height() != honest.height())
        return QStringLiteral("page %1 cannot be drawn as the report's pages are").arg(pageNumber);
    qint64 differing = 0;
    int firstX = 0, firstY = 0;
    for (int y = 0; y < seen.height(); ++y) {
        // Rows are reached through each image's own bytes_per_row, since a row may be padded
        // beyond width × 4 bytes.
        const auto *a = reinterpret_cast<const unsigned char *>(seen.const_data() + std::ptrdiff_t(y) * seen.bytes_per_row());
        const auto *b = reinterpret_cast<const unsigned char *>(honest.const_data() + std::ptrdiff_t(y) * honest.bytes_per_row());
        for (int x = 0; x < seen.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(a[4 * x + c]) - int(b[4 * x + c])) > kChannelTolerance) {
                    // A point counts once however many channels differ, because the break leaves
                    // the channel loop. The first point found in row order is kept for the
                    // message.
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                    break;
                }
    }
    if (differing == 0)
        return {};
    return QStringLiteral("page %1 does not look like the report of the figures (%2 points differ at %3 dpi, the first "
                          "%4 from the left and %5 from the top)")
        .arg(pageNumber)
        .arg(differing)
        .arg(kReportCompareDpi)
        .arg(inches(firstX), inches(firstY));
}

} // namespace

QString reportStructureDifference(const QByteArray &pdf, const QByteArray &honest)
{
    // The honest report is read with no content limit (the largest size_t), but only up to
    // kMaxPages pages.
    const PdfShapes expected = pageShapes(honest, std::size_t(-1), kMaxPages);
    std::size_t largest = 0;
    for (const PdfPageShape &shape : expected.pages)
        largest = std::max(largest, shape.contentBytes);
    const std::size_t budget = largest * kContentFactor + kContentSlack;
    // The honest page count is the submitted file's page limit, so a longer file is not decoded
    // page by page. Its differing pageCount is reported below.
    const PdfShapes shapes = pageShapes(pdf, budget, expected.pageCount);
    if (shapes.overBudgetPage >= 0)
        return QStringLiteral("page %1 draws far more than a page of the report (over %2 bytes of content)")
            .arg(shapes.overBudgetPage + 1)
            .arg(budget);
    if (shapes.pageCount != expected.pageCount)
        return QStringLiteral("has %1 pages, the report of the figures has %2").arg(shapes.pageCount).arg(expected.pageCount);
    for (std::size_t i = 0; i < shapes.pages.size(); ++i)
        if (shapes.pages[i].drawsObjects)
            return QStringLiteral("page %1 holds an image or a form, which the report never draws").arg(i + 1);
    // What Poppler reads must be what QPDF read: the same pages, of the same size.
    const std::unique_ptr<poppler::document> seen = popplerDocument(pdf);
    const std::unique_ptr<poppler::document> model = popplerDocument(honest);
    // Counted again with Poppler because it parses the file on its own; a file whose pages the two
    // libraries count differently ends here.
    if (seen->pages() != model->pages())
        return QStringLiteral("has %1 pages, the report of the figures has %2").arg(seen->pages()).arg(model->pages());
    for (int i = 0; i < seen->pages(); ++i) {
        const std::unique_ptr<poppler::page> a(seen->create_page(i));
        const std::unique_ptr<poppler::page> b(model->create_page(i));
        if (!a || !b)
            return QStringLiteral("page %1 cannot be read").arg(i + 1);
        if (!sameBox(a->page_rect(poppler::media_box), b->page_rect(poppler::media_box))
            || !sameBox(a->page_rect(poppler::crop_box), b->page_rect(poppler::crop_box)) || a->orientation() != b->orientation())
            return QStringLiteral("page %1 is not of the report's paper size and orientation").arg(i + 1);
    }
    return {};
}

QString reportPagesDifference(const QByteArray &pdf, const QByteArray &honest, const std::function<bool()> &stopped)
{
    const std::unique_ptr<poppler::document> seen = popplerDocument(pdf);
    const std::unique_ptr<poppler::document> model = popplerDocument(honest);
    // The smaller count keeps both page indexes in range when the files differ in length.
    const int count = std::min(seen->pages(), model->pages());
    for (int i = 0; i < count; ++i) {
        // Checked before each pair, because rendering two pages is the slow step; a null callback
        // never stops the loop.
        if (stopped && stopped())
            throw PackCheckStopped();
        const std::unique_ptr<poppler::page> a(seen->create_page(i));
        const std::unique_ptr<poppler::page> b(model->create_page(i));
        if (!a || !b)
            return QStringLiteral("page %1 cannot be read").arg(i + 1);
        // Returns at the first page that differs, and later pages are not rendered.
        const QString difference = imageDifference(rendered(*a), rendered(*b), i + 1);
        if (!difference.isEmpty())
            return difference;
    }
    return {};
}

} // namespace bresolan
