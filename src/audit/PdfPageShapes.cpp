/*
 * Reads a PDF held in memory with QPDF and reports, for each page, how many bytes its content
 * streams decode to and whether its resources name any XObject, without drawing anything. Each
 * page's contents are piped into a counting pipeline that throws a private exception once that
 * page's total passes the budget, which ends the whole read at that page. Encryption, a page count
 * above the limit, and any QPDF or standard exception also end the read early, each shown only by
 * a field of the returned PdfShapes.
 */
#include "audit/PdfPageShapes.h"

#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <stdexcept>

namespace bresolan {

namespace {

// Not derived from std::exception, so the outer handler that turns exceptions into an unreadable
// file cannot take it.
class ContentBudgetExceeded
{
};

// Counts the decoded bytes of a page's content and stops the decoding past the budget.
class CountingPipeline : public Pipeline
{
public:
    explicit CountingPipeline(std::size_t budget) : Pipeline("budget", nullptr), m_budget(budget) {}
    void write(unsigned char const *, size_t length) override
    {
        // The count runs over all of one page's content streams together; with a budget of 10,
        // writes of 6 and then 5 bytes throw on the second, at 11.
        m_count += length;
        if (m_count > m_budget)
            throw ContentBudgetExceeded();
    }
    // Nothing is held to flush, since the count is read only after the piping returns.
    void finish() override {}
    std::size_t count() const { return m_count; }

private:
    std::size_t m_budget;
    std::size_t m_count = 0;
};

} // namespace

PdfShapes readPdfShapes(const char *data, std::size_t size, std::size_t budget, std::size_t pageLimit)
{
    PdfShapes shapes;
    QPDF document;
    document.setSuppressWarnings(true);
    try {
        document.processMemoryFile("report.pdf", data, size);
        if (document.isEncrypted()) {
            shapes.encrypted = true;
            return shapes;
        }
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        shapes.pageCount = pages.size();
        if (pages.size() > pageLimit)
            return shapes;
        for (std::size_t page = 0; page < pages.size(); ++page) {
            PdfPageShape shape;
            QPDFObjectHandle resources = pages[page].getAttribute("/Resources", false);
            if (resources.isDictionary()) {
                QPDFObjectHandle objects = resources.getKey("/XObject");
                shape.drawsObjects = objects.isDictionary() && !objects.getKeys().empty();
            }
            CountingPipeline counter(budget);
            try {
                pages[page].pipeContents(&counter);
            } catch (const ContentBudgetExceeded &) {
                // The pages before this one stay in `pages`, so its size equals this index.
                shapes.overBudgetPage = int(page);
                return shapes;
            }
            shape.contentBytes = counter.count();
            shapes.pages.push_back(shape);
        }
    } catch (const QPDFExc &e) {
        shapes.unreadable = e.getMessageDetail();
    } catch (const std::exception &e) {
        shapes.unreadable = e.what();
    }
    return shapes;
}

} // namespace bresolan
