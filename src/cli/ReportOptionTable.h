#pragma once
// What bresolan-report says about its command line, in one place. --help's usage text
// (reportUsage) and the manual page bresolan-report(1) (reportManualPage) are both made from
// these tables, and the parser (parseReportOptions) knows no option but the ones here: an
// entry's names, its value, what it does to ReportOptions and the options it cannot be given
// with are all in the entry, so an option added here is parsed, listed and checked alike.
//
// Texts are plain (no roff): the manual page's writer escapes them.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <span>

namespace bresolan {

struct ReportOptions;

enum class ReportOptionValue
{
    None,     // a switch: --all
    Required, // --csv FILE
    Optional, // --best-window [DAYS]: the next argument when it does not start with "--"
};

// What the option does to the options parsed so far: `name` is the one given (an entry may have
// two), `value` its value (empty for a switch or an optional value not given). Throws
// BresolanError with the reason for a bad value.
using ReportOptionApply = void (*)(ReportOptions &options, const QString &name, const QString &value,
                                   const QLocale &locale);

struct ReportOptionEntry
{
    // The names as typed, blank-separated: "--from --to".
    const char *names;
    ReportOptionValue value;
    // Empty for --help and --version, which the command answers before parsing.
    ReportOptionApply apply;
    // Options this one cannot be given with, blank-separated; the exclusion holds both ways and
    // the manual page names it under both options.
    const char *excludes;
    // The options without which this one means nothing, blank-separated: one of them must be
    // given ("--visits --chart" for --provider); empty: none.
    const char *needs;
    // May be given more than once (--provider); any other option given twice is an error.
    bool repeatable;
    // The option as --help lists it: "--config FILE", "--from, --to".
    const char *term;
    // Its part of the usage line, "[--config FILE | --database NAME]"; empty when the part of
    // another entry shows it.
    const char *synopsis;
    // --help's description; each "\n" starts a further line under the first. Empty: the option
    // shows in the usage line only.
    const char *help;
    // The manual page's paragraph.
    const char *manual;
    // The option draws (a PDF, a chart, or the report a pack's report.pdf is compared with): the
    // program then needs fonts and a paint engine, which the other options do without.
    bool draws = false;
};

struct ReportExitEntry
{
    int code;
    const char *help;   // --help's words: "done"
    const char *manual; // the manual page's sentence
};

struct ReportExample
{
    const char *purpose; // what it is for, one sentence
    const char *command; // one or more lines, as typed
};

struct ReportManualSection
{
    const char *title;                  // "DATES"
    std::span<const char *const> paragraphs;
};

// In the order of the usage line and the manual page.
std::span<const ReportOptionEntry> reportOptionTable();

// The entry one of whose names is `name`; nullptr for an unknown option.
const ReportOptionEntry *reportOption(const QString &name);
// An entry's names.
QStringList reportOptionNames(const ReportOptionEntry &option);
// Every option that cannot be given with one of the entry's names, in the table's order: its own
// `excludes` and the entries that exclude it.
QStringList reportOptionExclusions(const ReportOptionEntry &option);
std::span<const ReportExitEntry> reportExitTable();
std::span<const ReportExample> reportExamples();

// The one-line summary under the usage line.
QString reportSummary();

// The manual page's prose: its description (before the options), and the sections after the
// exit status (date forms, environment, files), each a title and its paragraphs.
std::span<const char *const> reportDescription();
std::span<const ReportManualSection> reportManualSections();

} // namespace bresolan
