// bresolan-report's command line: the parser takes exactly the options --help and the manual page
// list, and refuses every pair of options that exclude each other, naming both, before anything
// is read or written.
#include "base/BresolanError.h"
#include "cli/ReportCommand.h"
#include "cli/ReportManualPage.h"
#include "cli/ReportOptions.h"
#include "cli/ReportOptionTable.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// A value each option accepts.
QStringList withValue(const QString &name)
{
    const ReportOptionEntry *option = reportOption(name);
    if (option->value != ReportOptionValue::Required)
        return {name};
    if (name == QLatin1String("--from") || name == QLatin1String("--to"))
        return {name, QStringLiteral("2010-11-01")};
    if (name == QLatin1String("--basis"))
        return {name, QStringLiteral("billed")};
    if (name == QLatin1String("--provider"))
        return {name, QStringLiteral("12")};
    if (name == QLatin1String("--chart"))
        return {name, QStringLiteral("out-chart.png")};
    return {name, QStringLiteral("out-") + name.mid(2)};
}

// The option with what it needs, e.g. --provider 12 --visits out-visits.
QStringList usable(const QString &name)
{
    QStringList arguments = withValue(name);
    if (const QString needed = QString::fromUtf8(reportOption(name)->needs).section(u' ', 0, 0); !needed.isEmpty())
        arguments += withValue(needed);
    return arguments;
}

// The parser's complaint, or "" when it takes the arguments.
QString complaint(const QStringList &arguments)
{
    try {
        parseReportOptions(arguments, QLocale::c());
    } catch (const BresolanError &e) {
        return e.message();
    }
    return {};
}

TEST(ReportOptions, EveryOptionOfTheTableIsParsedAndListed)
{
    const QString usage = reportUsage();
    const QString page = QString(reportManualPage()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    for (const ReportOptionEntry &option : reportOptionTable()) {
        for (const QString &name : reportOptionNames(option)) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(usage.contains(name));
            EXPECT_TRUE(page.contains(name));
            if (option.apply) { // --help and --version are answered before parsing
                EXPECT_EQ(complaint(usable(name)), "");
            }
        }
    }
    EXPECT_EQ(complaint({"--bogus"}), "unknown option '--bogus'");
    EXPECT_EQ(complaint({"--audit-pack", "a", "--audit-pack", "b"}), "--audit-pack is given twice");
    EXPECT_EQ(complaint({"--provider", "1", "--provider", "2", "--visits", "v"}), "");
    EXPECT_EQ(complaint({"--provider", "1"}), "--provider needs --visits or --chart");
    EXPECT_EQ(complaint({"--best-window", "--provider", "1"}), "--provider needs --visits or --chart");
    EXPECT_EQ(complaint({"--best-window", "--chart", "c.svg", "--provider", "1"}), "");
    EXPECT_EQ(complaint({"--chart", "c.png"}), "--chart needs --best-window");
    EXPECT_EQ(complaint({"--best-window", "--chart", "c.jpg"}), "--chart writes a .png or an .svg file, not 'c.jpg'");
    EXPECT_EQ(complaint({"--basis", "billed"}), "--basis needs --best-window");
}

// Whether the parsed command line asks for an output that is drawn: the PDF, a pack (whose
// report.pdf is drawn when written and when checked) or the chart.
bool drawsAnOutput(const QStringList &arguments)
{
    const ReportOptions options = parseReportOptions(arguments, QLocale::c());
    return options.pdfFile || options.auditPack || options.verifyPack || options.chartFile;
}

// Fonts and a paint engine are made ready exactly for the options that draw: the table marks each
// option as what it does to the outputs says, and the decision reads the command line as the
// parser does.
TEST(ReportOptions, TheOptionsThatDrawAreMarkedAndNeedFonts)
{
    for (const ReportOptionEntry &option : reportOptionTable()) {
        if (!option.apply)
            continue;
        for (const QString &name : reportOptionNames(option)) {
            SCOPED_TRACE(name.toStdString());
            const QString needed = QString::fromUtf8(option.needs).section(u' ', 0, 0);
            const bool draws = drawsAnOutput(usable(name)) && (needed.isEmpty() || !drawsAnOutput(withValue(needed)));
            EXPECT_EQ(option.draws, draws);
            EXPECT_EQ(reportNeedsFonts(usable(name)), drawsAnOutput(usable(name)));
        }
    }
    const struct { QStringList arguments; bool needsFonts; } lines[] = {
        {{"--all", "--pdf", "--csv"}, true},       // "--csv" is the PDF's file name
        {{"--csv", "--pdf"}, false},               // and "--pdf" the CSV's
        {{"--best-window", "--chart", "c.svg"}, true},
        {{"--visits", "v", "--provider", "1"}, false},
        {{"--pdf"}, false},                        // refused: only the usage text is printed
        {{"--bogus", "--pdf", "p"}, false},
    };
    for (const auto &line : lines)
        EXPECT_EQ(reportNeedsFonts(line.arguments), line.needsFonts) << line.arguments.join(u' ').toStdString();
}

TEST(ReportOptions, OptionsThatExcludeEachOtherAreRefusedInEitherOrder)
{
    // The three modes and the outputs each cannot combine with, as the issue of silently ignored
    // options found them; every exclusion the table declares is checked besides.
    const struct { const char *first; const char *second; } named[] = {
        {"--best-window", "--audit-pack"}, {"--verify-pack", "--best-window"}, {"--audit-pack", "--verify-pack"},
        {"--audit-pack", "--visits"},      {"--verify-pack", "--from"},        {"--best-window", "--pdf"},
        {"--config", "--database"},        {"--verify-pack", "--tsv"},
    };
    for (const auto &pair : named) {
        const QString a = QString::fromUtf8(pair.first), b = QString::fromUtf8(pair.second);
        EXPECT_EQ(complaint(usable(a) + usable(b)), QStringLiteral("%1 and %2 exclude each other").arg(a, b));
        EXPECT_EQ(complaint(usable(b) + usable(a)), QStringLiteral("%1 and %2 exclude each other").arg(b, a));
    }
    int pairs = 0;
    for (const ReportOptionEntry &option : reportOptionTable())
        for (const QString &excluded : reportOptionExclusions(option))
            for (const QString &name : reportOptionNames(option)) {
                // --provider brings the --visits it needs, which may be the first to conflict.
                const QString message = complaint(usable(name) + usable(excluded));
                EXPECT_TRUE(message.endsWith(QStringLiteral(" exclude each other")) && message.contains(excluded))
                    << message.toStdString();
                ++pairs;
            }
    EXPECT_GT(pairs, 0);
}

TEST(ReportOptions, AConflictEndsTheCommandBeforeAnythingIsWritten)
{
    QTemporaryDir folder;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    const QString pack = folder.filePath(QStringLiteral("p"));
    const int status = runReportCommand({"--database", "127.0.0.1/1:/nowhere.gdb", "--best-window", "30", "--audit-pack", pack},
                                        folder.path(), QLocale::c(), out, err);
    EXPECT_EQ(status, ReportBadCommandLine);
    std::rewind(err);
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line, "bresolan-report: --best-window and --audit-pack exclude each other\n");
    EXPECT_EQ(std::ftell(out), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    std::fclose(out);
    std::fclose(err);
}

} // namespace
