// The server process dies under the running window and comes back (fbguard restarts it). Runs
// alone: it takes the test server away from everybody for a moment.
#include "ReliabilitySupport.h"
#include "ServerRestart.h"

#include <gtest/gtest.h>

using namespace bresolan;

using namespace reliability;

namespace {

TEST(ServerLoss, TheNextRefreshReportsItOnceAndTheOneAfterShowsTheRowsAgain)
{
    PracticeFolder folder;
    folder.createPractice(practiceWith(3));
    RunningWindow w(folder.path());
    ASSERT_EQ(w.rows(), 3);
    const QStringList footer = w.footer();

    ASSERT_EQ(killServerAndWaitForItsReturn().toStdString(), "");

    w.refresh();
    ASSERT_EQ(w.dialogs.shown.size(), 1);
    EXPECT_TRUE(w.dialogs.shown[0].startsWith("report: ISC ERROR CODE:")) << w.dialogs.shown[0].toStdString();
    EXPECT_EQ(w.rows(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    w.refresh();
    EXPECT_EQ(w.dialogs.shown.size(), 1) << w.dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(w.rows(), 3);
    EXPECT_EQ(w.footer(), footer);
}

} // namespace
