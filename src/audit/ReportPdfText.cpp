/*
 * Reads each page of a PDF's text with Poppler as lines of words, and compares those lines with
 * the words the report prints for a grid snapshot. pdfPageWords refuses bytes it cannot load,
 * locked or encrypted documents, and page counts out of range, then splits each page's text into
 * its non-empty lines of whitespace-separated words. reportTextDifference walks those pages in
 * order: the header line, the title on the first page, the column captions, the rows (carried on
 * from page to page), the footer row and the page footer. It returns a message for the first place
 * they part.
 */
#include "audit/ReportPdfText.h"

#include "base/PrintableText.h"
#include "report/ReportTexts.h"

#include <QRegularExpression>

#include <map>
#include <memory>
#include <mutex>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace bresolan {

namespace {

// A report of the grid has a few thousand rows at most; a page holds far fewer lines.
constexpr int kMaxPages = 10000;
constexpr qsizetype kMaxLinesPerPage = 2000;

// Poppler's debug and error output is replaced once per process with a handler that drops it;
// call_once installs it only once even when several threads load documents at the same moment.
void quietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr); });
}

QStringList words(const QString &text)
{
    // The pattern is compiled once, and SkipEmptyParts drops the empty pieces that leading or
    // trailing space would give, e.g. "  a  b " gives ["a", "b"].
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

QString shownWords(const QStringList &line)
{
    QString text = line.join(u' ');
    // Long lines are cut to 117 characters plus "...", so a quoted line in a message holds at most
    // 120 characters.
    if (text.size() > 120)
        text = text.left(117) + QStringLiteral("...");
    return QStringLiteral("\"%1\"").arg(printableText(text));
}

} // namespace

QList<QList<QStringList>> pdfPageWords(const QByteArray &pdf)
{
    quietPoppler();
    // The document reads from these bytes while it lives; `pdf` outlives it.
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    if (!document)
        throw PdfTextProblem(QStringLiteral("is not a PDF document that can be read"));
    if (document->is_locked() || document->is_encrypted())
        throw PdfTextProblem(QStringLiteral("is encrypted; the report is never written so"));
    const int count = document->pages();
    if (count < 1 || count > kMaxPages)
        throw PdfTextProblem(QStringLiteral("has %1 pages").arg(count));
    QList<QList<QStringList>> pages;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            throw PdfTextProblem(QStringLiteral("page %1 cannot be read").arg(i + 1));
        const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
        const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        QList<QStringList> lines;
        // Any line ending, form feed included, ends a line; lines with no words are dropped, so
        // the line numbers in messages count only lines that hold words.
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r|\f")))) {
            QStringList lineWords = words(line);
            if (!lineWords.isEmpty())
                lines << lineWords;
            // The test follows the append, so 2000 lines pass and the 2001st throws.
            if (lines.size() > kMaxLinesPerPage)
                throw PdfTextProblem(QStringLiteral("page %1 holds more lines than a page of the report").arg(i + 1));
        }
        pages << lines;
    }
    return pages;
}

QString reportTextDifference(const QList<QList<QStringList>> &pages, const GridSnapshot &grid,
                             const QStringList &titleLines, const QString &printedText)
{
    const int pageCount = int(pages.size());
    // A row is compared as the words of all its cells in column order, e.g. cells "12 5" and
    // "Smith" give ["12", "5", "Smith"].
    const auto cellWords = [](const QStringList &texts) {
        QStringList all;
        for (const QString &text : texts)
            all << words(text);
        return all;
    };
    QStringList captions;
    for (const SnapshotColumn &column : grid.columns)
        captions << column.caption;
    // Each caption word with how often it occurs, so that only the words count and not where the
    // captions wrap.
    std::map<QString, int> captionWords;
    for (const QString &word : cellWords(captions))
        ++captionWords[word];
    QList<QStringList> rows;
    for (const QList<SnapshotCell> &row : grid.rows) {
        QStringList texts;
        // Only the first columns().size() cells are taken; QList::value gives a default cell for a
        // short row, which adds no words.
        for (qsizetype c = 0; c < grid.columns.size(); ++c)
            texts << row.value(c).text;
        rows << cellWords(texts);
    }
    const QStringList footer = cellWords(grid.footerTexts.mid(0, grid.columns.size()));

    // The index of the next row to find; it carries over from page to page, because a page goes on
    // where the one before it stopped.
    qsizetype nextRow = 0;
    for (int p = 0; p < pageCount; ++p) {
        const QList<QStringList> &lines = pages.at(p);
        qsizetype at = 0;
        // Compares the line at `at` with `want` and steps past it on a match; otherwise it names
        // that line, or says that the page ended there.
        const auto differs = [&](const QStringList &want, const char *what) -> QString {
            if (at >= lines.size())
                return QStringLiteral("page %1 ends where the report prints %2 %3").arg(p + 1).arg(QString::fromUtf8(what), shownWords(want));
            if (lines.at(at) == want) {
                ++at;
                return {};
            }
            return QStringLiteral("page %1, line %2: %3, the figures give %4")
                .arg(p + 1)
                .arg(at + 1)
                .arg(shownWords(lines.at(at)), shownWords(want));
        };
        const QString pageText = pageOfPagesText(p + 1, pageCount);
        // Every page opens with one line holding the page-of-pages text followed by the printed
        // date and time.
        QString difference = differs(words(pageText) + words(printedText), "the page header");
        // The title comes only on the first page; title lines without words are skipped because
        // they leave no line in the extracted text.
        for (qsizetype t = 0; difference.isEmpty() && p == 0 && t < titleLines.size(); ++t)
            if (!words(titleLines.at(t)).isEmpty())
                difference = differs(words(titleLines.at(t)), "the title");
        if (!difference.isEmpty())
            return difference;
        // The column captions: however they wrap, exactly their words.
        std::map<QString, int> seen;
        // Lines are taken until their words are exactly the caption words. Any word that comes
        // more often than it does in the captions fails at once, so the loop cannot read past
        // them. E.g. with captions "Prov ID" and "Billed", the lines "Prov Billed" and then "ID"
        // meet it after two lines.
        while (seen != captionWords) {
            if (at >= lines.size())
                return QStringLiteral("page %1 ends in the column captions").arg(p + 1);
            for (const QString &word : lines.at(at))
                if (++seen[word] > (captionWords.count(word) ? captionWords.at(word) : 0))
                    return QStringLiteral("page %1, line %2: %3 is not in the column captions")
                        .arg(p + 1)
                        .arg(at + 1)
                        .arg(shownWords(lines.at(at)));
            ++at;
        }
        // The rows in their order, then the footer row and the page footer.
        const qsizetype firstRow = nextRow;
        // Rows are taken while they match, but the loop stops when exactly two lines are left and
        // the first of them is the footer row, so that the footer and the page footer are not read
        // as a row.
        while (nextRow < rows.size() && at < lines.size() && lines.at(at) == rows.at(nextRow)
               && !(lines.size() - at == 2 && lines.at(at) == footer)) {
            ++at;
            ++nextRow;
        }
        const bool footerNext = at < lines.size() && lines.at(at) == footer && lines.size() - at == 2;
        // Unless every row is done, a page must hold at least one row, and its rows may stop only
        // where the footer row follows.
        if (nextRow < rows.size() && (nextRow == firstRow || !footerNext))
        {
            const QString rowDifference = differs(rows.at(nextRow), "a row");
            return rowDifference.isEmpty() ? QStringLiteral("page %1 does not hold the rows the figures give").arg(p + 1)
                                           : rowDifference;
        }
        // An empty footer row is skipped, since it leaves no line on the page.
        difference = footer.isEmpty() ? QString() : differs(footer, "the footer row");
        if (difference.isEmpty())
            difference = differs(words(pageText), "the page footer");
        if (!difference.isEmpty())
            return difference;
        if (at != lines.size())
            return QStringLiteral("page %1, line %2: %3 is more than the report prints").arg(p + 1).arg(at + 1).arg(shownWords(lines.at(at)));
    }
    // The last page must have used up every row of the figures.
    if (nextRow != rows.size())
        return QStringLiteral("the report ends after %1 of the figures' %2 rows").arg(nextRow).arg(rows.size());
    return {};
}

} // namespace bresolan
