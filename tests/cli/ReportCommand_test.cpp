// bresolan-report as a whole process, against fixtures and the demo database.
#include "PracticeFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

using namespace bresolan;

namespace {

// Outcome of one run of the report program. Its output and error text are decoded as UTF-8 for
// comparison with QString literals.
struct ReportRun
{
    // Stays -1 when the process did not exit normally, for example when it was killed by a signal.
    // No exit status the tests expect (0 to 6) can match it.
    int exitCode = -1;
    QString out;
    QString err;
};

// `prepare` runs in the child between fork and exec (limits, signal dispositions).
ReportRun report(const QStringList &arguments, const std::function<void()> &prepare = {})
{
    // Local object: leaving the function destroys the QProcess, which ends a child that is still
    // running.
    QProcess process;
    // The modifier runs in the forked child just before exec, so whatever it changes (limits,
    // signal dispositions, file descriptors) applies only to the report program.
    if (prepare)
        process.setChildProcessModifier(prepare);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Fixes the child's locale, so that system error text such as "No such file or directory"
    // comes out in the form the expectations compare against.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    // BRESOLAN_BIN_DIR is a string macro from the build, pasted onto the literal, so the test runs
    // the freshly built program and not one found on PATH.
    process.start(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), arguments);
    // Waits up to 120 seconds. Standard output and standard error are read only after this wait,
    // so each test sees the whole output at once.
    process.waitForFinished(120000);
    // A crash is reported as -1 rather than as whatever exit code QProcess holds.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Fixture shared by most tests: providers 12 and 13, and four 99213 visits on 2010-11-02. Each
// visit is billed under 13 (third field) and rendered by 12 (fourth field).
PracticeData twoProviders()
{
    PracticeData data;
    // Provider 13's name holds a tab character; the TSV output shows it as a space ("Hidden Tab"),
    // so the tab cannot split the line into extra columns.
    data.providers = {{12, QStringLiteral("Provider A, MD"), 1}, {13, QStringLiteral("Hidden\tTab"), 1}};
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    // Only the first visit (i == 0) carries carrier code "M" as its primary carrier. That makes 1
    // of 4 Medicaid visits, which is where every 25.0% in these tests comes from.
    for (int i = 0; i < 4; ++i)
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), 13, 12,
                                     i == 0 ? std::optional<QString>(QStringLiteral("M")) : std::nullopt, {}});
    return data;
}

// Default run: no --all, so provider 13 is left out, and the default span holds 11/2. Provider 12
// rendered 4 visits, 1 of them Medicaid (25.0%), and billed none. The row writes that zero share
// as ".0%" while the footer writes "0.0%", and the expectation holds both forms exactly.
TEST(ReportCommand, TabSeparatedGridWithFilterAndFooter)
{
    PracticeFixture fixture(QStringLiteral("report"), twoProviders());
    // Each run starts a separate process against the same fixture database, so the runs do not
    // share any in-process state.
    const ReportRun filtered = report({"--database", fixture.tcpName(), "--tsv"});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err.toStdString();
    EXPECT_EQ(filtered.out,
              "Prov ID\tProvider Name\tTotal Render\tMCD Render\t% MCD Render\tTotal Billed\tMCD Billed\t% MCD Billed\n"
              "12\tProvider A, MD\t4\t1\t25.0%\t0\t0\t.0%\n"
              "\t\t4\t1\t25.0%\t0\t0\t0.0%\n");
    // --all brings provider 13 back as a row. --from in ISO form and --to in US form are both
    // read. The footer then also sums the billed columns, giving 4, 1 and 25.0%.
    const ReportRun all = report({"--database", fixture.tcpName(), "--tsv", "--all", "--from", "2010-10-01", "--to", "12/31/2010"});
    ASSERT_EQ(all.exitCode, 0);
    EXPECT_TRUE(all.out.contains("13\tHidden Tab\t0\t0\t.0%\t4\t1\t25.0%\n")) << all.out.toStdString();
    EXPECT_TRUE(all.out.endsWith("\t\t4\t1\t25.0%\t4\t1\t25.0%\n"));

    // An empty --from gives the span no start and the grid no rows. Only the caption line and a
    // footer of seven tabs (eight empty columns) are printed.
    const ReportRun empty = report({"--database", fixture.tcpName(), "--tsv", "--from", ""});
    ASSERT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out.count(u'\n'), 2); // captions and a blank footer
    EXPECT_TRUE(empty.out.endsWith("\t\t\t\t\t\t\t\n"));
}

TEST(ReportCommand, WritesTheWindowsExportsAndReport)
{
    PracticeFixture fixture(QStringLiteral("report-files"), twoProviders());
    QTemporaryDir out;
    // "-" as the --csv path sends the CSV to standard output. Every field is quoted, even empty
    // ones, and lines end in CR LF.
    const ReportRun stdoutCsv = report({"--database", fixture.tcpName(), "--csv", "-"});
    ASSERT_EQ(stdoutCsv.exitCode, 0) << stdoutCsv.err.toStdString();
    EXPECT_EQ(stdoutCsv.out,
              "\"Prov ID\",\"Provider Name\",\"Total Render\",\"MCD Render\",\"% MCD Render\",\"Total Billed\","
              "\"MCD Billed\",\"% MCD Billed\"\r\n"
              "\"12\",\"Provider A, MD\",\"4\",\"1\",\"25.0%\",\"0\",\"0\",\".0%\"\r\n"
              "\"\",\"\",\"4\",\"1\",\"25.0%\",\"0\",\"0\",\"0.0%\"\r\n");

    // One run can ask for all outputs at once: TSV on standard output, and the CSV, XLS and PDF
    // files.
    const ReportRun files = report({"--database", fixture.tcpName(), "--tsv", "--csv", out.filePath("g.csv"), "--xls",
                                    out.filePath("g.xls"), "--pdf", out.filePath("g.pdf")});
    ASSERT_EQ(files.exitCode, 0) << files.err.toStdString();
    EXPECT_TRUE(files.out.startsWith("Prov ID\t")); // the table still goes to standard output
    QFile csv(out.filePath("g.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The CSV file must be byte for byte the same as the CSV written to standard output, CR LF
    // included.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()), stdoutCsv.out);
    QFile xls(out.filePath("g.xls"));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xls.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1")); // an OLE2 compound document
    QProcess text;
    // pdftotext must be installed; -layout keeps each line of the page together, and "-" writes
    // the text to the pipe.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), out.filePath("g.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The default span is printed as month/day/year without leading zeros.
    EXPECT_TRUE(printed.contains("Date Range: 10/1/2010 through 12/31/2010")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Provider A, MD"));

    // The parent folder "missing" does not exist, so the XLS file cannot be created. Failing to
    // write an output is exit status 4.
    const ReportRun failed = report({"--database", fixture.tcpName(), "--xls", out.filePath("missing/g.xls")});
    EXPECT_EQ(failed.exitCode, 4);
    // The window's words, then which file and the system's reason.
    EXPECT_EQ(failed.err, QStringLiteral("Can't create the export output file.\nCannot create file \"%1\". No such file or directory.\n")
                              .arg(out.filePath("missing/g.xls")));
}

// A file that cannot be opened yields a marker that no expected content equals, so a missing
// output fails the comparison instead of matching empty content.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE inside a void helper returns only from the helper. The calling test goes on, and
// later checks then fail on the missing file.
void writeContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Uses lstat, so a symbolic link is described itself rather than its target. A failure records a
// nonfatal error and returns a zeroed struct.
struct stat statusOf(const QString &path)
{
    struct stat status{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// Lists hidden and system entries too, sorted by name, so any temporary file left beside an output
// shows up in comparisons.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The three outputs: the option, the file's extension and how its first bytes read.
struct Output { const char *option; const char *extension; QByteArray start; };
// One entry per output file option: the option, the extension it is given here, and the leading
// bytes every file of that kind must begin with.
const Output kOutputs[] = {
    {"--csv", "csv", "\"Prov ID\""},
    {"--xls", "xls", QByteArray::fromHex("d0cf11e0a1b11ae1")},
    {"--pdf", "pdf", "%PDF-"},
};

TEST(ReportCommand, OutputsKeepTheReplacedFilesModeOwnerAndLinks)
{
    PracticeFixture fixture(QStringLiteral("report-modes"), twoProviders());
    QTemporaryDir out;
    ASSERT_TRUE(QDir(out.path()).mkpath("real"));
    // 65534 is used below as the other owner.
    const bool privileged = ::geteuid() == 0; // only root may give a file to another owner
    // Two command lines are built up: one replaces three existing private files, the other writes
    // through three symbolic links.
    QStringList toModeFiles{"--database", fixture.tcpName()}, toLinks{"--database", fixture.tcpName()};
    for (const Output &o : kOutputs) {
        const QString modeFile = out.filePath(QStringLiteral("private.%1").arg(o.extension));
        writeContents(modeFile, "old");
        // Each old file starts with mode 0600; the replacement must keep that mode.
        ASSERT_EQ(::chmod(QFile::encodeName(modeFile).constData(), 0600), 0);
        if (privileged) {
            ASSERT_EQ(::chown(QFile::encodeName(modeFile).constData(), 65534, 65534), 0);
        }
        toModeFiles << o.option << modeFile;

        const QString real = QStringLiteral("real/r.%1").arg(o.extension);
        const QString link = out.filePath(QStringLiteral("link.%1").arg(o.extension));
        writeContents(out.filePath(real), "old");
        // The link target is relative ("real/r.ext"), so it resolves from the link's own folder to
        // out/real.
        ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
        toLinks << o.option << link;
    }
    // A single run writes all three replacements, then a second run writes all three links.
    const ReportRun modes = report(toModeFiles);
    ASSERT_EQ(modes.exitCode, 0) << modes.err.toStdString();
    const ReportRun links = report(toLinks);
    ASSERT_EQ(links.exitCode, 0) << links.err.toStdString();

    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.option);
        const QString modeFile = out.filePath(QStringLiteral("private.%1").arg(o.extension));
        EXPECT_TRUE(contents(modeFile).startsWith(o.start));
        const struct stat status = statusOf(modeFile);
        // Masks with 07777, so that setuid, setgid and sticky bits would count as a difference
        // too, not just the rwx bits.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        if (privileged) {
            EXPECT_EQ(status.st_uid, 65534u);
            EXPECT_EQ(status.st_gid, 65534u);
        }

        const QString link = out.filePath(QStringLiteral("link.%1").arg(o.extension));
        // The link must still be a link: the output went into its target rather than replacing the
        // link with a regular file.
        EXPECT_TRUE(S_ISLNK(statusOf(link).st_mode));
        EXPECT_TRUE(contents(out.filePath(QStringLiteral("real/r.%1").arg(o.extension))).startsWith(o.start));
    }
    // No temporary or backup files may remain in either folder after the replacements.
    EXPECT_EQ(entries(out.path()), QStringList({"link.csv", "link.pdf", "link.xls", "private.csv", "private.pdf",
                                                "private.xls", "real"}));
    EXPECT_EQ(entries(out.filePath("real")), QStringList({"r.csv", "r.pdf", "r.xls"}));
}

TEST(ReportCommand, PdfCutShortByAFileSizeLimitFailsAndKeepsTheOldFile)
{
    PracticeFixture fixture(QStringLiteral("report-limit"), twoProviders());
    QTemporaryDir out;
    const QString pdf = out.filePath("report.pdf");
    // First run without limits, to learn how big the real PDF is.
    ASSERT_EQ(report({"--database", fixture.tcpName(), "--pdf", pdf}).exitCode, 0);
    const qint64 limit = 8192; // `ulimit -f 8`
    // If the PDF fit within the limit, the limited run would succeed and the test would prove
    // nothing.
    ASSERT_GT(QFileInfo(pdf).size(), limit) << "the report must be larger than the limit";

    // Marker content that a successful or partial PDF write would overwrite.
    writeContents(pdf, "the old report");
    const ReportRun cut = report({"--database", fixture.tcpName(), "--pdf", pdf}, [] {
        // As `trap '' XFSZ; ulimit -f 8`: a write beyond the limit fails with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit both 8192 bytes. Ignoring SIGXFSZ makes an oversized write fail with
        // EFBIG instead of killing the process, so the program itself must report the error.
        const rlimit bound{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &bound);
    });
    // Exit 4, as for any output that cannot be written.
    EXPECT_EQ(cut.exitCode, 4);
    // The message is the last line (Qt's own warnings about the offscreen platform may come first).
    EXPECT_EQ(cut.err.trimmed().split(u'\n').last().toStdString(),
              QStringLiteral("Cannot create file \"%1\". File too large.").arg(pdf).toStdString());
    // The error text still ends with a newline after the trimmed comparison above.
    EXPECT_TRUE(cut.err.endsWith(u'\n'));
    // The old file is untouched: the cut-short PDF never replaced it.
    EXPECT_EQ(contents(pdf), "the old report");
    // Only report.pdf remains, so no partly written temporary file is left behind.
    EXPECT_EQ(entries(out.path()), QStringList{"report.pdf"});
}

TEST(ReportCommand, ExitCodesAndMessages)
{
    QTemporaryDir folder;
    // Argument errors are exit 1. Database errors are exit 2 and begin with "Error opening
    // database." followed by the reason. In every case nothing reaches standard output.
    const struct { QStringList arguments; int exitCode; const char *stderrStart; } cases[] = {
        {{"--bogus"}, 1, "bresolan-report: unknown option '--bogus'"},
        {{"--from"}, 1, "bresolan-report: --from needs a value"},
        {{"--config", folder.filePath("missing.ini")}, 2, "Error opening database.\nCannot find NetPathMed in file "},
        {{"--database", "127.0.0.1/3059:/nowhere/medical.gdb"}, 2, "Error opening database.\nISC ERROR CODE:335544721"},
        {{"--database", "server:c:medical.gdb"}, 2, "Error opening database.\nInvalid connection path"},
    };
    for (const auto &c : cases) {
        const ReportRun run = report(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.stderrStart))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    PracticeFixture fixture(QStringLiteral("report-codes"), twoProviders());
    // A date that cannot be read is a wrong command line, like an unknown option.
    for (const char *date : {"31/31/2010", "notadate"}) {
        const ReportRun badDate = report({"--database", fixture.tcpName(), "--from", date});
        EXPECT_EQ(badDate.exitCode, 1) << date;
        // The message is followed by an empty line and the usage text.
        EXPECT_TRUE(badDate.err.startsWith(QStringLiteral("bresolan-report: '%1' is not a valid date and time\n\nUsage: ")
                                               .arg(QString::fromUtf8(date))))
            << badDate.err.toStdString();
    }
    EXPECT_EQ(report({"--help"}).exitCode, 0);
    // --version is honored even with an unknown option after it, exiting 0.
    const ReportRun version = report({"--version", "--bogus"});
    EXPECT_EQ(version.exitCode, 0);
    // The pattern is the program name, a dotted version of two or more numbers, an optional
    // parenthesized tag of lowercase letters, digits and "+.-", then exactly one newline.
    EXPECT_TRUE(QRegularExpression("^bresolan-report \\d+\\.\\d+(\\.\\d+)*( \\([0-9a-z+.-]+\\))?\n$").match(version.out).hasMatch())
        << version.out.toStdString();
}

TEST(ReportCommand, BestWindowLinesAndTheirErrors)
{
    PracticeFixture fixture(QStringLiteral("report-best"), twoProviders());
    // Four visits on 11/2 (one Medicaid) rendered by 12 and billed under 13: every week that holds
    // 11/2 ties, so the earliest one wins.
    const ReportRun rendered = report({"--database", fixture.tcpName(), "--best-window", "7", "--tsv"});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err.toStdString();
    // The earliest 7-day window holding 11/2 runs from 10/27 to 11/2. The share of 25.0% is shown
    // in the "Meets" column as reaching 20% and not 30%. The footer row is named "Practice".
    EXPECT_EQ(rendered.out, "Prov ID\tProvider Name\tWindow Start\tWindow End\tTotal Render\tMCD Render\t% MCD Render\tMeets\n"
                            "12\tProvider A, MD\t2010-10-27\t2010-11-02\t4\t1\t25.0%\t20%\n"
                            "\tPractice\t2010-10-27\t2010-11-02\t4\t1\t25.0%\t20%\n");
    // Billed: 12 bills nothing; 13 is no row of the grid, so its visits are in no footer either.
    const ReportRun billed = report({"--database", fixture.tcpName(), "--best-window", "--basis", "billed", "--tsv"});
    ASSERT_EQ(billed.exitCode, 0) << billed.err.toStdString();
    // Rows with no billed visits in the span leave every window column empty.
    EXPECT_EQ(billed.out, "Prov ID\tProvider Name\tWindow Start\tWindow End\tTotal Billed\tMCD Billed\t% MCD Billed\tMeets\n"
                          "12\tProvider A, MD\t\t\t\t\t\t\n"
                          "\tPractice\t\t\t\t\t\t\n");
    // Without --tsv the result is a fixed-width text table. 92 is exactly the span 10/1 to 12/31
    // (31 + 30 + 31 days), so the only window is the whole span.
    const ReportRun all = report({"--database", fixture.tcpName(), "--best-window", "92", "--basis", "billed", "--all"});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    // These are regular expressions: each "  +" is two or more spaces, so column widths are not
    // pinned, and "." matches any character.
    EXPECT_TRUE(all.out.contains(QRegularExpression("\n     13  Hidden Tab      10/1/2010     12/31/2010  +4  +1  +25.0%  20%\n")))
        << all.out.toStdString();
    EXPECT_TRUE(all.out.contains(QRegularExpression("\n         Practice        10/1/2010     12/31/2010  +4  +1  +25.0%  20%\n$")))
        << all.out.toStdString();

    // Each case must exit 1. Window lengths run from 1 to 366 and may not exceed the span; both
    // span ends are needed; --basis takes only rendered or billed and needs --best-window; and
    // --best-window excludes --csv.
    const struct { QStringList arguments; const char *stderrStart; } cases[] = {
        {{"--best-window", "0"}, "bresolan-report: the window length '0' is not a whole number from 1 to 366"},
        {{"--best-window", "367"}, "bresolan-report: the window length '367' is not"},
        {{"--best-window", "ninety"}, "bresolan-report: the window length 'ninety' is not"},
        {{"--best-window", "100"}, "bresolan-report: the span from 2010-10-01 to 2010-12-31 has 92 days, fewer than the window's 100"},
        {{"--best-window", "--from", ""}, "bresolan-report: the span has no start date"},
        {{"--best-window", "--to", ""}, "bresolan-report: the span has no end date"},
        {{"--best-window", "--basis", "paid"}, "bresolan-report: --basis takes rendered or billed, not 'paid'"},
        {{"--basis", "billed"}, "bresolan-report: --basis needs --best-window"},
        {{"--best-window", "--csv", "-"}, "bresolan-report: --best-window and --csv exclude each other"},
    };
    for (const auto &c : cases) {
        // The working database comes first, so each failure is caused by the arguments and not by
        // the connection.
        const ReportRun run = report(QStringList{"--database", fixture.tcpName()} + c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.stderrStart))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// --chart writes the rolling share beside the unchanged table: a PNG that an image reader loads
// and an SVG that an XML parser nobody here wrote reads, with the chart in words; a chart that
// cannot be drawn writes nothing.
TEST(ReportCommand, BestWindowChartAsPngAndSvg)
{
    PracticeFixture fixture(QStringLiteral("report-chart"), twoProviders());
    QTemporaryDir folder;
    const QStringList best = {"--database", fixture.tcpName(), "--best-window", "7", "--tsv"};
    const ReportRun plain = report(best);
    // The extension is in capitals and still selects PNG. The table on standard output must match
    // the run without --chart.
    const ReportRun png = report(best + QStringList{"--chart", folder.filePath("practice.PNG")});
    ASSERT_EQ(png.exitCode, 0) << png.err.toStdString();
    EXPECT_EQ(png.out, plain.out);
    const QImage image(folder.filePath("practice.PNG"), "PNG");
    ASSERT_FALSE(image.isNull());
    // The chart is 900 by 360 pixels.
    EXPECT_EQ(image.size(), QSize(900, 360));

    // --provider 12 draws that provider's line in place of the practice's.
    const ReportRun svg = report(best + QStringList{"--chart", folder.filePath("provider.svg"), "--provider", "12"});
    ASSERT_EQ(svg.exitCode, 0) << svg.err.toStdString();
    QProcess parser;
    // Python's standard XML parser prints the root tag with its namespace and the viewBox, then
    // the text of the svg:desc element.
    parser.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                                                       "root = ET.parse(sys.argv[1]).getroot()\n"
                                                       "ns = {'s': 'http://www.w3.org/2000/svg'}\n"
                                                       "print(root.tag, root.get('viewBox'))\n"
                                                       "print(root.find('s:desc', ns).text)"),
                  folder.filePath("provider.svg")});
    ASSERT_TRUE(parser.waitForFinished(60000));
    ASSERT_EQ(parser.exitCode(), 0) << parser.readAllStandardError().toStdString();
    const QString parsed = QString::fromUtf8(parser.readAllStandardOutput());
    // The SVG viewBox matches the PNG's size.
    EXPECT_TRUE(parsed.startsWith(QStringLiteral("{http://www.w3.org/2000/svg}svg 0 0 900 360\n"))) << parsed.toStdString();
    EXPECT_TRUE(parsed.contains(QStringLiteral("for Provider A, MD, from 2010-10-01 to 2010-12-31")))
        << parsed.toStdString();
    EXPECT_TRUE(parsed.contains(QStringLiteral("Best window 2010-10-27 to 2010-11-02, share 25.0%."))) << parsed.toStdString();

    // Both chart errors exit 1 and must create no chart file.
    const struct { QStringList arguments; const char *stderrStart; } cases[] = {
        {{"--provider", "99"}, "bresolan-report: provider 99 is not a line of the table"},
        {{"--provider", "12", "--provider", "13"}, "bresolan-report: --chart draws one line: give --provider once"},
    };
    for (const auto &c : cases) {
        const ReportRun run = report(best + QStringList{"--chart", folder.filePath("none.png")} + c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.stderrStart))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFile::exists(folder.filePath("none.png")));
    }
}

TEST(ReportCommand, DemoDatabaseShowsAllThreeBands)
{
    // The folder name carries the test process's ID so that concurrent runs do not collide, and it
    // is cleared first in case an earlier run left files.
    const QString folder = fixtureFolder() + QStringLiteral("/demo-%1/").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The script writes its SQL to standard output, redirected here into medical.sql. Its argument
    // is the path of the database the SQL creates.
    QProcess generator;
    generator.setStandardOutputFile(folder + "medical.sql");
    generator.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(BRESOLAN_SOURCE_DIR "/scripts/demo-database.py"), folder + "medical.gdb"});
    ASSERT_TRUE(generator.waitForFinished(60000) && generator.exitCode() == 0);
    QFile script(folder + "medical.sql");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    runIsqlScript(QString::fromUtf8(script.readAll())); // embedded: a plain local path

    QTemporaryDir program;
    // A telvosetup.ini with NetPathMed under [IB], in CR LF lines, naming the folder that holds
    // medical.gdb.
    QFile ini(program.filePath("telvosetup.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[IB]\r\nNetPathMed=" + folder.toUtf8() + "\r\n");
    ini.close();
    const ReportRun run = report({"--config", ini.fileName(), "--tsv"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The first line is the captions and the last is the footer, so the loop below reads only
    // provider rows.
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 12);
    bool below20 = false, from20 = false, from30 = false;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        // Column 4 is "% MCD Render" with its "%" chopped off. For example, "25.0%" gives 25 and
        // ".0%" gives ".0", which is 0.
        const double share = lines[i].split(u'\t').value(4).chopped(1).toDouble();
        below20 |= share < 20;
        from20 |= share >= 20 && share < 30;
        from30 |= share >= 30;
    }
    // The demo data must put at least one provider below 20%, one from 20% up to 30%, and one at
    // 30% or more.
    EXPECT_TRUE(below20 && from20 && from30) << run.out.toStdString();
    // Non-ASCII names come through the UTF-8 output intact.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Zoë Ümlaut, PA-C")));

    // Some provider misses 30 % over the year 2010 but reaches it in its best 90 days.
    const QStringList year = {"--config", ini.fileName(), "--tsv", "--from", "2010-01-01", "--to", "2010-12-31"};
    const ReportRun yearly = report(year);
    const ReportRun best = report(year + QStringList{"--best-window"});
    ASSERT_EQ(best.exitCode, 0) << best.err.toStdString();
    // Yearly "% MCD Render" share, keyed by provider ID (column 0).
    std::map<QString, double> yearlyShare;
    for (const QString &line : yearly.out.split(u'\n', Qt::SkipEmptyParts))
        yearlyShare[line.section(u'\t', 0, 0)] = line.section(u'\t', 4, 4).chopped(1).toDouble();
    QStringList risers;
    for (const QString &line : best.out.split(u'\n', Qt::SkipEmptyParts))
        if (line.section(u'\t', 7, 7) == QLatin1String("30%") && yearlyShare.count(line.section(u'\t', 0, 0))
            && yearlyShare[line.section(u'\t', 0, 0)] < 30)
            risers << line.section(u'\t', 1, 1);
    EXPECT_FALSE(risers.isEmpty()) << best.out.toStdString();
    QDir(folder).removeRecursively();
}

} // namespace

namespace {

TEST(ReportCommand, SavedPasswordIsNotInTheBinaryAsText)
{
    // Checks the report program and the desktop program, both from the build folder.
    for (const char *program : {BRESOLAN_BIN_DIR "/bresolan-report", BRESOLAN_BIN_DIR "/Bresolan"}) {
        QFile binary(QString::fromUtf8(program));
        ASSERT_TRUE(binary.open(QIODevice::ReadOnly)) << program;
        const QByteArray bytes = binary.readAll();
        // The text must not appear in either binary, in either of two letter cases.
        EXPECT_FALSE(bytes.contains("masterkey")) << program;
        EXPECT_FALSE(bytes.contains("MASTERKEY")) << program;
    }
}

} // namespace

namespace {

// The visits behind the figures, as bresolan-report writes them: the grid's providers (one
// billed by 13 and rendered by 12, so listed once for each), quoted fields, CR LF.
TEST(ReportCommand, VisitsBehindTheFigures)
{
    PracticeData data = twoProviders();
    // The name contains double quotes, which the CSV writes doubled, and non-ASCII letters.
    data.providers.push_back({14, QStringLiteral("Zoë \"Quote\" Ümlaut"), 1});
    // Visit 5: provider 14 both bills and renders it, and "M" is its other carrier. The visits
    // file therefore lists it once, as Billed Yes, Rendered Yes, "Other carrier".
    data.transactions.push_back({QStringLiteral("99395"), QDateTime(QDate(2010, 12, 31), QTime(0, 0)), 14, 14, {},
                                 QStringLiteral("M")});
    // Visit 6 (99210 on 12/1) has no carrier; the expected file holds no row for it.
    data.transactions.push_back({QStringLiteral("99210"), QDateTime(QDate(2010, 12, 1), QTime(0, 0)), 14, 14, {}, {}});
    PracticeFixture fixture(QStringLiteral("report-visits"), data);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("visits.csv"));

    const ReportRun run = report({"--database", fixture.tcpName(), "--visits", file, "--tsv"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Prov ID\t")) << "the table is still printed";
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString header = QStringLiteral("\"Prov ID\",\"Provider Name\",\"Billed\",\"Rendered\",\"Medicaid\",\"TRANSACTION_ID\","
                                          "\"CPTCODE\",\"DATE1\",\"P_ADDR_ID\",\"REND_ADDR_ID\",\"INS_CARRIER_CODE\","
                                          "\"INS_CARRIER_CODE_OTHER\"\r\n");
    QString expected = header;
    // Transaction IDs 1 to 4 follow insertion order. Only ID 1 has the primary carrier "M"; the
    // others read "No" with an empty carrier.
    for (int id = 1; id <= 4; ++id)
        expected += QStringLiteral("\"12\",\"Provider A, MD\",\"No\",\"Yes\",\"%1\",\"%2\",\"99213\",\"2010-11-02\",\"13\",\"12\",\"%3\",\"\"\r\n")
                        .arg(id == 1 ? "Primary carrier" : "No").arg(id).arg(id == 1 ? "M" : "");
    expected += QStringLiteral("\"14\",\"Zoë \"\"Quote\"\" Ümlaut\",\"Yes\",\"Yes\",\"Other carrier\",\"5\",\"99395\","
                               "\"2010-12-31\",\"14\",\"14\",\"\",\"M\"\r\n");
    EXPECT_EQ(QString::fromUtf8(written.readAll()), expected);

    // Only the named providers; the filtered-out 13 is not a row of the grid; standard output.
    const ReportRun only = report({"--database", fixture.tcpName(), "--visits", "-", "--provider", "14"});
    ASSERT_EQ(only.exitCode, 0) << only.err.toStdString();
    // Split at CR LF, section 0 is the header, sections 1 to 4 are provider 12's rows, and section
    // 5 is provider 14's row.
    EXPECT_EQ(only.out, header + expected.section(QStringLiteral("\r\n"), 5, 5) + QStringLiteral("\r\n"));
    const ReportRun hidden = report({"--database", fixture.tcpName(), "--visits", file, "--provider", "13"});
    // Without --all, provider 13 is filtered out of the grid, and naming it is an argument error
    // (exit 1).
    EXPECT_EQ(hidden.exitCode, 1);
    EXPECT_TRUE(hidden.err.contains("provider 13 is not a row of the table")) << hidden.err.toStdString();
    const ReportRun all = report({"--database", fixture.tcpName(), "--visits", "-", "--provider", "13", "--all"});
    ASSERT_EQ(all.exitCode, 0);
    // With --all, 13 is a row: the header plus the four visits it billed.
    EXPECT_EQ(all.out.count(QStringLiteral("\r\n")), 1 + 4) << "13 billed the four visits 12 rendered";

    // A bad date: a wrong command line, no file.
    QFile::remove(file);
    // The date cannot be read, so this is exit 1 and the visits file is never started.
    const ReportRun bad = report({"--database", fixture.tcpName(), "--visits", file, "--from", "31/31/2010"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(file));
    // The folder stays empty, so no temporary file is left either.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

} // namespace

namespace {

// The audit pack from the command line: written, verified, its exit statuses, and a pack cut
// short by a full disk leaving nothing behind.
TEST(ReportCommand, AuditPackWrittenAndVerified)
{
    PracticeFixture fixture(QStringLiteral("report-pack"), twoProviders());
    QTemporaryDir out;
    const QString pack = out.filePath(QStringLiteral("pack"));
    const ReportRun written = report({"--database", fixture.tcpName(), "--audit-pack", pack});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    // Without --all the grid holds one provider (12) and its four visits.
    EXPECT_EQ(written.out, QStringLiteral("audit pack written to %1 (1 providers, 4 visits)\n").arg(pack));
    const ReportRun intact = report({"--verify-pack", pack, "--database", fixture.tcpName()});
    EXPECT_EQ(intact.exitCode, 0) << intact.err.toStdString();
    // The report ends by naming both the database recorded in the pack and the one it was compared
    // with.
    EXPECT_EQ(intact.out, "pack intact; figures unchanged (1 providers, 4 visits)\n"
                          "providers.xls: also byte for byte what this build writes for the figures\n"
                          "unsigned: the pack has no manifest.sig and no manifest.tsr\n"
                          "the pack says it was made from: " + fixture.tcpName()
                              + "\ncompared with: " + fixture.tcpName() + "\n");

    // The target must be an empty folder; an existing pack is refused with exit 4 and left as it
    // is.
    const ReportRun again = report({"--database", fixture.tcpName(), "--audit-pack", pack});
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_TRUE(again.err.contains("is not an empty folder")) << again.err.toStdString();

    // Deletes visit 4 from the fixture database through isql, so that the pack's figures no longer
    // match the database.
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                 "DELETE FROM archive_transactions WHERE transaction_id = 4;\nCOMMIT;\nQUIT;\n")
                      .arg(fixture.tcpName()));
    const ReportRun changed = report({"--verify-pack", pack, "--database", fixture.tcpName()});
    // Exit 5 means the pack files are whole but the database's figures changed.
    EXPECT_EQ(changed.exitCode, 5);
    EXPECT_TRUE(changed.out.startsWith("figures differ")) << changed.out.toStdString();

    ASSERT_TRUE(QFile::remove(pack + QStringLiteral("/visits.csv")));
    const ReportRun altered = report({"--verify-pack", pack, "--database", fixture.tcpName()});
    // Exit 6 means a pack file is missing or changed. It is reported here although the figures
    // also differ after visit 4 was deleted.
    EXPECT_EQ(altered.exitCode, 6);
    EXPECT_EQ(altered.out, "pack altered\nvisits.csv: missing\n");

    const QString cut = out.filePath(QStringLiteral("cut"));
    // The same file-size limit as the PDF test, applied while a new pack is written into "cut".
    const ReportRun full = report({"--database", fixture.tcpName(), "--audit-pack", cut}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &bound);
    });
    EXPECT_EQ(full.exitCode, 4);
    EXPECT_TRUE(full.err.contains("File too large")) << full.err.toStdString();
    // Only the earlier pack remains: the cut-short pack folder is removed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"pack"});
}

// Without --database or --config the pack is compared with the database the program is
// configured for, never the one its manifest names (a listener there hears nothing); the result
// names both. An output that cannot be written is exit 4.
TEST(ReportCommand, VerifyUsesTheConfiguredDatabaseNotTheManifests)
{
    // The folder name carries the process ID so that parallel runs do not collide.
    const QString folder = fixtureFolder() + QStringLiteral("/verify-%1/").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Lets other accounts read, write and enter the folder, so the database file can be created
    // and used from a process under another account.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    // Creates the database at exactly this path, so that telvosetup.ini can name its folder.
    PracticeFixture fixture(PracticeFixture::ExactFile{folder + QStringLiteral("medical.gdb")}, twoProviders());
    QTemporaryDir out;
    const QString pack = out.filePath(QStringLiteral("pack"));
    ASSERT_EQ(report({"--database", fixture.tcpName(), "--audit-pack", pack}).exitCode, 0);
    QFile json(pack + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    QByteArray text = json.readAll();
    json.close();
    const QByteArray lure = "127.0.0.1/3999:/srv/any.fdb";
    // Swaps the quoted connection name in manifest.json for an address that no database serves.
    text.replace("\"" + fixture.tcpName().toUtf8() + "\"", "\"" + lure + "\"");
    ASSERT_TRUE(text.contains(lure));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write(text);
    json.close();

    // Non-blocking, so the accept below returns -1 at once unless a connection is already waiting.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The same loopback port 3999 as in the lure address.
    address.sin_port = htons(3999);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    QTemporaryDir program;
    QFile ini(program.filePath("telvosetup.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[IB]\r\nNetPathMed=127.0.0.1:" + folder.toUtf8() + "\r\n");
    ini.close();
    const ReportRun configured = report({"--verify-pack", pack, "--config", ini.fileName()});
    // The verdict is still 0: the figures match the configured database even though the manifest
    // names another one.
    EXPECT_EQ(configured.exitCode, 0) << configured.out.toStdString() << configured.err.toStdString();
    EXPECT_TRUE(configured.out.endsWith("the pack says it was made from: " + QString::fromUtf8(lure) + "\ncompared with: 127.0.0.1:"
                                        + folder + "medical.gdb\n"))
        << configured.out.toStdString();
    // No telvosetup.ini beside the program: the configured database cannot be opened.
    const ReportRun unconfigured = report({"--verify-pack", pack});
    // Exit 2, the database error, comes before anything could reach the manifest's address.
    EXPECT_EQ(unconfigured.exitCode, 2) << unconfigured.out.toStdString();
    // No connection is waiting on the listener, so neither verification contacted the manifest's
    // database.
    EXPECT_EQ(::accept(listener, nullptr, nullptr), -1) << "verification connected to the manifest's database";
    ::close(listener);

    // Runs in the child and points its standard output at /dev/full, where every write fails, so
    // printing the verdict fails.
    const auto toFull = [] {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, 1);
    };
    // When standard output cannot be written, verification exits 4, like any other output failure.
    EXPECT_EQ(report({"--verify-pack", pack, "--config", ini.fileName()}, toFull).exitCode, 4);
    // Exit 4 as well when the named pack folder does not exist.
    EXPECT_EQ(report({"--verify-pack", out.filePath(QStringLiteral("none"))}, toFull).exitCode, 4);
    QDir(folder).removeRecursively();
}

} // namespace
