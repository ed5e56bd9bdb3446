#pragma once
// The Firebird client library, loaded by file name at the first attach and kept until the
// process ends: it starts threads of its own, which may still run in it after the last
// connection went (one that was cancelled, or whose server stopped answering), and code a
// thread still runs must not be unmapped. A library that cannot be loaded is an ordinary attach
// failure.

#include <ibase.h>

#include <memory>
#include <string>

namespace bresolan {

class FbClientLibrary
{
public:
    // Loads the library through the system's library search; throws BresolanError with
    // "InterBase Client GDS32.DLL is not installed" when it or one of its entry points is missing.
    static std::shared_ptr<const FbClientLibrary> load(const std::string &fileName);
    // Whether load() was called in this process: from then on the library has read its settings
    // from the environment (FIREBIRD_LOCK among them).
    static bool everLoaded();
    // Once the embedded engine is in use: keeps its module mapped until the process ends. The
    // engine's service thread runs on for a moment after a service reports its end, and the
    // library unloads the engine at the program's exit (or when the last user lets it go)
    // without waiting for that thread; code a thread still runs must not be unmapped.
    static void keepEngineLoaded() noexcept;

    FbClientLibrary(const FbClientLibrary &) = delete;
    FbClientLibrary &operator=(const FbClientLibrary &) = delete;

    decltype(&::isc_attach_database) attachDatabase = nullptr;
    decltype(&::isc_detach_database) detachDatabase = nullptr;
    decltype(&::isc_database_info) databaseInfo = nullptr;
    decltype(&::isc_start_multiple) startMultiple = nullptr;
    decltype(&::isc_commit_transaction) commitTransaction = nullptr;
    decltype(&::isc_rollback_transaction) rollbackTransaction = nullptr;
    decltype(&::isc_dsql_allocate_statement) allocateStatement = nullptr;
    decltype(&::isc_dsql_prepare) prepare = nullptr;
    decltype(&::isc_dsql_describe_bind) describeBind = nullptr;
    decltype(&::isc_dsql_describe) describe = nullptr;
    decltype(&::isc_dsql_execute) execute = nullptr;
    decltype(&::isc_dsql_fetch) fetch = nullptr;
    decltype(&::isc_dsql_free_statement) freeStatement = nullptr;
    decltype(&::fb_interpret) interpret = nullptr;
    // Absent from client libraries older than Firebird 2.5: null there, and nothing can be
    // cancelled.
    decltype(&::fb_cancel_operation) cancelOperation = nullptr;
    decltype(&::isc_open_blob2) openBlob = nullptr;
    decltype(&::isc_get_segment) getSegment = nullptr;
    decltype(&::isc_close_blob) closeBlob = nullptr;
    // For the restore worker's changes to its own copy (index activation); null when absent.
    decltype(&::isc_dsql_execute_immediate) executeImmediate = nullptr;
    // The services manager, for restoring a backup; null in a client library without it.
    decltype(&::isc_service_attach) serviceAttach = nullptr;
    decltype(&::isc_service_detach) serviceDetach = nullptr;
    decltype(&::isc_service_start) serviceStart = nullptr;
    decltype(&::isc_service_query) serviceQuery = nullptr;
    bool hasServices() const { return serviceAttach && serviceDetach && serviceStart && serviceQuery; }

private:
    FbClientLibrary() = default;
    void *m_handle = nullptr;
};

} // namespace bresolan
