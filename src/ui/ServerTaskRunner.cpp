#include "ui/ServerTaskRunner.h"

#include "ui/Accessibility.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace bresolan {

namespace {

std::atomic<int> s_runningWorkers{0};

constexpr auto kTick = std::chrono::milliseconds(100);
// How long the runner's end waits for a task to notice its cancel before abandoning it.
constexpr auto kEndingGrace = std::chrono::milliseconds(500);

} // namespace

// The overlay: it holds the window's focus while the controls it blocks are disabled (not in the
// tab chain; Space and Enter do nothing there) and shows it with a frame in the highlight colour,
// so that the keyboard's place is never invisible and a screen reader reads what it says.
class OverlayLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

// What a task's worker and the runner share: the worker says when it has ended, and finds the
// runner to deliver to only while the runner exists.
struct ServerTaskRunner::Channel
{
    std::mutex mutex;
    std::condition_variable ended;
    ServerTaskRunner *runner = nullptr; // null once the runner is gone
    bool running = true;
};

ServerTaskRunner::ServerTaskRunner(QWidget *window, QWidget *overlayHost, QList<QWidget *> blocked,
                                   std::function<bool()> cancel)
    : m_window(window), m_host(overlayHost), m_cancel(std::move(cancel)), m_timer(new QTimer(this))
{
    for (QWidget *widget : blocked)
        m_blocked << QPointer<QWidget>(widget);

    auto *overlay = new OverlayLabel(overlayHost);
    overlay->setObjectName(QStringLiteral("serverTaskOverlay"));
    overlay->setFocusPolicy(Qt::ClickFocus);
    overlay->setAlignment(Qt::AlignCenter);
    overlay->setFrameShape(QFrame::Box);
    overlay->setAutoFillBackground(true);
    overlay->setBackgroundRole(QPalette::ToolTipBase);
    overlay->setForegroundRole(QPalette::ToolTipText);
    overlay->setMargin(8);
    overlay->hide();
    markAsLive(overlay); // a screen reader speaks what the overlay says
    m_overlay = overlay;
    overlayHost->installEventFilter(this);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    escape->setEnabled(false);
    connect(escape, &QShortcut::activated, this, &ServerTaskRunner::cancel);
    m_escape = escape;

    m_timer->setInterval(kTick);
    connect(m_timer, &QTimer::timeout, this, &ServerTaskRunner::tick);
}

ServerTaskRunner::~ServerTaskRunner()
{
    if (m_escape)
        delete m_escape.data();
    if (m_overlay)
        delete m_overlay.data();
    if (!m_channel)
        return;
    std::unique_lock lock(m_channel->mutex);
    m_channel->runner = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kEndingGrace;
    while (m_channel->running && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        if (m_cancel)
            m_cancel();
        lock.lock();
        m_channel->ended.wait_for(lock, kTick, [this] { return !m_channel->running; });
    }
    // Still running: the work is abandoned. It owns what it uses and ends on its own thread.
}

int ServerTaskRunner::runningWorkers()
{
    return s_runningWorkers.load();
}

bool ServerTaskRunner::run(ServerTask task)
{
    if (m_busy)
        return false;

    auto channel = std::make_shared<Channel>();
    channel->runner = this;
    std::function<void()> work = std::move(task.work);
    ++s_runningWorkers;
    try {
        std::thread([channel, work = std::move(work)]() mutable {
            ServerTaskOutcome outcome;
            try {
                if (work)
                    work();
            } catch (...) {
                outcome.kind = ServerTaskOutcome::Failed;
                outcome.failure = std::current_exception();
            }
            // What the work owns goes on this thread, before anybody hears that it has ended.
            work = nullptr;
            {
                const std::lock_guard lock(channel->mutex);
                channel->running = false;
                channel->ended.notify_all();
                if (ServerTaskRunner *runner = channel->runner)
                    QMetaObject::invokeMethod(
                        runner, [runner, outcome] { runner->deliver(outcome); }, Qt::QueuedConnection);
            }
            --s_runningWorkers;
        }).detach();
    } catch (...) {
        --s_runningWorkers;
        throw;
    }

    m_channel = std::move(channel);
    m_task = std::move(task);
    m_busy = true;
    m_cancelRequested = false;
    m_cancelTaken = false;

    m_note.clear();
    m_wasEnabled.clear();
    // A disabled control hands its focus on to the next one in the tab chain, where a Space meant
    // for Refresh would press Help. The focus waits on the overlay instead (on the window when
    // there is none), which shows it.
    QWidget *focused = QApplication::focusWidget();
    m_refocus = m_blocked.contains(focused) ? focused : nullptr;
    m_elapsed.start();
    if (m_escape)
        m_escape->setEnabled(m_task.cancellable);
    if (m_overlay) {
        m_overlay->setText(overlayText());
        placeOverlay();
        m_overlay->show();
        m_overlay->raise();
    }
    if (m_refocus) {
        if (m_overlay && m_overlay->isVisible())
            m_overlay->setFocus(Qt::OtherFocusReason);
        else if (m_window)
            m_window->setFocus(Qt::OtherFocusReason);
    }
    for (const QPointer<QWidget> &widget : m_blocked) {
        m_wasEnabled << (widget && widget->isEnabled());
        if (widget)
            widget->setEnabled(false);
    }
    if (m_overlay)
        announceLive(m_overlay);
    m_timer->start();
    return true;
}

void ServerTaskRunner::cancel()
{
    if (!m_busy || !m_task.cancellable || m_cancelRequested)
        return;
    m_cancelRequested = true;
    if (m_task.stopRequested)
        *m_task.stopRequested = true;
    if (m_cancel)
        m_cancelTaken = m_cancel();
}

QString ServerTaskRunner::overlayText() const
{
    if (!m_busy)
        return {};
    QString text = m_task.activity + QStringLiteral(" %1 s").arg(m_elapsed.elapsed() / 1000);
    if (m_task.cancellable)
        text += m_cancelRequested ? QStringLiteral(" — cancelling") : QStringLiteral(" — Esc cancels");
    if (!m_note.isEmpty())
        text += u'\n' + m_note;
    return text;
}

void ServerTaskRunner::showNote(const QString &note)
{
    if (!m_busy)
        return;
    m_note = note;
    tick();
}

void ServerTaskRunner::tick()
{
    if (!m_busy)
        return;
    // A cancel asked for while nothing could take it (the attach before the statement) is asked
    // again until the server takes it.
    // A cancel that took while nothing was running (between two statements of one task) does not
    // stop the next statement: it is asked again on every tick until the work has ended.
    if (m_cancelRequested && m_cancel)
        m_cancelTaken = m_cancel();
    if (m_overlay) {
        const QString text = overlayText();
        if (m_overlay->text() != text) {
            // The seconds change quietly; a note (a refused entry) or "cancelling" is spoken.
            static const QRegularExpression seconds(QStringLiteral("\\d+ s"));
            const bool speak = QString(text).remove(seconds) != m_overlay->text().remove(seconds);
            m_overlay->setText(text);
            placeOverlay();
            announceLive(m_overlay, speak);
        }
    }
}

void ServerTaskRunner::deliver(const ServerTaskOutcome &delivered)
{
    m_timer->stop();
    m_channel.reset();
    m_busy = false;
    m_note.clear();
    if (m_escape)
        m_escape->setEnabled(false);
    for (qsizetype i = 0; i < m_blocked.size(); ++i)
        if (m_blocked[i] && i < m_wasEnabled.size())
            m_blocked[i]->setEnabled(m_wasEnabled[i]);
    // Back to the control that started the task, unless the user has put the focus elsewhere;
    // before the overlay hides, which would hand its focus on along the tab chain.
    QWidget *focused = QApplication::focusWidget();
    if (m_refocus && m_refocus->isEnabled() && (!focused || focused == m_window || focused == m_overlay))
        m_refocus->setFocus(Qt::OtherFocusReason);
    m_refocus = nullptr;
    if (m_overlay) {
        if (m_overlay->hasFocus() && m_window)
            m_window->setFocus(Qt::OtherFocusReason);
        m_overlay->hide();
    }

    ServerTaskOutcome outcome = delivered;
    outcome.cancelRequested = m_cancelRequested;
    if (outcome.kind == ServerTaskOutcome::Failed && m_cancelRequested)
        outcome.kind = ServerTaskOutcome::Cancelled;
    const auto finished = std::move(m_task.finished);
    m_task = ServerTask();
    if (finished) {
        // `finished` is the handler's own error boundary; nothing may reach the event loop.
        try {
            finished(outcome);
        } catch (...) {
            qWarning("ServerTaskRunner: a task's completion threw");
        }
    }
    emit idle();
}

void ServerTaskRunner::placeOverlay()
{
    if (!m_overlay || !m_host)
        return;
    const QSize size = m_overlay->sizeHint().boundedTo(m_host->size());
    m_overlay->setGeometry(QRect(QPoint((m_host->width() - size.width()) / 2, (m_host->height() - size.height()) / 2),
                                 size));
}

bool ServerTaskRunner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize && m_busy)
        placeOverlay();
    return QObject::eventFilter(watched, event);
}

} // namespace bresolan
