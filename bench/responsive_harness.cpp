// responsive-harness: the real window (offscreen) while the server counts.
//
//   responsive-harness NETPATHMED FROM TO
//
// NETPATHMED as for startup-harness; FROM and TO are the date fields' texts (M/d/yyyy). After the
// start-up, the harness
//   1. refreshes for FROM..TO with a 10 ms timer running and notes the longest gap between two
//      of its ticks while the refresh runs (how long the window stood still);
//   2. refreshes again, presses Esc a third of that refresh's time later (at most 1 s), and
//      notes the time from Esc to idle: the statement cancelled, the grid empty, the pointer
//      restored.
// Prints key=value lines: refresh_ms, stall_ms, ticks, cancel_ms, rows_after_cancel.
#include "HarnessWindow.h"
#include "ui/DateField.h"
#include "ui/qelUpdater.h"
#include "ui/ResultsModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace bresolan;

namespace {

bool waitIdle(TfrmDatabaseUpdate &window)
{
    QCoreApplication::processEvents();
    return QTest::qWaitFor([&window] { return !window.serverTasks().isBusy(); }, 600000);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: responsive-harness NETPATHMED FROM TO\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const HarnessProgramFolder programFolder(argv[1]);
    if (programFolder.path().isEmpty()) {
        std::fprintf(stderr, "responsive-harness: cannot write telvosetup.ini\n");
        return 1;
    }

    int appArgc = 1;
    QApplication application(appArgc, argv);
    TfrmDatabaseUpdate window(programFolder.path(), std::make_unique<FailingDialogs>("responsive-harness"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !waitIdle(window)) {
        std::fprintf(stderr, "responsive-harness: the start-up did not end\n");
        return 1;
    }
    window.edtStartDate->setText(QString::fromLocal8Bit(argv[2]));
    window.edtEndDate->setText(QString::fromLocal8Bit(argv[3]));

    // 1. The refresh with a 10 ms timer running.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    bool measuring = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (measuring)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    clock.start();
    timer.start();
    QTest::qWait(50);
    measuring = true;
    ticks = 0;
    const qint64 refreshStart = clock.elapsed();
    QTest::mouseClick(window.btnRefresh, Qt::LeftButton);
    if (!waitIdle(window))
        return 1;
    const qint64 refreshMs = clock.elapsed() - refreshStart;
    measuring = false;
    // The gap that ends with the rebuild counts too.
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    const int rows = window.dsAT->rowCount();

    // 2. Esc during the same refresh.
    QTest::mouseClick(window.btnRefresh, Qt::LeftButton);
    QTest::qWait(static_cast<int>(std::min<qint64>(1000, refreshMs / 3)));
    if (!window.serverTasks().isBusy()) {
        std::fprintf(stderr, "responsive-harness: the refresh ended before Esc\n");
        return 1;
    }
    QElapsedTimer cancel;
    cancel.start();
    QTest::keyClick(&window, Qt::Key_Escape);
    if (!waitIdle(window))
        return 1;
    const qint64 cancelMs = cancel.elapsed();
    if (QGuiApplication::overrideCursor() != nullptr) {
        std::fprintf(stderr, "responsive-harness: the pointer stayed busy after Esc\n");
        return 1;
    }

    std::printf("refresh_ms=%lld\nstall_ms=%lld\nticks=%d\nrows=%d\ncancel_ms=%lld\nrows_after_cancel=%d\n",
                static_cast<long long>(refreshMs), static_cast<long long>(longestGap), ticks, rows,
                static_cast<long long>(cancelMs), window.dsAT->rowCount());
    return 0;
}
