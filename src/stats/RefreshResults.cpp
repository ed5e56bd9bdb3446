/*
 * Re-runs the visit query between two typed dates while the window's view is suspended.
 * refreshResults does everything on one thread, and its guard calls endRefresh on every exit.
 * beginRefresh, runRefreshStatement and endRefresh split the same steps so that the server work
 * can run on another thread. Hooks are optional: call skips empty ones.
 */
#include "stats/RefreshResults.h"

#include "db/ReadSnapshot.h"
#include "stats/VisitQuery.h"

namespace bresolan {

namespace {

void call(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

class RefreshGuard
{
public:
    explicit RefreshGuard(const RefreshHooks &hooks) : m_hooks(hooks) {}
    // Resumes the view and resets the pointer even when close, a parameter or open throws.
    ~RefreshGuard() { endRefresh(m_hooks); }
    RefreshGuard(const RefreshGuard &) = delete;
    RefreshGuard &operator=(const RefreshGuard &) = delete;

private:
    const RefreshHooks &m_hooks;
};

} // namespace

void refreshResults(VisitQuery &query, const QString &startText, const QString &endText, const QLocale &locale,
                    const RefreshHooks &hooks)
{
    call(hooks.showBusyPointer);
    call(hooks.suspendView);
    // Armed only after suspending, so every suspend is matched by one resume.
    RefreshGuard guard(hooks);
    query.close();
    runRefreshStatement(query, startText, endText, locale);
}

void beginRefresh(VisitQuery &query, const RefreshHooks &hooks)
{
    call(hooks.showBusyPointer);
    call(hooks.suspendView);
    query.close();
}

void runRefreshStatement(VisitQuery &query, const QString &startText, const QString &endText, const QLocale &locale)
{
    // Ends the transaction before the view resumes, however the run ends.
    ReadSnapshot snapshot(query.connection());
    query.setParameterText(QStringLiteral("sdate"), startText, locale);
    query.setParameterText(QStringLiteral("edate"), endText, locale);
    // The snapshot still exists here; its destructor runs after open returns or throws.
    query.open();
}

void endRefresh(const RefreshHooks &hooks)
{
    call(hooks.resumeView);
    call(hooks.showDefaultPointer);
}

} // namespace bresolan
