/*
 * Renders a best-window table in two ways: tab-separated with ISO dates, or column-aligned with
 * short local dates and dashed rules. Both build the same rows of flattened cells, with the
 * captions first.
 */
#include "cli/BestWindowText.h"

#include "stats/DateText.h"

#include <algorithm>

namespace bresolan {

namespace {

// A tab or line break inside a cell would split a tab-separated row, so each becomes a space.
QString flattened(QString text)
{
    for (QChar &c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

QList<QStringList> linesOf(const BestWindowTable &table, const std::function<QString(const QDate &)> &date)
{
    QList<QStringList> lines;
    lines << bestWindowCaptions(table.basis);
    for (const BestWindowLine &line : table.lines) {
        QStringList cells = bestWindowCells(line, date);
        for (QString &cell : cells)
            cell = flattened(cell);
        lines << cells;
    }
    return lines;
}

// Columns 0, 4, 5 and 6 are right-justified in body rows; captions are always left-justified.
bool numberColumn(qsizetype column)
{
    return column == 0 || (column >= 4 && column <= 6);
}

} // namespace

QString bestWindowTabSeparated(const BestWindowTable &table)
{
    QString text;
    for (const QStringList &line : linesOf(table, [](const QDate &d) { return d.toString(Qt::ISODate); }))
        text += line.join(u'\t') + u'\n';
    return text;
}

QString bestWindowAligned(const BestWindowTable &table, const QLocale &locale)
{
    const QList<QStringList> lines = linesOf(table, [&locale](const QDate &d) { return formatShortDate(d, locale); });
    // Each width is that of the widest cell in its column, captions included.
    QList<qsizetype> widths(lines.first().size(), 0);
    for (const QStringList &line : lines)
        for (qsizetype c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], line[c].size());
    const auto render = [&](const QStringList &line, bool caption) {
        QStringList cells;
        for (qsizetype c = 0; c < widths.size(); ++c)
            cells << (!caption && numberColumn(c) ? line[c].rightJustified(widths[c]) : line[c].leftJustified(widths[c]));
        QString text = cells.join(QStringLiteral("  "));
        // Trailing padding, such as that from a left-justified last column, is trimmed.
        while (text.endsWith(u' '))
            text.chop(1);
        return text + u'\n';
    };
    QStringList dashes;
    for (qsizetype w : widths)
        dashes << QString(w, u'-');
    const QString rule = dashes.join(QStringLiteral("  ")) + u'\n';

    QString text = render(lines.first(), true) + rule;
    // With captions plus rows a, b and c, the loop renders a and b, and c follows the second rule.
    // With no table lines, the caption row is rendered again as the last line.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        text += render(lines[i], false);
    return text + rule + render(lines.last(), false);
}

} // namespace bresolan
