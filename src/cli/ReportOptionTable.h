#pragma once
// What bresolan-report says about its command line, in one place. --help's usage text
// (reportUsage) and the manual page bresolan-report(1) (reportManualPage) are both made from
// these tables, so an option added here appears in both; the parser in ReportOptions.cpp
// reads it.
//
// Texts are plain (no roff): the manual page's writer escapes them.

#include <QString>

#include <span>

struct ReportOptionEntry
{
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
std::span<const ReportExitEntry> reportExitTable();
std::span<const ReportExample> reportExamples();

// The one-line summary under the usage line.
QString reportSummary();

// The manual page's prose: its description (before the options), and the sections after the
// exit status (date forms, environment, files), each a title and its paragraphs.
std::span<const char *const> reportDescription();
std::span<const ReportManualSection> reportManualSections();
