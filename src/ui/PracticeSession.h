#pragma once
// What the window's server work touches: the connection conMain and the statement qryAT. The
// window and each running task share it, so that a task abandoned at closing (an attach that
// never returns) still has them when the client library finally returns.

#include "audit/AuditManifest.h"
#include "db/DatabaseConnection.h"
#include "db/RestoredCopy.h"
#include "stats/VisitQuery.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace bresolan {

struct PracticeSession
{
    // A window showing a backup's figures: the restored copy conMain opens. First, so that it
    // goes only after the connection to it.
    std::shared_ptr<RestoredCopy> restoredCopy;
    // What a pack written in that window records of the backup (as bresolan-report --backup does).
    std::optional<PackBackupSource> backupSource;
    // While a backup is being restored for another window: Esc stops the restore.
    std::atomic<bool> restoring{false};
    std::atomic<bool> stopRestore{false};
    // While a pack is compared with a restored backup: the connection to the copy, which Esc
    // cancels instead of conMain's statement. Set and cleared under its mutex.
    std::mutex copyConnectionMutex;
    DatabaseConnection *copyConnection = nullptr;
    DatabaseConnection conMain;
    VisitQuery qryAT{conMain};
};

// Makes `connection` the session's copyConnection (what Esc cancels) for the scope's lifetime.
class CopyConnectionScope
{
public:
    CopyConnectionScope(PracticeSession &session, DatabaseConnection &connection) : m_session(session)
    {
        const std::lock_guard<std::mutex> lock(m_session.copyConnectionMutex);
        m_session.copyConnection = &connection;
    }
    ~CopyConnectionScope()
    {
        const std::lock_guard<std::mutex> lock(m_session.copyConnectionMutex);
        m_session.copyConnection = nullptr;
    }
    CopyConnectionScope(const CopyConnectionScope &) = delete;
    CopyConnectionScope &operator=(const CopyConnectionScope &) = delete;

private:
    PracticeSession &m_session;
};

} // namespace bresolan
