#pragma once
// ServerTaskRunner: runs a window's work on the database server off the window's thread, so that
// the window keeps painting, moving and closing while the server counts.
//
// One task at a time. While it runs, the runner
//   - lays an overlay over a host widget that says what is going on and for how long, e.g.
//     "Counting visits... 12 s — Esc cancels";
//   - disables the controls it was given (Refresh, Print, Export) and afterwards puts back the
//     enabled state each had; when one of them had the focus, the focus waits on the overlay
//     (which shows it, and where Space and Enter do nothing) and goes back to that control when
//     the task ends;
//   - turns Esc in the window into a cancel request (cancellable tasks only): the cancel
//     function is called at once and again every 100 ms until the work ends (an attach in progress
//     cannot be cancelled; the statement after it can);
// and when the work ends it hands the outcome to `finished` on the window's thread:
// Succeeded, Failed (with the exception the work threw) or Cancelled (the work failed after a
// cancel request: show no error report, the user asked for it).
//
// Rules for the work (it runs on a thread of its own):
//   - touch no widget and nothing the window owns directly; everything it uses must be owned by
//     the work itself (captured by value or through a shared_ptr), because a work that cannot be
//     cancelled (an attach to a server that never answers) is abandoned when the window closes
//     and may still run after the window is gone;
//   - use the connection only from the work while it runs: the window calls the client library
//     again only in `finished`. The cancel function may call DatabaseConnection::cancelOperation
//     from the window's thread; nothing else may.
//
// Use:
//     m_server = std::make_unique<ServerTaskRunner>(this, grdAT, QList<QWidget *>{btnRefresh, bPrintGrid, bExport},
//                                                   [session = m_session] { return session->conMain.cancelOperation(); });
//     ServerTask task;
//     task.activity = QStringLiteral("Listing visits...");
//     task.work = [session = m_session, list] { list->read(session->conMain); };    // worker thread
//     task.finished = [this, list](const ServerTaskOutcome &outcome) {                // window thread
//         if (outcome.kind == ServerTaskOutcome::Succeeded) show(*list);
//         else if (outcome.kind == ServerTaskOutcome::Failed) guarded([&] { outcome.rethrow(); });
//     };
//     m_server->run(std::move(task));
//
// Destroying the runner (with the window) during a task asks for a cancel, waits half a second
// for the work to end and otherwise abandons it: `finished` is then never called, and the work
// ends on its own thread whenever the client library returns. The window program checks
// runningWorkers() before it exits and leaves at once (without destructors) while one runs.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QShortcut;
class QTimer;
class QWidget;

namespace bresolan {

struct ServerTaskOutcome
{
    enum Kind { Succeeded, Failed, Cancelled };
    Kind kind = Succeeded;
    std::exception_ptr failure; // what the work threw (Failed and Cancelled)
    // Esc asked the task to stop, whatever the outcome: work that ended anyway (a statement that
    // had already returned its rows) is Succeeded, and a task whose result would only open a
    // window now (a visit list, a search) shows nothing.
    bool cancelRequested = false;

    // Throws the work's failure again (inside a handler's error boundary); nothing when none.
    void rethrow() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

struct ServerTask
{
    QString activity;         // "Counting visits..."; the overlay adds the seconds and the Esc hint
    bool cancellable = true;  // false: Esc does nothing and the overlay offers no cancel
    std::function<void()> work;                               // on the worker thread
    // Set when Esc asks the task to stop: the work checks it where it runs without the server
    // (reading rows, computing), where a cancel of the statement does not reach it.
    std::shared_ptr<std::atomic<bool>> stopRequested;
    std::function<void(const ServerTaskOutcome &)> finished; // on the window's thread
};

class ServerTaskRunner : public QObject
{
    Q_OBJECT
public:
    // window: where Esc is taken; overlayHost: the widget the overlay covers; blocked: what does
    // nothing while a task runs; cancel: asks the server to stop the running call and returns
    // whether it took (called on the window's thread).
    ServerTaskRunner(QWidget *window, QWidget *overlayHost, QList<QWidget *> blocked, std::function<bool()> cancel);
    ~ServerTaskRunner() override;
    ServerTaskRunner(const ServerTaskRunner &) = delete;
    ServerTaskRunner &operator=(const ServerTaskRunner &) = delete;

    // Starts the task. Returns false, doing nothing, while another task runs.
    bool run(ServerTask task);
    bool isBusy() const { return m_busy; }

    // Esc's action: asks the running (cancellable) task to stop. Does nothing when idle.
    void cancel();

    // The overlay's text now, empty while idle (for tests and the benchmark).
    QString overlayText() const;
    // The activity of the running task ("Counting visits..."), empty while idle.
    QString activity() const { return m_busy ? m_task.activity : QString(); }
    // A second line under the overlay's text until the task ends, e.g. why a command asked for
    // meanwhile did not start. Does nothing while idle.
    void showNote(const QString &note);

    // Worker threads not yet ended in this process, abandoned ones included.
    static int runningWorkers();

signals:
    // After `finished` has been called.
    void idle();

private:
    struct Channel;

    void tick();
    void deliver(const ServerTaskOutcome &outcome);
    void placeOverlay();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_host;
    QList<QPointer<QWidget>> m_blocked;
    QList<bool> m_wasEnabled;
    QPointer<QWidget> m_refocus; // the blocked control that had the focus
    std::function<bool()> m_cancel;
    QPointer<QLabel> m_overlay;
    QPointer<QShortcut> m_escape;
    QTimer *m_timer;
    QElapsedTimer m_elapsed;
    std::shared_ptr<Channel> m_channel;
    ServerTask m_task;
    QString m_note;
    bool m_busy = false;
    bool m_cancelRequested = false;
    bool m_cancelTaken = false;
};

} // namespace bresolan
