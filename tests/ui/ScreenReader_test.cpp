// The window as a screen reader meets it: the program runs on a display of its own with Qt's
// bridge to AT-SPI on, and is read through AT-SPI (tests/ui/reader): the tree's names, figures
// and share descriptions, and what takes the focus as the added windows and the calendar open —
// never a hidden object, and the cell the keys act on last.
#include "ReliabilitySupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using namespace bresolan;
using namespace reliability;

namespace {

struct Transcript
{
    QStringList tree;                                  // "[role] 'name' 'description'"
    std::vector<std::pair<QString, QStringList>> steps; // what was pressed, its focus lines
    bool done = false;
};

Transcript parse(const QString &output)
{
    Transcript t;
    for (const QString &line : output.split('\n')) {
        if (line.startsWith("tree "))
            t.tree << line.mid(5).trimmed();
        else if (line.startsWith("step "))
            t.steps.emplace_back(line.mid(5), QStringList());
        else if (line.startsWith("focus ") && !t.steps.empty())
            t.steps.back().second << line.mid(6);
        else if (line == "done")
            t.done = true;
    }
    return t;
}

// Runs the reader over the window program started beside the practice's database; the whole
// session (display, buses, program) is one process group, ended whatever happens.
QString readWindow(const QString &program)
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.setChildProcessModifier([] { ::setsid(); });
    reader.start(QStringLiteral(BRESOLAN_SOURCE_DIR "/tests/ui/reader/with-reader"), {program});
    EXPECT_TRUE(reader.waitForStarted());
    const bool ended = reader.waitForFinished(300'000); // hang guard
    if (!ended && reader.processId() > 0) {
        ::kill(-static_cast<pid_t>(reader.processId()), SIGKILL);
        reader.waitForFinished();
    }
    EXPECT_TRUE(ended) << "the reader hung";
    const QString output = QString::fromUtf8(reader.readAll());
    EXPECT_EQ(reader.exitCode(), 0) << output.toStdString();
    return output;
}

TEST(ScreenReader, ReadsTheFiguresAndFollowsTheFocusThroughTheAddedWindows)
{
    PracticeFolder folder;
    const PracticeData practice = practiceWith(21);
    folder.createPractice(practice);
    const QString program = folder.path() + QStringLiteral("/Bresolan");
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRESOLAN_BIN_DIR "/Bresolan"), program));

    const QString output = readWindow(program);
    const Transcript t = parse(output);
    ASSERT_TRUE(t.done) << output.toStdString();

    // The figures, from the fixture's rows: every visit rendered in the range, one Medicaid
    // visit per provider.
    int visits = 0;
    int medicaid = 0;
    for (const auto &row : practice.transactions) {
        ++visits;
        medicaid += row.carrier.has_value() ? 1 : 0;
    }
    const QString share = QString::number(100.0 * medicaid / visits, 'f', 3);
    const QStringList expected = {
        "[frame] 'Bresolan'",
        "[text] 'Start date'",
        "[text] 'End date'",
        "[push button] 'Open calendar'",
        "[push button] 'Refresh'",
        "[push button] 'Print'",
        "[push button] 'Export'",
        "[push button] 'Help'",
        "[panel] 'Results'",
        "[table] 'Visits by provider'",
        "[panel] 'Totals'",
        QStringLiteral("[label] 'Total Render: %1'").arg(visits),
        QStringLiteral("[label] 'MCD Render: %1'").arg(medicaid),
        QStringLiteral("[label] '% MCD Render: %1%' '%2 of %3 visits = %4 %'")
            .arg(QString::number(100.0 * medicaid / visits, 'f', 1)).arg(medicaid).arg(visits).arg(share),
        // Provider 4: one Medicaid visit of four, under 30 % in words beside the colour.
        "[table cell] '25.0%' '25.000 %, under 30 %'",
    };
    for (const QString &line : expected)
        EXPECT_TRUE(std::any_of(t.tree.begin(), t.tree.end(), [&](const QString &l) { return l.startsWith(line); }))
            << "not in the tree: " << line.toStdString() << "\n" << output.toStdString();

    const QString startDate = "shown text:'Start date' < frame:'Bresolan'";
    const QString calendar = " < table:'Calendar' < filler:'' < frame:'Calendar for Start date'";
    const struct
    {
        const char *step;
        QString last; // what a reader says last
    } walk[] = {
        {"click on the start date", startDate},
        {"Ctrl+B", "shown text:'Span:' < dialog:'Find Best Window'"},
        {"Escape", startDate},
        {"Ctrl+D", "shown table cell:'1' < table:'Visits' < frame:'Visits - Provider 1, MD'"},
        {"Escape", startDate},
        {"Alt+Down", "shown table cell:'Friday, 1 October 2010'" + calendar},
        {"Right", "shown table cell:'Saturday, 2 October 2010'" + calendar},
        {"Escape", startDate},
    };
    ASSERT_EQ(t.steps.size(), std::size(walk)) << output.toStdString();
    for (std::size_t i = 0; i < std::size(walk); ++i) {
        SCOPED_TRACE(walk[i].step);
        const auto &[step, focus] = t.steps[i];
        EXPECT_EQ(step, walk[i].step);
        ASSERT_FALSE(focus.isEmpty());
        EXPECT_EQ(focus.last(), walk[i].last) << focus.join('\n').toStdString();
        for (const QString &line : focus) {
            EXPECT_TRUE(line.startsWith("shown ")) << "a hidden object took the focus: " << line.toStdString();
            if (walk[i].step == std::string("Ctrl+B"))
                EXPECT_FALSE(line.contains("Calendar")) << "a calendar nobody opened: " << line.toStdString();
        }
    }
}

} // namespace
