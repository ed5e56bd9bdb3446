/*
 * Turns a grid snapshot into text in two forms: tab-separated lines, or a padded table for
 * reading. Both put the column captions first, then one line of cell texts per row, then the
 * footer texts last. Tabs and line breaks inside a field become blanks so that each grid line
 * stays one text line.
 */
#include "cli/TextTable.h"

#include <algorithm>

namespace bresolan {

namespace {

QStringList captionsOf(const GridSnapshot &grid)
{
    QStringList captions;
    for (const SnapshotColumn &c : grid.columns)
        captions << c.caption;
    return captions;
}

QStringList textsOf(const QList<SnapshotCell> &cells)
{
    QStringList texts;
    for (const SnapshotCell &c : cells)
        texts << c.text;
    return texts;
}

// Tabs and line breaks inside a field would break the line structure; they become blanks.
QString flattened(QString text)
{
    for (QChar &c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

QString tsvLine(const QStringList &fields)
{
    QStringList clean;
    for (const QString &f : fields)
        clean << flattened(f);
    return clean.join(u'\t') + u'\n';
}

} // namespace

QString tabSeparatedText(const GridSnapshot &grid)
{
    // The caption line always comes first and the footer line last, even when there are no rows.
    QString text = tsvLine(captionsOf(grid));
    for (const QList<SnapshotCell> &row : grid.rows)
        text += tsvLine(textsOf(row));
    text += tsvLine(grid.footerTexts);
    return text;
}

QString alignedText(const GridSnapshot &grid)
{
    QList<QStringList> lines;
    lines << captionsOf(grid);
    for (const QList<SnapshotCell> &row : grid.rows)
        lines << textsOf(row);
    lines << grid.footerTexts;

    // One width per grid column. Fields past the column count are neither flattened nor measured,
    // and render() does not print them.
    QList<qsizetype> widths(grid.columns.size(), 0);
    for (QStringList &line : lines)
        for (qsizetype c = 0; c < line.size() && c < widths.size(); ++c) {
            line[c] = flattened(line[c]);
            // Widths count UTF-16 code units, as QString::size() does.
            widths[c] = std::max(widths[c], line[c].size());
        }

    const auto rule = [&widths] {
        QStringList dashes;
        for (qsizetype w : widths)
            dashes << QString(w, u'-');
        return dashes.join(QStringLiteral("  ")) + u'\n';
    };
    // A row shorter than the columns gets blank padding through value(). Captions are always
    // left-aligned, and other cells are right-aligned only where the column asks for AlignRight.
    const auto render = [&](const QStringList &line, bool caption) {
        QStringList cells;
        for (qsizetype c = 0; c < widths.size(); ++c) {
            const QString cell = line.value(c);
            const bool right = !caption && (grid.columns[c].alignment & Qt::AlignRight);
            cells << (right ? cell.rightJustified(widths[c]) : cell.leftJustified(widths[c]));
        }
        QString text = cells.join(QStringLiteral("  "));
        // Trailing padding is trimmed, so a left-aligned last column leaves no blanks at the end
        // of the line.
        while (text.endsWith(u' '))
            text.chop(1);
        return text + u'\n';
    };

    QString text = render(lines.first(), true) + rule();
    // The rows lie between the caption line and the footer line. With two rows, lines has four
    // entries and indexes 1 and 2 are rendered.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        text += render(lines[i], false);
    // An empty grid still gets both rules and its footer, with this notice between them.
    if (grid.rows.isEmpty())
        text += QStringLiteral("<No data to display>\n");
    return text + rule() + render(lines.last(), false);
}

} // namespace bresolan
