// The window ended (SIGTERM closes it as the user would) while "Save Audit Pack..." waits for a
// server that stopped answering: the task cannot be cancelled, the window abandons it, and the
// window program removes the half-made pack before it leaves (what its main does after the event
// loop when a worker is still inside the client library).
#include "base/TemporaryPaths.h"
#include "PacedPractice.h"
#include "ReliabilitySupport.h"
#include "StallingProxy.h"
#include "ui/AuditPackDialogs.h"
#include "ui/GridContextMenu.h"
#include "ui/ServerTaskRunner.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace bresolan;

using namespace reliability;

namespace {

QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(WindowEndsDuringPack, AServerThatStoppedAnsweringLeavesNoPartialPack)
{
    PracticeFolder database;
    createPacedPractice(database.tcpName(), practiceWith(3));
    StallingProxy proxy;
    PracticeFolder throughProxy(proxy.databaseName(database.path() + u'/'));
    QTemporaryDir out;
    const QString pack = out.filePath(QStringLiteral("pack"));
    {
        auto w = std::make_unique<RunningWindow>(throughProxy.path());
        ASSERT_EQ(w->rows(), 3);
        AuditPackDialogs dialogs;
        dialogs.chooseNewPackFolder = [&](QWidget *, const QString &) { return pack; };
        dialogs.showPackWritten = [](QWidget *, const QString &, const QString &) {};
        dialogs.showPackCancelled = [](QWidget *, const QString &) {};
        w->window.setAuditPackDialogs(dialogs);

        proxy.stall();
        w->window.mnuGrid->entry(u"actSaveAuditPack")->trigger();
        // The pack's folder is made beside its target before the first call to the server.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !folderEntries(out.path()).isEmpty(); }, 5000));
        EXPECT_TRUE(folderEntries(out.path()).first().startsWith(QStringLiteral(".~bresolan-pack-")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.holdingARequest(); }, 60000));
        ASSERT_TRUE(w->window.serverTasks().isBusy());
        w->window.close();
        w.reset(); // the runner gives the task half a second, then abandons it
    }
    ASSERT_GT(ServerTaskRunner::runningWorkers(), 0) << "the task ended although the server did not answer";
    EXPECT_TRUE(TemporaryPaths::abandon());
    EXPECT_EQ(folderEntries(out.path()), QStringList());

    // The server answers no more, for good: the worker fails and ends, making nothing anew.
    proxy.stop();
    EXPECT_TRUE(QTest::qWaitFor([] { return ServerTaskRunner::runningWorkers() == 0; }, 10000));
    EXPECT_EQ(folderEntries(out.path()), QStringList());
}

} // namespace
