// The manual page bresolan-report(1) as the build writes it, against what the program's --help
// says, and read back through groff and man.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString run(const QString &program, const QStringList &arguments, QString *errors = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("250"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString page()
{
    QFile file(QStringLiteral(BRESOLAN_MANUAL_PAGE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << BRESOLAN_MANUAL_PAGE;
    return QString::fromUtf8(file.readAll());
}

QSet<QString> optionsIn(const QString &text)
{
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    QSet<QString> found;
    for (auto it = option.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// The lines of one section (".SH NAME" up to the next ".SH"), hyphens unescaped.
QStringList section(const QString &roff, const QString &title)
{
    QStringList lines;
    bool inside = false;
    for (QString line : roff.split(u'\n')) {
        if (line.startsWith(QStringLiteral(".SH "))) {
            inside = line.mid(4).remove(u'"') == title;
            continue;
        }
        if (inside)
            lines << line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }
    return lines;
}

// The line after each ".TP" of a section: the options' terms, the exit codes.
QStringList tagsOf(const QStringList &lines)
{
    QStringList tags;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == QStringLiteral(".TP"))
            tags << lines[i + 1];
    return tags;
}

TEST(ReportManualPage, ListsExactlyTheOptionsAndExitCodesOfHelp)
{
    const QString help = run(QStringLiteral(BRESOLAN_BIN_DIR "/bresolan-report"), {QStringLiteral("--help")});
    const QString roff = page();
    const QSet<QString> helpOptions = optionsIn(help);
    ASSERT_TRUE(helpOptions.contains("--config") && helpOptions.contains("--version")) << help.toStdString();

    const QSet<QString> pageOptions = optionsIn(tagsOf(section(roff, "OPTIONS")).join(u' '));
    EXPECT_EQ(pageOptions, helpOptions);
    // Nothing else in the page, an example say, names an option the program does not have.
    EXPECT_TRUE(helpOptions.contains(optionsIn(QString(roff).replace(QStringLiteral("\\-"), QStringLiteral("-")))));
    EXPECT_EQ(optionsIn(section(roff, "SYNOPSIS").join(u' ')), helpOptions);

    static const QRegularExpression helpCode(QStringLiteral("(\\d+) [a-z]"));
    const QString exitLines = help.mid(help.indexOf(QStringLiteral("Exit status:")));
    QStringList helpCodes;
    for (auto it = helpCode.globalMatch(exitLines); it.hasNext();)
        helpCodes << QStringLiteral(".B ") + it.next().captured(1);
    EXPECT_EQ(tagsOf(section(roff, "EXIT STATUS")), helpCodes);
}

TEST(ReportManualPage, ManShowsItWithoutWarningsAndWithTypableCommands)
{
    QString warnings;
    run(QStringLiteral("groff"), {"-man", "-Tutf8", "-ww", "-z", BRESOLAN_MANUAL_PAGE}, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();

    const QString shown = run(QStringLiteral("man"), {"-l", "-P", "cat", BRESOLAN_MANUAL_PAGE});
    EXPECT_TRUE(shown.contains("BRESOLAN-REPORT(1)")) << shown.toStdString();
    // Hyphens stay ASCII and backslashes stay single, so a command copied from the page runs.
    EXPECT_TRUE(shown.contains("bresolan-report --tsv --from 2024-10-01 --to 2024-12-31")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("+\\%Y-\\%m-01")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("NetPathMed, the database folder including its final folder separator, e.g. "
                               "dbserver:c:\\gdbmed\\.")) << shown.toStdString();

    QFile compressed(QStringLiteral(BRESOLAN_MANUAL_PAGE ".gz"));
    ASSERT_TRUE(compressed.open(QIODevice::ReadOnly));
    EXPECT_EQ(run(QStringLiteral("gzip"), {"-dc", compressed.fileName()}), page());
}

} // namespace
