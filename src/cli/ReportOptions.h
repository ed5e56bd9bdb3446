#pragma once
// The command line of bresolan-report.

#include "audit/WindowFinder.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace bresolan {

struct ReportOptions
{
    std::optional<QString> configFile; // --config FILE
    std::optional<QString> database;   // --database NAME
    std::optional<QString> backup;     // --backup FILE: a copy restored from the backup instead
    QString from;                      // as the start date field would hold it
    QString to;
    bool all = false;                  // --all: no row filter
    bool tsv = false;                  // --tsv
    std::optional<QString> csvFile;    // --csv FILE ("-" standard output)
    std::optional<QString> xlsFile;    // --xls FILE
    std::optional<QString> pdfFile;    // --pdf FILE
    std::optional<QString> visitsFile; // --visits FILE ("-" standard output)
    QList<qint32> providers;           // --provider ID, repeatable: the visit list's providers
    std::optional<QString> auditPack;  // --audit-pack DIR
    std::optional<QString> verifyPack; // --verify-pack DIR
    std::optional<QString> signKey;      // --sign-key FILE
    std::optional<QString> signCert;     // --sign-cert FILE
    std::optional<QString> timestampUrl; // --timestamp-url URL
    bool timestampOptional = false;      // --timestamp-optional
    std::optional<QString> trustCa;      // --trust-ca FILE: the CAs a pack's signer must chain to
    std::optional<QString> trustTsa;     // --trust-tsa FILE: the CAs a time-stamping authority must chain to
    bool offline = false;                // --offline: --verify-pack without a database
    std::optional<int> bestWindow;     // --best-window [DAYS]: the window length
    WindowBasis basis = WindowBasis::Rendered; // --basis rendered|billed
    std::optional<QString> chartFile;  // --chart FILE: the rolling share of the practice or --provider
};

// --help's text, made from the tables in ReportOptionTable.h.
QString reportUsage();

// Throws BresolanError with the reason when the command line is wrong. A date given as
// YYYY-MM-DD is rewritten in the regional short date format, so both forms read alike.
ReportOptions parseReportOptions(const QStringList &arguments, const QLocale &locale);

// Whether the command line gives an option that draws (ReportOptionEntry::draws), read as the
// parser reads it: the program then needs fonts and a paint engine. False for a command line
// with an unknown option or a missing value, which ends with the usage text.
bool reportNeedsFonts(const QStringList &arguments);

} // namespace bresolan
