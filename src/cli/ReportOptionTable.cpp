/*
 * Holds the constant tables behind bresolan-report's command line, usage text and manual page: per
 * option its names, value kind, setter, exclusions, requirements, texts and a flag for options
 * that draw; then the exit statuses, examples and extra manual sections. Setters write one
 * option's value into ReportOptions and reject bad values with BresolanError before storing
 * anything. Lookup functions find an entry by any of its names and gather every option excluded
 * from either side. Accessors hand out spans over the arrays in their declared order.
 */
#include "cli/ReportOptionTable.h"

#include "audit/BestWindowTable.h"
#include "base/BresolanError.h"
#include "cli/ReportCommand.h"
#include "cli/ReportOptions.h"
#include "report/ShareChart.h"
#include "stats/DateText.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace bresolan {

namespace {

// Returns the text a date option stores. A text of the exact form dddd-dd-dd is read as ISO and
// rewritten in the locale's short date format, so both accepted forms end up alike. Any other text
// goes to parseDateText only to be checked: its result is dropped and the text is stored exactly
// as given.
QString parseDate(const QString &given, const QLocale &locale)
{
    // Anchored at both ends, so "2010-10-01 8:00" or "2010-1-1" is not taken as ISO and goes to
    // the regional parse instead.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(given).hasMatch()) {
        // The pattern only checks digits. QDate rejects a day the month lacks, such as 2010-02-30
        // or 2011-02-29, while 2012-02-29 passes.
        const QDate date = QDate::fromString(given, Qt::ISODate);
        if (!date.isValid())
            throw BresolanError(QStringLiteral("'%1' is not a valid date and time").arg(given));
        return formatShortDate(date, locale);
    }
    parseDateText(given, locale); // a date that cannot be read is a wrong command line
    return given;
}

// What each option does; a date given as YYYY-MM-DD is rewritten in the regional short date
// format, so both forms read alike.
void setConfig(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.configFile = v; }
void setDatabase(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.database = v; }
void setBackup(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.backup = v; }
// One setter serves the "--from --to" entry. The name it is called with picks the field: "--from"
// sets the start, any other name the end, and both values go through parseDate.
void setDate(ReportOptions &o, const QString &name, const QString &v, const QLocale &locale)
{
    (name == QLatin1String("--from") ? o.from : o.to) = parseDate(v, locale);
}
// Flag options ignore their value. Each use only sets the flag again, so a repeated --all or --tsv
// changes nothing.
void setAll(ReportOptions &o, const QString &, const QString &, const QLocale &) { o.all = true; }
void setTsv(ReportOptions &o, const QString &, const QString &, const QLocale &) { o.tsv = true; }
// File names are stored as given, "-" included, without any check here.
void setCsv(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.csvFile = v; }
void setXls(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.xlsFile = v; }
void setPdf(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.pdfFile = v; }
void setVisits(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.visitsFile = v; }
// Each use appends, so the repeatable --provider collects IDs in the order given, and a repeated
// ID is listed twice.
void addProvider(ReportOptions &o, const QString &, const QString &v, const QLocale &)
{
    bool ok = false;
    // toInt reads the text as a decimal number: "12" gives 12, while "", "12a" or a value beyond
    // int such as 3000000000 leave ok false and throw.
    const int addrId = v.toInt(&ok);
    if (!ok)
        throw BresolanError(QStringLiteral("'%1' is not a provider ID").arg(v));
    o.providers << addrId;
}
// isShareChartName decides which names --chart accepts. A rejected name throws before chartFile is
// touched, and the message quotes the text.
void setChart(ReportOptions &o, const QString &, const QString &v, const QLocale &)
{
    if (!isShareChartName(v))
        throw BresolanError(QStringLiteral("--chart writes a .png or an .svg file, not '%1'").arg(v));
    o.chartFile = v;
}
void setAuditPack(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.auditPack = v; }
void setVerifyPack(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.verifyPack = v; }
// Key, certificate, URL and trust files are stored as given, without any check here.
void setSignKey(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.signKey = v; }
void setSignCert(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.signCert = v; }
void setTimestampUrl(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.timestampUrl = v; }
void setTimestampOptional(ReportOptions &o, const QString &, const QString &, const QLocale &) { o.timestampOptional = true; }
void setTrustCa(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.trustCa = v; }
void setTrustTsa(ReportOptions &o, const QString &, const QString &v, const QLocale &) { o.trustTsa = v; }
void setOffline(ReportOptions &o, const QString &, const QString &, const QLocale &) { o.offline = true; }
// --best-window takes an optional value. An empty value gives kDefaultWindowLength; any other goes
// to parseWindowLength, which decides what it accepts.
void setBestWindow(ReportOptions &o, const QString &, const QString &v, const QLocale &)
{
    o.bestWindow = v.isEmpty() ? kDefaultWindowLength : parseWindowLength(v);
}
// Only the exact lowercase words are accepted. "Rendered", "" or anything else throws and leaves
// the basis unchanged.
void setBasis(ReportOptions &o, const QString &, const QString &v, const QLocale &)
{
    if (v == QLatin1String("rendered"))
        o.basis = WindowBasis::Rendered;
    else if (v == QLatin1String("billed"))
        o.basis = WindowBasis::Billed;
    else
        throw BresolanError(QStringLiteral("--basis takes rendered or billed, not '%1'").arg(v));
}

// An entry's last field, for the options that draw.
constexpr bool kDraws = true;

// Per entry: names, value, what it does, excludes, needs, repeatable; then term, synopsis,
// --help's text and the manual page's paragraph; last, kDraws for an option that draws.
constexpr ReportOptionEntry kOptions[] = {
    {"--config", ReportOptionValue::Required, setConfig, "--database", "", false,
     "--config FILE", "[--config FILE | --database NAME | --backup FILE]",
     "read [IB] NetPathMed from FILE (default: telvosetup.ini beside the program)",
     "Read the database folder from the key NetPathMed in section [IB] of FILE and attach to medical.gdb in that "
     "folder, as the window does with its telvosetup.ini. Without --config and --database the program reads "
     "telvosetup.ini in the folder of its program file (see FILES)."},
    {"--database", ReportOptionValue::Required, setDatabase, "", "", false,
     "--database NAME", "", "the full database name instead, e.g. 127.0.0.1:/srv/medical.gdb",
     "Attach to the database NAME instead, given in full as the client library takes it: server:path (TCP/IP), "
     "\\\\server\\path, server@path, or a local path, which the client library opens in-process without a server."},
    {"--backup", ReportOptionValue::Required, setBackup, "--config --database", "", false,
     "--backup FILE", "",
     "the figures of a Firebird backup (.fbk) instead, restored into a\n"
     "private copy for this run",
     "Read the figures from the Firebird backup FILE (made by gbak, e.g. a nightly medical.fbk) instead of the "
     "practice database: a worker process of the program's own restores FILE through the embedded Firebird "
     "engine, with every index inactive, into a new folder only the user can open (under "
     "$XDG_CACHE_HOME/bresolan/restored, else ~/.cache/bresolan/restored); the worker may write only there "
     "(Linux Landlock; a note says when the kernel lacks it), opens no network socket, and has file-size and "
     "CPU-time limits. A backup whose tables would reach stored code is refused, naming the chain. The program runs the "
     "command on that copy and removes it at the end, also after an error, Ctrl-C or SIGTERM; a copy left by a "
     "run that was killed is removed by the next one. FILE and the practice database are only read. On a "
     "terminal a progress line shows on standard error. A file that is not a backup, a truncated backup, one "
     "the engine cannot restore or too little disk space end the program with exit status 2 and the reason. "
     "Needs the embedded engine (on Debian the package firebird3.0-server-core)."},
    {"--from --to", ReportOptionValue::Required, setDate, "", "", false,
     "--from, --to", "[--from DATE] [--to DATE]",
     "the date range, in the regional short date format or as YYYY-MM-DD;\n"
     "an empty text is an empty date (defaults: 2010-10-01 to 2010-12-31)",
     "The first and the last day of the range, both included, written as DATES describes. The defaults are "
     "1 October 2010 and 31 December 2010, the dates the window starts with."},
    {"--all", ReportOptionValue::None, setAll, "", "", false,
     "--all", "[--all]", "also the providers without a rendered visit in the range",
     "List every provider, also those without a rendered visit in the range; like the window, the report leaves "
     "them out by default."},
    {"--tsv", ReportOptionValue::None, setTsv, "", "", false,
     "--tsv", "[--tsv]", "tab-separated lines instead of an aligned table",
     "Print tab-separated lines (the captions, one line per provider, the totals) instead of the aligned table. "
     "Tabs and line breaks inside a field become blanks."},
    {"--csv", ReportOptionValue::Required, setCsv, "", "", false,
     "--csv FILE", "[--csv FILE]", "write the comma-separated export (\"-\": standard output)",
     "Also write the comma-separated text the window's Export button writes, to FILE; \"-\" writes it to standard "
     "output in place of the table."},
    {"--xls", ReportOptionValue::Required, setXls, "", "", false,
     "--xls FILE", "[--xls FILE]", "write the Excel 97-2003 workbook",
     "Also write the Excel 97-2003 workbook (.xls) the window's Export button writes, to FILE."},
    {"--pdf", ReportOptionValue::Required, setPdf, "", "", false,
     "--pdf FILE", "[--pdf FILE]", "write the printed report as PDF",
     "Also write the printed report (Letter, landscape, the date range in the title) as PDF, to FILE.", kDraws},
    {"--visits", ReportOptionValue::Required, setVisits, "", "", false,
     "--visits FILE", "[--visits FILE [--provider ID]...]",
     "write the visits behind the figures as comma-separated text (\"-\": standard output)",
     "Also write the visit list behind the figures to FILE (\"-\": standard output, in place of the table): every "
     "archive row that the figures count for a listed provider, once per provider it counts for, with whether it "
     "counts in the provider's billed and rendered figures, whether it is a Medicaid visit (\"No\", \"Primary "
     "carrier\", \"Other carrier\", \"Both carriers\"), and every column of archive_transactions. The providers "
     "are the rows of the table, in its order. Comma-separated like --csv. The figures and the visits are read from "
     "one snapshot of the database, so they agree."},
    {"--provider", ReportOptionValue::Required, addProvider, "", "--visits --chart", true,
     "--provider ID", "", "with --visits: only this provider's visits (repeatable);\n"
     "with --chart: chart this provider instead of the practice",
     "With --visits: list only the visits of the provider whose Prov ID is ID; may be given more than once. A "
     "provider that is not a row of the table is an error (exit status 1). With --chart: chart the provider "
     "whose Prov ID is ID (given once) instead of the practice."},
    {"--audit-pack", ReportOptionValue::Required, setAuditPack, "--verify-pack --best-window --tsv --csv --xls --pdf --visits --provider", "", false,
     "--audit-pack DIR", "[--audit-pack DIR | --verify-pack DIR]",
     "write an audit pack of the figures and their evidence to DIR, a new or empty folder",
     "Write an audit pack to DIR, which must not exist or be an empty folder: the printed report (report.pdf), the "
     "exports (providers.csv, providers.xls), the visit list (visits.csv) and manifest.json, which records the "
     "program, the time, the dates, the database and its identity, the statement and its SHA-256, the figures, and "
     "every file's size and SHA-256. Everything is read from one snapshot of the database. The pack is built "
     "beside DIR and renamed into place at the end, so a failure leaves no DIR. Takes --from, --to, --all, "
     "--config, --database or --backup; from a backup the manifest's database section also records the backup "
     "(backup: its file name, size and SHA-256 of the bytes restored, and the database name and the time made "
     "that the backup gives of itself).", kDraws},
    {"--verify-pack", ReportOptionValue::Required, setVerifyPack, "--best-window --from --to --all --tsv --csv --xls --pdf --visits --provider", "", false,
     "--verify-pack DIR", "",
     "check a pack against itself and its signature, then whether the database still gives its figures and visits",
     "Check the audit pack in DIR against itself: only plain files in DIR are read; every file the manifest lists "
     "must be there with its size and SHA-256, and nothing else; providers.csv, providers.xls and report.pdf must "
     "show what the manifest's figures make (records, cells, the report's text), and visits.csv must hold the manifest's visits, for each provider as "
     "many lines marked billed, rendered and Medicaid as its counts; manifest.sig and manifest.tsr, when present, "
     "must hold for the exact bytes of manifest.json (see --trust-ca and --trust-tsa); \"not an audit pack: REASON\" or \"pack "
     "altered\" and exit status 6 otherwise, naming each file once. The result names the signer (subject and "
     "SHA-256 fingerprint of the certificate), the signing time it states, the timestamp's time and authority, "
     "and the distance between the timestamp and the manifest's creation, or says the pack is unsigned. Each "
     "must be DER that ends where the file ends, with SHA-256 or stronger; a timestamp more than 5 minutes "
     "before the manifest's creation, or a signing time more than 5 minutes after the timestamp, is \"pack "
     "altered\". Then read the figures and the visits again "
     "with the pack's dates from the database given by --config or --database, or from the copy restored from "
     "--backup FILE (the result then says \"compared with: backup FILE\"), else the one the program is "
     "configured for (never the one the manifest names), and compare: \"pack intact; figures unchanged\" and exit "
     "status 0, or each changed figure (then -> now), the providers that appeared or disappeared, and the visits "
     "that appeared or disappeared on the archive columns both have, with exit status 5. Both databases are named.", kDraws},
    {"--sign-key", ReportOptionValue::Required, setSignKey, "", "--audit-pack", false,
     "--sign-key FILE", "[--sign-key FILE --sign-cert FILE [--timestamp-url URL [--timestamp-optional]]]",
     "with --audit-pack: sign the manifest with this PEM private key",
     "With --audit-pack: sign the pack with the unencrypted PEM private key in FILE and the certificate of "
     "--sign-cert. The pack gains manifest.sig, a detached CMS (PKCS #7) signature in DER over the exact bytes of "
     "manifest.json, with SHA-256 and the signer's certificate included; manifest.json holds every other file's "
     "size and SHA-256, so the signature covers the whole pack. OpenSSL alone checks it: openssl cms -verify "
     "-binary -inform DER -in manifest.sig -content manifest.json -CAfile ca.pem -purpose any. A key or "
     "certificate that cannot be read whole (a PEM block that cannot be decoded is named), a FIFO or device "
     "instead of a file, a key that does not belong to the certificate, a certificate that is expired, not yet "
     "valid or not for signing (keyUsage without digitalSignature or nonRepudiation, an extended key usage "
     "without e-mail protection, such as timeStamping alone), one signed with a digest weaker than SHA-256, or "
     "one of --sign-key and --sign-cert (or --timestamp-url) without the other, ends the program with exit status 1 before the database is "
     "read."},
    {"--sign-cert", ReportOptionValue::Required, setSignCert, "", "--audit-pack", false,
     "--sign-cert FILE", "", "with --sign-key: the signer's PEM certificate (then any intermediates)",
     "With --sign-key: the signer's PEM certificate; further certificates after it in FILE (intermediate "
     "certificates) are included in the signature."},
    {"--timestamp-url", ReportOptionValue::Required, setTimestampUrl, "", "--audit-pack", false,
     "--timestamp-url URL", "",
     "with --sign-key: have the manifest timestamped by this RFC 3161\n"
     "time-stamping authority (http://)",
     "With --sign-key: after signing, send an RFC 3161 request over the SHA-256 of manifest.json (with a random "
     "nonce, asking for the authority's certificate) by HTTP POST to URL, check the reply (granted, the same "
     "digest and nonce, a valid signature by the certificate it carries, chained to --trust-tsa when given) and "
     "store it as manifest.tsr. OpenSSL alone checks it: openssl ts -verify -data manifest.json -in manifest.tsr "
     "-CAfile tsa-ca.pem. Only http:// addresses are taken (a timestamp is signed and carries its own digest, so "
     "authorities serve it over plain HTTP). An authority that cannot be reached, refuses, does not answer within "
     "30 seconds or answers something else than a valid timestamp for this request ends the program with exit "
     "status 4 and no pack left, unless --timestamp-optional is given."},
    {"--timestamp-optional", ReportOptionValue::None, setTimestampOptional, "", "--audit-pack", false,
     "--timestamp-optional", "", "with --timestamp-url: if the authority fails, write the pack\n"
     "signed but without manifest.tsr, and say why on standard error",
     "With --timestamp-url: when the time-stamping authority fails, write the pack all the same, signed but "
     "without manifest.tsr, and print why on standard error; the exit status is then 0."},
    {"--trust-ca", ReportOptionValue::Required, setTrustCa, "", "", false,
     "--trust-ca FILE", "[--trust-ca FILE] [--trust-tsa FILE]",
     "with --verify-pack: the PEM certificates a pack's signer must\n"
     "chain to; a pack without such a signature is altered",
     "With --verify-pack: the PEM certificates (one or more in FILE) a pack's signer must chain to, validated "
     "for signing (keyUsage, when present, with digitalSignature or nonRepudiation; an extended key usage, when "
     "present, allowing e-mail protection: a time-stamping authority's certificate is never a signer). A pack "
     "without manifest.sig, or whose signature is intact but does not chain to one of them, is \"pack "
     "altered\" naming the file and the reason (\"intact, but its signer (...) is not chained to the trusted "
     "signers ...\"), exit status 6: anyone can sign a pack with a key of their own. The signer is judged at "
     "the time of a timestamp chained to --trust-tsa (a certificate that expired since leaves the pack intact: "
     "\"signed on ..., certificate valid then, expired since ...\"), else now. Without --trust-ca a signature "
     "is checked as it stands and the result says it was not checked against trusted certificates. A FILE "
     "that cannot be read whole or holds no certificate ends the program with exit status 1."},
    {"--trust-tsa", ReportOptionValue::Required, setTrustTsa, "", "", false,
     "--trust-tsa FILE", "",
     "the PEM certificates a time-stamping authority must chain to\n"
     "(with --verify-pack or --timestamp-url)",
     "The PEM certificates (one or more in FILE) a time-stamping authority must chain to, now, ending in a "
     "certificate whose only extended key usage is timeStamping, marked critical. With --verify-pack: a pack "
     "without manifest.tsr, or whose timestamp is intact but does not chain to one of them, is \"pack "
     "altered\", exit status 6; the timestamp's time is then the time the signer is judged at. With "
     "--timestamp-url: the authority's reply must chain to them, else exit status 4. A FILE that cannot be "
     "read whole or holds no certificate ends the program with exit status 1."},
    {"--offline", ReportOptionValue::None, setOffline, "--config --database --backup", "--verify-pack", false,
     "--offline", "[--offline]", "with --verify-pack: no database; the pack against itself,\n"
     "its signature and its timestamp",
     "With --verify-pack: prove what can be proven without the database: every file of the pack against the "
     "manifest and its figures, the signature and the timestamp. \"pack intact\" with the signer and the "
     "timestamp and exit status 0, \"pack altered\" or \"not an audit pack\" with the reasons and exit status 6, "
     "4 when standard output cannot be written. The auditor's command."},
    {"--best-window", ReportOptionValue::Optional, setBestWindow, "--csv --xls --pdf --visits", "", false,
     "--best-window [DAYS]", "[--best-window [DAYS] [--basis rendered|billed] [--chart FILE [--provider ID]]]",
     "instead of the grid: per provider and for the practice, the DAYS\n"
     "consecutive days (default 90, 1 to 366) inside --from .. --to\n"
     "with the highest Medicaid share",
     "Instead of the grid, print for every provider the grid shows for the whole range (with --all: every "
     "provider), in the grid's order, the window of exactly DAYS consecutive days (default 90, from 1 to 366) "
     "lying inside --from .. --to with the highest Medicaid share, and a last line, Practice, with the best window "
     "for the grid's totals (per window, the sums over the providers the grid shows for those dates). Columns: "
     "Prov ID, Provider Name, Window Start, Window End, the total, Medicaid count and share on the basis, and "
     "Meets (30% or 20% when the exact share reaches that threshold). Shares are compared exactly; a tie goes "
     "to more Medicaid visits, then to the earlier start. A provider without a visit on the basis gets empty "
     "window cells. The grid refreshed for a reported window shows exactly the reported figures. Dates print as "
     "YYYY-MM-DD with --tsv, else in the regional short date format. A range shorter than the window, a DAYS "
     "that is not a whole number from 1 to 366, or an empty date end the program with exit status 1."},
    {"--basis", ReportOptionValue::Required, setBasis, "", "--best-window", false,
     "--basis rendered|billed", "", "the visits --best-window chooses by (default: rendered)",
     "With --best-window: choose the windows by the rendered visits (the default) or by the billed visits."},
    {"--chart", ReportOptionValue::Required, setChart, "", "--best-window", false,
     "--chart FILE", "", "with --best-window: also draw the rolling share of the practice\n"
     "(or of --provider ID) to FILE, a .png or .svg",
     "With --best-window: also draw the chart of the rolling share to FILE, as the window's Find Best Window "
     "dialog shows it: for the practice, or for the provider given by --provider ID, day by day across the range "
     "the Medicaid share (on the basis) of the DAYS-day window ending that day; lines at 20% and 30% in the "
     "grid's band colours; the best window shaded and labelled with its dates and share; grey, with the curve "
     "broken, where no window ends with a visit (and before the first whole window). The format follows the "
     "name: .png (a 900 by 360 pixel image) or .svg (whose description holds the chart in words). The file is "
     "written beside FILE and renamed into place with the table; a FILE of another name, a --provider given more "
     "than once, or one that is not a line of the table ends the program with exit status 1.", kDraws},
    {"--help", ReportOptionValue::None, nullptr, "", "", false,
     "--help", "[--help]", "", "Print the usage text and exit."},
    {"--version", ReportOptionValue::None, nullptr, "", "", false,
     "--version", "[--version]", "print the program's name and version",
     "Print the program's name and version, e.g. \"bresolan-report 1.0\", and exit."},
};

// Per exit status: its code, a short name and the manual page's paragraph. The manual lists them
// in this order under EXIT STATUS, each code in bold via .B and its paragraph with option names in
// bold.
constexpr ReportExitEntry kExitCodes[] = {
    {ReportDone, "done", "The figures were printed and every requested file was written."},
    {ReportBadCommandLine, "bad command line", "The command line is wrong (an unknown option, a date that cannot be "
                                               "read, two outputs naming one file, ...); the reason and the usage text "
                                               "go to standard error."},
    {ReportOpenFailed, "configuration, attach or restore failed",
     "The configuration could not be read or the database could not be attached: \"Error opening database.\" "
     "and the reason go to standard error. With --backup also: FILE could not be restored; \"cannot restore "
     "FILE:\" and the reason go to standard error."},
    {ReportQueryFailed, "the query failed", "The query failed, for example when the server refused it; the "
                                            "server's or the program's message goes to standard error."},
    {ReportOutputFailed, "an output could not be written",
     "A requested file or standard output could not be written: the target and the system's reason go to "
     "standard error, and every file of the run is left as it was before (files are written beside their "
     "target and all put in place at one point, or none)."},
    {ReportFiguresDiffer, "figures differ", "--verify-pack: the database no longer gives the pack's figures or "
                                            "visits; the differences go to standard output."},
    {ReportPackAltered, "pack altered or not a pack",
     "--verify-pack: a file of the pack is missing, changed, not listed or not what the manifest's figures make, "
     "the folder or its manifest is not an audit pack's, or its format is newer than this program's (a file "
     "that grew or shrank while it was read counts as changed)."},
    {ReportPackUnreadable, "pack unreadable",
     "--verify-pack: the folder could not be listed or a file of the pack could not be read (an I/O error, no "
     "permission): \"pack unreadable\" and each file with the system's reason go to standard output; nothing was "
     "proven either way."},
    {ReportHungUp, "hung up (SIGHUP)", "SIGHUP (a closed terminal, a dropped remote session), as Ctrl-C: no output "
                                       "is left; the same in every mode."},
    {ReportInterrupted, "interrupted (Ctrl-C)",
     "Ctrl-C (SIGINT) came before the outputs were put in place: the running statement was cancelled on the "
     "server, and no output, temporary file or folder is left. A second Ctrl-C, or a server that does not give "
     "the command back within 1.5 s, ends the program at once, also removing what it left. Every output (a pack, "
     "--visits, --csv, --xls, --pdf) is either complete, in place and reported with exit status 0, or absent with "
     "130 or 143: until standard output is written too a signal puts every old file back, after that it changes "
     "nothing. In every mode."},
    {ReportQuit, "quit (SIGQUIT)", "SIGQUIT, as Ctrl-C: no output is left; the same in every mode."},
    {ReportTerminated, "terminated (SIGTERM)", "SIGTERM, as Ctrl-C: no output is left; the same in every mode. "
                                               "SIGPIPE is ignored: a closed pipe is a failed write (status 4)."},
};

// Per example: the purpose, then the command. A '\n' in the command, as in the audit-pack pair,
// splits it into lines that the manual shows one by one without filling. The crontab line holds a
// backslash before each %, as crontab needs; the manual's escaping turns that backslash into \e,
// so it prints as typed.
constexpr ReportExample kExamples[] = {
    {"The last quarter's figures as tab-separated text, for a script:",
     "bresolan-report --tsv --from 2024-10-01 --to 2024-12-31"},
    {"A scheduled report: on the first of each month at 6:00, the three months before as workbook and PDF, "
     "from cron (crontab -e; a crontab line writes % as \\%):",
     "0 6 1 * *  bresolan-report --from \"$(date -d '-3 months' +\\%Y-\\%m-01)\" --to \"$(date -d yesterday "
     "+\\%F)\" --xls /srv/reports/visits.xls --pdf /srv/reports/visits.pdf >/dev/null"},
    {"An audit pack for an attested year, and its check years later:",
     "bresolan-report --from 2023-01-01 --to 2023-12-31 --audit-pack /srv/audit/2023\n"
     "bresolan-report --verify-pack /srv/audit/2023"},
    {"For each provider, the 90 days of 2010 with the highest Medicaid share of its rendered visits:",
     "bresolan-report --best-window --from 2010-01-01 --to 2010-12-31"},
    {"Another practice's database, every provider, the workbook only:",
     "bresolan-report --database dbserver:/srv/gdbmed/medical.gdb --all --xls shares.xls >/dev/null"},
};

// Paragraphs of the DESCRIPTION section, separated by .PP on the manual page. Only --option names
// in them are set in bold; capital words such as SYSDBA stay roman.
constexpr const char *kDescription[] = {
    "bresolan-report prints the figures of the Bresolan window without a window, for scripts, schedules and "
    "machines without a display: for each provider and the date range, how many office and preventive visits "
    "were billed under and rendered by that provider, how many of those were Medicaid visits, and the Medicaid "
    "share in percent, with the totals of the listed providers in the last line.",
    "It attaches to the practice database as the window does (with the user name and the password chosen "
    "when the program was built, SYSDBA unless the installer chose another), reads it and never writes to it, runs the visit-count query once and prints the grid "
    "as an aligned table or as tab-separated lines. On request it also writes the window's exports and its "
    "printed report.",
};

// The DATES section, which the manual text of --from and --to points to ("as DATES describes").
// Its option names print in bold and DATE stays roman.
constexpr const char *kDates[] = {
    "A DATE is written in the short date format of the regional settings (LC_TIME, see ENVIRONMENT), as the "
    "window's date fields show it: 10/1/2010 under United States settings, 01.10.2010 under German settings. "
    "Day and month take one or two digits; the year four digits, or one or two digits read as 1930 to 2029. "
    "A time of day may follow the date (H:mm or H:mm:ss).",
    "The form YYYY-MM-DD, e.g. 2010-10-01, is read the same under every regional setting, which suits scripts.",
    "An empty text (--from \"\") is an empty date, as an empty date field is: the query then counts nothing. "
    "A text that is not a date ends the program with exit status 3, or 1 when it has the form YYYY-MM-DD.",
};

// The FILES section, which --config's manual text points to. The backslashes in the folder example
// are turned into \e by the manual's escaping, so they print literally.
constexpr const char *kFiles[] = {
    "telvosetup.ini in the folder of the program file: the configuration the window reads too, section [IB], "
    "key NetPathMed, the database folder including its final folder separator, e.g. dbserver:c:\\gdbmed\\. "
    "The folder is that of the real program file, also when the program is started through a symbolic link: "
    "/opt/bresolan/bin/telvosetup.ini when installed from the package, which ships an example beside it as "
    "telvosetup.ini.example.",
};

// The ENVIRONMENT section, which the DATES text points to.
constexpr const char *kEnvironment[] = {
    "LC_ALL, LC_TIME, LANG: the regional settings, which give the short date format of DATE and of the dates in "
    "the report's title. Under the C or POSIX locale United States conventions apply.",
};

// Title and paragraphs of each extra section. The manual prints them in this order, after EXIT
// STATUS and before EXAMPLES.
constexpr ReportManualSection kSections[] = {
    {"DATES", kDates},
    {"ENVIRONMENT", kEnvironment},
    {"FILES", kFiles},
};

} // namespace

// The entries in declared order, which is also the order of the manual's synopsis and OPTIONS
// section. Per entry, the fields run: names (blank-separated, so "--from --to" is one entry with
// two names), value kind, setter (nullptr for --help and --version), excludes and needs
// (blank-separated names), repeatable, then the term, the synopsis part, the usage text (which may
// hold '\n') and the manual paragraph, and last kDraws on --pdf, --audit-pack, --verify-pack and
// --chart.
std::span<const ReportOptionEntry> reportOptionTable()
{
    return kOptions;
}

// Linear search by exact name over every name of every entry, so "--to" finds the "--from --to"
// entry and "--fro" finds nothing. The first entry holding the name wins, and an unknown name
// gives nullptr. The pointer refers into the static array, so it stays valid for the program's
// life.
const ReportOptionEntry *reportOption(const QString &name)
{
    // Each call splits every entry's names anew; nothing is cached.
    for (const ReportOptionEntry &option : kOptions)
        if (reportOptionNames(option).contains(name))
            return &option;
    return nullptr;
}

// Splits the names field at blanks and drops empty parts, so extra blanks do no harm: "--from
// --to" gives "--from" and "--to", and an empty field gives an empty list.
QStringList reportOptionNames(const ReportOptionEntry &option)
{
    return QString::fromUtf8(option.names).split(u' ', Qt::SkipEmptyParts);
}

// An exclusion holds both ways, though it is written on one side only. The result holds each name
// in the entry's own excludes list, plus every name of each entry whose excludes list one of this
// entry's names, in table order. For --database, whose own list is empty, --config, --backup and
// --offline all list it, giving "--config", "--backup", "--offline".
QStringList reportOptionExclusions(const ReportOptionEntry &option)
{
    const QStringList own = QString::fromUtf8(option.excludes).split(u' ', Qt::SkipEmptyParts);
    const QStringList names = reportOptionNames(option);
    QStringList excluded;
    for (const ReportOptionEntry &other : kOptions) {
        const QStringList theirs = QString::fromUtf8(other.excludes).split(u' ', Qt::SkipEmptyParts);
        // A match on any one of our names excludes all of the other entry's names. The loop also
        // visits the entry itself, which adds nothing unless its own list names it. Each entry's
        // names are added at most once, even when both sides list each other.
        const bool excludesUs = std::any_of(names.begin(), names.end(), [&](const QString &n) { return theirs.contains(n); });
        for (const QString &name : reportOptionNames(other))
            if (own.contains(name) || excludesUs)
                excluded << name;
    }
    // Empty when no entry excludes this one either way, as for --tsv against most options; the
    // manual then adds no "Cannot be given with" sentence.
    return excluded;
}

// Exit statuses in the order the manual lists them.
std::span<const ReportExitEntry> reportExitTable()
{
    return kExitCodes;
}

// Examples in the order the manual's EXAMPLES section shows them.
std::span<const ReportExample> reportExamples()
{
    return kExamples;
}

// A one-line summary with fixed text, not drawn from the tables.
QString reportSummary()
{
    return QStringLiteral("Prints the Medicaid visit shares per provider, as the Bresolan window shows them.");
}

// The DESCRIPTION paragraphs, in order.
std::span<const char *const> reportDescription()
{
    return kDescription;
}

// The extra manual sections: DATES, ENVIRONMENT and FILES, in that order.
std::span<const ReportManualSection> reportManualSections()
{
    return kSections;
}

} // namespace bresolan
