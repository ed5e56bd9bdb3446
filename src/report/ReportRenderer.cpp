/*
 * Draws the printed report page by page onto any paged device, and makes it as a PDF in memory or
 * on disk. ReportRenderer builds a ReportLayout from the device's own page layout. For each page
 * in the device's page ranges, PagePainter then draws the page header and footer, the title on the
 * first page only, and the run of rows the layout assigned to that page. PagePainter fills every
 * cell first and draws the grid lines last, over the fills. reportPdfBytes pairs the renderer with
 * a QPdfWriter set to reportPageLayout, and writeReportPdf writes those bytes out only when some
 * were produced.
 */
#include "report/ReportRenderer.h"

#include "base/BresolanError.h"
#include "base/ReplacingFile.h"
#include "report/ReportLayout.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>

#include <utility>

namespace bresolan {

namespace {

// Used as both the PDF's title and its creator.
const QString kDocumentName = QStringLiteral("Bresolan");

// Paints one page of the report with a painter whose coordinates are page coordinates.
class PagePainter
{
public:
    // Holds references only, so the painter, grid and layout must outlive it.
    PagePainter(QPainter &painter, const GridSnapshot &grid, const ReportLayout &layout)
        : m_painter(painter), m_grid(grid), m_layout(layout)
    {
    }

    void pageHeaderAndFooter(const QString &pageText, const QString &printedText)
    {
        const QRectF body = m_layout.body();
        // The header and footer rectangles are as tall as the body, so the top- or bottom-aligned
        // text always has room.
        const qreal tall = m_layout.body().height();
        m_painter.setFont(reportCellFont(m_grid.font));
        m_painter.setPen(GridLook::text());
        const QRectF header(body.left(), m_layout.pageHeaderTop(), body.width(), tall);
        m_painter.drawText(header, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, pageText);
        m_painter.drawText(header, Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, printedText);
        // The rectangle ends at pageFooterBottom, so the bottom-aligned page text sits that far
        // above the paper's edge.
        const QRectF footer(body.left(), m_layout.pageFooterBottom() - tall, body.width(), tall);
        m_painter.drawText(footer, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, pageText);
    }

    // Returns the top of what follows the title.
    qreal title(const QStringList &lines)
    {
        m_painter.setFont(reportTitleFont());
        m_painter.setPen(QColor(Qt::black));
        // The layout sized titleText at one line spacing per line, so the joined lines centre
        // inside it.
        m_painter.drawText(m_layout.titleText(), Qt::AlignCenter | Qt::TextDontClip, lines.join(u'\n'));
        // titleHeight already includes the space above and below the title lines.
        return m_layout.body().top() + m_layout.titleHeight();
    }

    // The header row, the page's rows and the footer row, then the grid lines over them.
    void grid(const ReportPageRows &rows, qreal top)
    {
        const qreal gridTop = top;
        // Collects every row boundary from the grid's top down, for the horizontal lines drawn at
        // the end.
        QList<qreal> lines{top};
        m_painter.setFont(reportCellFont(m_grid.font));

        for (qsizetype c = 0; c < m_grid.columns.size(); ++c) {
            cell(c, top, m_layout.headerRowHeight(), GridLook::headerBackground(), m_grid.columns[c].caption,
                 Qt::AlignCenter | Qt::TextWordWrap);
        }
        top += m_layout.headerRowHeight();
        lines.append(top);

        // Stands in for the cells past the end of a row shorter than the columns.
        const SnapshotCell blank;
        for (int r = rows.first; r < rows.first + rows.count; ++r) {
            const QList<SnapshotCell> &cells = m_grid.rows[r];
            for (qsizetype c = 0; c < m_grid.columns.size(); ++c) {
                const SnapshotCell &value = c < cells.size() ? cells[c] : blank;
                const QColor fill = value.band ? bandColour(*value.band) : GridLook::contentBackground();
                cell(c, top, m_layout.rowHeight(), fill, value.text, int(m_grid.columns[c].alignment));
            }
            top += m_layout.rowHeight();
            lines.append(top);
        }

        for (qsizetype c = 0; c < m_grid.columns.size(); ++c) {
            // Unlike the workbook, which takes only the sums, the printed footer shows every
            // footer text the snapshot has.
            const QString text = c < m_grid.footerTexts.size() ? m_grid.footerTexts[c] : QString();
            cell(c, top, m_layout.rowHeight(), GridLook::footerBackground(), text, int(Qt::AlignRight | Qt::AlignVCenter));
        }
        top += m_layout.rowHeight();
        lines.append(top);

        // The lines come after all the fills, so no fill covers a line.
        gridLines(lines, gridTop, top);
    }

private:
    void cell(qsizetype column, qreal top, qreal height, const QColor &fill, const QString &text, int textFlags)
    {
        const QRectF rect = m_layout.cellRect(static_cast<int>(column), top, height);
        // The fill is drawn even for empty text, so blank cells keep their background.
        m_painter.fillRect(rect, fill);
        if (text.isEmpty())
            return;
        const qreal pad = m_layout.cellPadding();
        m_painter.setPen(GridLook::text());
        // Text too long for its cell is cut at the cell's edge, as on screen.
        m_painter.drawText(rect.adjusted(pad, pad, -pad, -pad), textFlags, text);
    }

    void gridLines(const QList<qreal> &rowEdges, qreal top, qreal bottom)
    {
        if (m_grid.columns.isEmpty())
            return;
        QPen pen(GridLook::gridLine(), m_layout.lineWidth());
        // Square caps extend each line by half its width, so the horizontal and vertical lines
        // meet at the corners without gaps.
        pen.setCapStyle(Qt::SquareCap);
        m_painter.setPen(pen);
        const QList<qreal> &columnEdges = m_layout.columnEdges();
        for (const qreal y : rowEdges)
            m_painter.drawLine(QLineF(columnEdges.front(), y, columnEdges.back(), y));
        for (const qreal x : columnEdges)
            m_painter.drawLine(QLineF(x, top, x, bottom));
    }

    QPainter &m_painter;
    const GridSnapshot &m_grid;
    const ReportLayout &m_layout;
};

} // namespace

QPageLayout reportPageLayout()
{
    // US Letter in landscape with half-inch margins all round.
    QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(0.5, 0.5, 0.5, 0.5),
                       QPageLayout::Inch);
    // In full-page mode the painter's origin is the paper's corner, matching the layout's
    // coordinates.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

ReportRenderer::ReportRenderer(GridSnapshot grid, QString title, QDateTime printed, QLocale locale)
    : m_grid(std::move(grid)), m_title(std::move(title)), m_printed(std::move(printed)), m_locale(std::move(locale))
{
}

int ReportRenderer::pageCount(const QPagedPaintDevice &device) const
{
    // Builds a complete layout, exactly as render does, so the count matches the pages render
    // would print.
    return ReportLayout(m_grid, reportTitleLines(m_title), device.pageLayout(), device).pageCount();
}

void ReportRenderer::render(QPagedPaintDevice &device) const
{
    const QStringList titleLines = reportTitleLines(m_title);
    const ReportLayout layout(m_grid, titleLines, device.pageLayout(), device);
    const QString printedText = printedDateTimeText(m_printed, m_locale);
    // An empty range set means every page is printed.
    const QPageRanges ranges = device.pageRanges();

    QPainter painter;
    if (!painter.begin(&device))
        throw BresolanError(QStringLiteral("The report cannot be printed: the printer could not be started"));
    // Moves the layout's page coordinates onto the device's own origin, which is the margin corner
    // when the device is not in full-page mode.
    painter.translate(-layout.deviceOrigin());
    painter.setRenderHint(QPainter::Antialiasing);

    PagePainter page(painter, m_grid, layout);
    bool firstPrinted = true;
    // Skipped pages still count, so the "page of pages" numbers stay those of the whole report.
    for (int index = 0; index < layout.pageCount(); ++index) {
        const int number = index + 1;
        if (!ranges.isEmpty() && !ranges.contains(number))
            continue;
        // A new page is requested only between printed pages, so the first page printed uses the
        // device's initial page even when it is not page 1.
        if (!firstPrinted && !device.newPage()) {
            painter.end();
            throw BresolanError(QStringLiteral("The report cannot be printed: the printer refused a new page"));
        }
        firstPrinted = false;

        page.pageHeaderAndFooter(pageOfPagesText(number, layout.pageCount()), printedText);
        qreal top = layout.body().top();
        // Only page 1 carries the title, whose height the layout already took out of the first
        // page's row capacity.
        if (index == 0)
            top = page.title(titleLines);
        page.grid(layout.pages()[index], top);
    }
    painter.end();
}

QByteArray reportPdfBytes(const GridSnapshot &grid, const QString &title, const QDateTime &printed,
                          const QLocale &locale)
{
    QByteArray pdf;
    {
        // The inner scope ends the writer and the buffer before the bytes are returned.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(reportPageLayout());
        writer.setTitle(kDocumentName);
        writer.setCreator(kDocumentName);
        ReportRenderer(grid, title, printed, locale).render(writer);
    }
    return pdf;
}

void writeReportPdf(const GridSnapshot &grid, const QString &title, const QDateTime &printed, const QLocale &locale,
                    const QString &path)
{
    // The document is made in memory first: only a complete one reaches the disk.
    const QByteArray pdf = reportPdfBytes(grid, title, printed, locale);
    // Empty output means nothing was rendered into the buffer; this is reported against the target
    // path.
    if (pdf.isEmpty())
        throw FileWriteError(path, QStringLiteral("The report could not be made."));
    // The document is complete in memory before this call, so only finished bytes are handed to
    // the disk write.
    replaceFileContents(path, pdf);
}

} // namespace bresolan
