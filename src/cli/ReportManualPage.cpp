/*
 * Builds the bresolan-report(1) page as one roff string from the tables of ReportOptionTable.h.
 * Text passes through escaped; marked then sets option names in bold and, where asked, capitalised
 * words in italics, and textLine guards and ends each line. reportManualPage appends the sections
 * in a fixed order, with the table's extra sections placed between EXIT STATUS and EXAMPLES.
 */
#include "cli/ReportManualPage.h"

#include "base/ProgramVersion.h"
#include "cli/ReportOptionTable.h"

#include <QRegularExpression>
#include <QStringList>

namespace bresolan {

namespace {

// Plain text as roff reads it literally: backslashes and hyphens escaped (so that option names
// stay ASCII hyphens).
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\e");
        else if (c == u'-')
            out += QStringLiteral("\\-");
        else
            out += c;
    }
    return out;
}

// A text line of the page: one that starts with a control character is guarded.
QString textLine(QString roff)
{
    // A text line that starts with "." or "'" would be read as a request. The zero-width \& in
    // front makes roff print it, so ".gdb files" stays text.
    if (roff.startsWith(u'.') || roff.startsWith(u'\''))
        roff.prepend(QStringLiteral("\\&"));
    return roff + u'\n';
}

// Option names in bold; with `arguments`, words in capitals (FILE, DATE) in italics.
QString marked(const QString &text, bool arguments)
{
    // Matches "--" followed by lowercase letters or hyphens. The second pattern also takes whole
    // words of two or more capitals, so "--provider ID" gives a bold option and an italic ID,
    // while a lone capital such as "A" stays roman.
    static const QRegularExpression options(QStringLiteral("--[a-z][a-z-]*"));
    static const QRegularExpression optionsAndArguments(QStringLiteral("--[a-z][a-z-]*|\\b[A-Z][A-Z]+\\b"));
    QString out;
    qsizetype done = 0;
    auto it = (arguments ? optionsAndArguments : options).globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += escaped(text.mid(done, m.capturedStart() - done));
        // A capital word can never start with a hyphen, so the first character tells bold from
        // italic; \fR returns to roman after each match.
        const bool option = m.captured().startsWith(u'-');
        out += (option ? QStringLiteral("\\fB") : QStringLiteral("\\fI")) + escaped(m.captured()) + QStringLiteral("\\fR");
        done = m.capturedEnd();
    }
    return textLine(out + escaped(text.mid(done)));
}

QString paragraphs(std::span<const char *const> texts)
{
    QString out;
    // The first paragraph follows the .SH directly; each later one is opened by .PP.
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? QStringLiteral(".PP\n") : QString()) + marked(QString::fromUtf8(texts[i]), false);
    return out;
}

} // namespace

QString reportManualPage()
{
    QString page = QStringLiteral(".\\\" Made from src/cli/ReportOptionTable.cpp at build time; change that file.\n");
    page += QStringLiteral(".TH BRESOLAN\\-REPORT 1 \"\" \"Bresolan %1\" \"User Commands\"\n").arg(programVersion());
    // No hyphenation and a ragged right margin: option names and paths stay whole.
    page += QStringLiteral(".nh\n.ad l\n");
    page += QStringLiteral(".SH NAME\nbresolan\\-report \\- Medicaid visit shares per provider from the practice "
                           "database, without a window\n");

    page += QStringLiteral(".SH SYNOPSIS\n.B bresolan\\-report\n");
    // Entries with an empty synopsis, such as --database, which already appears in --config's
    // bracket, add nothing; the rest are joined into one guarded line.
    QStringList synopsis;
    for (const ReportOptionEntry &option : reportOptionTable())
        if (*option.synopsis)
            synopsis << QString::fromUtf8(option.synopsis);
    page += marked(synopsis.join(u' '), true);

    page += QStringLiteral(".SH DESCRIPTION\n") + paragraphs(reportDescription());

    page += QStringLiteral(".SH OPTIONS\n");
    for (const ReportOptionEntry &option : reportOptionTable()) {
        QString paragraph = QString::fromUtf8(option.manual);
        if (const QStringList excluded = reportOptionExclusions(option); !excluded.isEmpty()) {
            // The excluded names become an English list: a single name stands alone, otherwise the
            // last is joined by "and", e.g. "--config, --backup and --offline" for --database.
            QString list = excluded.last();
            if (excluded.size() > 1)
                list = QStringList(excluded.begin(), excluded.end() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
            paragraph += QStringLiteral(" Cannot be given with %1 (exit status 1).").arg(list);
        }
        page += QStringLiteral(".TP\n") + marked(QString::fromUtf8(option.term), true) + marked(paragraph, false);
    }

    page += QStringLiteral(".SH \"EXIT STATUS\"\n");
    for (const ReportExitEntry &exit : reportExitTable())
        page += QStringLiteral(".TP\n.B %1\n").arg(exit.code) + marked(QString::fromUtf8(exit.manual), false);

    for (const ReportManualSection &section : reportManualSections())
        page += QStringLiteral(".SH %1\n").arg(QString::fromUtf8(section.title)) + paragraphs(section.paragraphs);

    page += QStringLiteral(".SH EXAMPLES\n");
    for (const ReportExample &example : reportExamples()) {
        page += QStringLiteral(".PP\n") + marked(QString::fromUtf8(example.purpose), false);
        // Indented by 4 and without filling, so each command line stays as written; .fi and .RE
        // then restore filling and the margin.
        page += QStringLiteral(".PP\n.RS 4\n.nf\n");
        // A command with several lines, such as the audit-pack pair, becomes one guarded line
        // each. It is only escaped, so the commands show no bold.
        for (const QString &line : QString::fromUtf8(example.command).split(u'\n'))
            page += textLine(escaped(line));
        page += QStringLiteral(".fi\n.RE\n");
    }

    page += QStringLiteral(".SH \"SEE ALSO\"\nThe window program, \\fBbresolan\\fR, shows the same figures in a grid "
                           "and reads the same telvosetup.ini.\n");
    return page;
}

} // namespace bresolan
