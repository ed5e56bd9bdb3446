/*
 * Turns bresolan-report's command line into ReportOptions and builds --help's text, both from the
 * option table. givenOptions only pairs each argument with its table entry and value.
 * parseReportOptions then applies the entries in order and checks repeats, exclusions and needs.
 * reportNeedsFonts reads the command line the same way but applies nothing. reportUsage wraps the
 * synopsis parts and lines up each term's help in one column.
 */
#include "cli/ReportOptions.h"

#include "base/BresolanError.h"
#include "cli/ReportOptionTable.h"
#include "stats/DateText.h"

#include <QDate>
#include <QLocale>

#include <algorithm>

namespace bresolan {

namespace {

// The parts joined by blanks into lines of at most kUsageWidth characters, the first line
// after `lead`, the others under it (hanging) or at the margin.
QString wrappedUsageLines(const QString &lead, const QStringList &parts, bool hanging)
{
    constexpr qsizetype kUsageWidth = 92;
    QString text;
    QString line = lead;
    bool lineHasPart = false;
    for (const QString &part : parts) {
        // A break comes only once the line already holds a part, so a part wider than the limit
        // still fits on a line of its own and no empty line is made.
        if (lineHasPart && line.size() + 1 + part.size() > kUsageWidth) {
            text += line + u'\n';
            // Hanging lines start under the first part: with the lead "Usage: bresolan-report "
            // they are indented 23 blanks.
            line = hanging ? QString(lead.size(), u' ') : QString();
            lineHasPart = false;
        }
        if (lineHasPart)
            line += u' ';
        line += part;
        lineHasPart = true;
    }
    return text + line + u'\n';
}

struct GivenOption
{
    const ReportOptionEntry *entry;
    QString name;  // as given
    QString value; // empty for a switch or an optional value not given
};

// The command line read against the table: each option with its value. Throws BresolanError for
// an unknown option or a missing value.
QList<GivenOption> givenOptions(const QStringList &arguments)
{
    QList<GivenOption> given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        const ReportOptionEntry *option = reportOption(name);
        // Entries with no apply (--help, --version) count as unknown here, since the command
        // answers them before parsing.
        if (!option || !option->apply)
            throw BresolanError(QStringLiteral("unknown option '%1'").arg(name));
        QString value;
        if (option->value == ReportOptionValue::Required) {
            if (i + 1 >= arguments.size())
                throw BresolanError(QStringLiteral("%1 needs a value").arg(name));
            value = arguments.at(++i);
        } else if (option->value == ReportOptionValue::Optional && i + 1 < arguments.size()
                   && !arguments.at(i + 1).startsWith(QLatin1String("--"))) {
            value = arguments.at(++i);
        }
        given.append({option, name, value});
    }
    return given;
}

} // namespace

QString reportUsage()
{
    QStringList synopsis;
    qsizetype termWidth = 0;
    for (const ReportOptionEntry &option : reportOptionTable()) {
        if (*option.synopsis)
            synopsis << QString::fromUtf8(option.synopsis);
        // Only entries that --help lists set the column width, so a usage-only option does not
        // widen it.
        if (*option.help)
            termWidth = std::max(termWidth, QString::fromUtf8(option.term).size());
    }
    QString text = wrappedUsageLines(QStringLiteral("Usage: bresolan-report "), synopsis, true);
    text += u'\n' + reportSummary() + u'\n';
    for (const ReportOptionEntry &option : reportOptionTable()) {
        if (!*option.help)
            continue;
        const QStringList lines = QString::fromUtf8(option.help).split(u'\n');
        // The term is padded to termWidth + 2 after a two-blank margin, so its description starts
        // at column termWidth + 4, where the continuation lines below it also start.
        text += QStringLiteral("  ") + QString::fromUtf8(option.term).leftJustified(termWidth + 2) + lines.first() + u'\n';
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(termWidth + 4, u' ') + lines[i] + u'\n';
    }
    QStringList codes;
    for (const ReportExitEntry &exit : reportExitTable())
        codes << QStringLiteral("%1 %2,").arg(exit.code).arg(QString::fromUtf8(exit.help));
    // The last code's trailing comma becomes a full stop.
    codes.last().back() = u'.';
    return text + wrappedUsageLines(QStringLiteral("Exit status: "), codes, false);
}

ReportOptions parseReportOptions(const QStringList &arguments, const QLocale &locale)
{
    ReportOptions options;
    // The default range, kept in the locale's short form like a date given with --from or --to.
    options.from = formatShortDate(QDate(2010, 10, 1), locale);
    options.to = formatShortDate(QDate(2010, 12, 31), locale);
    QStringList given; // the names given, in order, once each
    for (const auto &[option, name, value] : givenOptions(arguments)) {
        // This is checked before apply, so a repeat is refused before it changes the options;
        // names are compared as typed, so "--from" and "--to" from one entry each count once.
        if (given.contains(name) && !option->repeatable)
            throw BresolanError(QStringLiteral("%1 is given twice").arg(name));
        for (const QString &other : reportOptionExclusions(*option))
            if (given.contains(other))
                throw BresolanError(QStringLiteral("%1 and %2 exclude each other").arg(other, name));
        option->apply(options, name, value, locale);
        if (!given.contains(name))
            given << name;
    }
    // Needs are checked only after every option is read, so their order does not matter: "--chart
    // F --provider 3" passes just as "--provider 3 --chart F" does.
    for (const QString &name : given) {
        const QStringList needed = QString::fromUtf8(reportOption(name)->needs).split(u' ', Qt::SkipEmptyParts);
        if (!needed.isEmpty() && std::none_of(needed.begin(), needed.end(), [&](const QString &n) { return given.contains(n); }))
            throw BresolanError(QStringLiteral("%1 needs %2").arg(name, needed.join(QStringLiteral(" or "))));
    }
    // This is a rule on the values, which the table's exclusions cannot state: two outputs both
    // set to "-" would share standard output.
    if (options.visitsFile == QStringLiteral("-") && options.csvFile == QStringLiteral("-"))
        throw BresolanError(QStringLiteral("--csv and --visits cannot both write to standard output"));
    return options;
}

bool reportNeedsFonts(const QStringList &arguments)
{
    try {
        const QList<GivenOption> given = givenOptions(arguments);
        return std::any_of(given.begin(), given.end(), [](const GivenOption &option) { return option.entry->draws; });
    } catch (const BresolanError &) {
        // The exception is dropped here; parseReportOptions meets the same error and reports it.
        return false; // the command ends with the usage text
    }
}

} // namespace bresolan
