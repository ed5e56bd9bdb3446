#pragma once
// RefreshResults: re-runs qryAT for the texts of the two date fields.

#include <QLocale>
#include <QString>

#include <functional>

namespace bresolan {

class VisitQuery;

// What the window does around the run. Each may be empty.
struct RefreshHooks
{
    std::function<void()> showBusyPointer;    // the application-wide hourglass
    std::function<void()> suspendView;        // views stop following the query
    std::function<void()> resumeView;         // views rebuild once from the query (open or closed)
    std::function<void()> showDefaultPointer; // the default pointer, not the one before
};

// Busy pointer, suspend, then under a guard: close, set sdate and edate from the texts, open;
// the guard resumes the view and sets the default pointer whatever happened. The run reads one
// moment of the archive and leaves no transaction open, however it ends (unless the caller
// holds a ReadSnapshot for more readers). A failure leaves the query closed and reaches the
// caller unchanged.
void refreshResults(VisitQuery &query, const QString &startText, const QString &endText, const QLocale &locale,
                    const RefreshHooks &hooks = {});

// The same refresh in three parts, for a caller that lets another thread wait for the server:
// beginRefresh (busy pointer, suspend, close) and endRefresh (resume, default pointer) on the
// caller's thread; runRefreshStatement (set sdate and edate, open: everything that talks to the
// server, in one read-only snapshot that it ends however the run ends) on one other thread in
// between. endRefresh must follow beginRefresh whatever happens.
void beginRefresh(VisitQuery &query, const RefreshHooks &hooks);
void runRefreshStatement(VisitQuery &query, const QString &startText, const QString &endText, const QLocale &locale);
void endRefresh(const RefreshHooks &hooks);

} // namespace bresolan
