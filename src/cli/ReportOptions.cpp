#include "ReportOptions.h"

#include "BestWindowTable.h"
#include "BresolanError.h"
#include "DateText.h"
#include "ReportOptionTable.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString dateFieldText(const QString &given, const QLocale &locale)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(given).hasMatch()) {
        const QDate date = QDate::fromString(given, Qt::ISODate);
        if (!date.isValid())
            throw BresolanError(QStringLiteral("'%1' is not a valid date and time").arg(given));
        return formatShortDate(date, locale);
    }
    return given;
}

// The parts joined by blanks into lines of at most kUsageWidth characters, the first line
// after `lead`, the others under it (hanging) or at the margin.
QString wrappedUsageLines(const QString &lead, const QStringList &parts, bool hanging)
{
    constexpr qsizetype kUsageWidth = 92;
    QString text;
    QString line = lead;
    bool lineHasPart = false;
    for (const QString &part : parts) {
        if (lineHasPart && line.size() + 1 + part.size() > kUsageWidth) {
            text += line + u'\n';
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

} // namespace

QString reportUsage()
{
    QStringList synopsis;
    qsizetype termWidth = 0;
    for (const ReportOptionEntry &option : reportOptionTable()) {
        if (*option.synopsis)
            synopsis << QString::fromUtf8(option.synopsis);
        if (*option.help)
            termWidth = std::max(termWidth, QString::fromUtf8(option.term).size());
    }
    QString text = wrappedUsageLines(QStringLiteral("Usage: bresolan-report "), synopsis, true);
    text += u'\n' + reportSummary() + u'\n';
    for (const ReportOptionEntry &option : reportOptionTable()) {
        if (!*option.help)
            continue;
        const QStringList lines = QString::fromUtf8(option.help).split(u'\n');
        text += QStringLiteral("  ") + QString::fromUtf8(option.term).leftJustified(termWidth + 2) + lines.first() + u'\n';
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(termWidth + 4, u' ') + lines[i] + u'\n';
    }
    QStringList codes;
    for (const ReportExitEntry &exit : reportExitTable())
        codes << QStringLiteral("%1 %2,").arg(exit.code).arg(QString::fromUtf8(exit.help));
    codes.last().back() = u'.';
    return text + wrappedUsageLines(QStringLiteral("Exit status: "), codes, false);
}

ReportOptions parseReportOptions(const QStringList &arguments, const QLocale &locale)
{
    ReportOptions options;
    bool basisGiven = false;
    options.from = formatShortDate(QDate(2010, 10, 1), locale);
    options.to = formatShortDate(QDate(2010, 12, 31), locale);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw BresolanError(QStringLiteral("%1 needs a value").arg(option));
            return arguments.at(++i);
        };
        if (option == QLatin1String("--config"))
            options.configFile = value();
        else if (option == QLatin1String("--database"))
            options.database = value();
        else if (option == QLatin1String("--backup"))
            options.backup = value();
        else if (option == QLatin1String("--from"))
            options.from = dateFieldText(value(), locale);
        else if (option == QLatin1String("--to"))
            options.to = dateFieldText(value(), locale);
        else if (option == QLatin1String("--all"))
            options.all = true;
        else if (option == QLatin1String("--tsv"))
            options.tsv = true;
        else if (option == QLatin1String("--csv"))
            options.csvFile = value();
        else if (option == QLatin1String("--xls"))
            options.xlsFile = value();
        else if (option == QLatin1String("--pdf"))
            options.pdfFile = value();
        else if (option == QLatin1String("--audit-pack"))
            options.auditPack = value();
        else if (option == QLatin1String("--verify-pack"))
            options.verifyPack = value();
        else if (option == QLatin1String("--visits"))
            options.visitsFile = value();
        else if (option == QLatin1String("--provider")) {
            const QString id = value();
            bool ok = false;
            const int addrId = id.toInt(&ok);
            if (!ok)
                throw BresolanError(QStringLiteral("'%1' is not a provider ID").arg(id));
            options.providers << addrId;
        } else if (option == QLatin1String("--best-window")) {
            options.bestWindow = kDefaultWindowLength;
            if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                options.bestWindow = parseWindowLength(arguments.at(++i));
        } else if (option == QLatin1String("--basis")) {
            const QString basis = value();
            if (basis == QLatin1String("rendered"))
                options.basis = WindowBasis::Rendered;
            else if (basis == QLatin1String("billed"))
                options.basis = WindowBasis::Billed;
            else
                throw BresolanError(QStringLiteral("--basis takes rendered or billed, not '%1'").arg(basis));
            basisGiven = true;
        }
        else
            throw BresolanError(QStringLiteral("unknown option '%1'").arg(option));
    }
    if (options.configFile && options.database)
        throw BresolanError(QStringLiteral("--config and --database exclude each other"));
    if (options.backup && (options.configFile || options.database))
        throw BresolanError(QStringLiteral("--backup excludes --config and --database"));
    if (options.backup && (options.auditPack || options.verifyPack))
        throw BresolanError(QStringLiteral("--backup does not take --audit-pack or --verify-pack"));
    if (options.auditPack || options.verifyPack) {
        if (options.auditPack && options.verifyPack)
            throw BresolanError(QStringLiteral("--audit-pack and --verify-pack exclude each other"));
        if (options.tsv || options.csvFile || options.xlsFile || options.pdfFile || options.visitsFile)
            throw BresolanError(QStringLiteral("%1 writes no other output").arg(options.auditPack ? "--audit-pack" : "--verify-pack"));
    }
    if (!options.providers.isEmpty() && !options.visitsFile)
        throw BresolanError(QStringLiteral("--provider needs --visits"));
    if (options.visitsFile == QStringLiteral("-") && options.csvFile == QStringLiteral("-"))
        throw BresolanError(QStringLiteral("--csv and --visits cannot both write to standard output"));
    if (basisGiven && !options.bestWindow)
        throw BresolanError(QStringLiteral("--basis needs --best-window"));
    if (options.bestWindow && (options.csvFile || options.xlsFile || options.pdfFile || options.visitsFile))
        throw BresolanError(QStringLiteral("--best-window writes no --csv, --xls, --pdf or --visits file"));
    return options;
}
