/*
 * Opens the client library with the platform loader and fills FbClientLibrary's function pointers
 * by entry point name. Mandatory entry points throw the not-installed error when absent, while
 * cancel, direct execution and the services calls are left null for callers to test. A
 * process-wide flag records that a load was ever attempted, and keepEngineLoaded() pins the engine
 * plugins on non-Windows systems.
 */
#include "db/FbClientLibrary.h"

#include "base/BresolanError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <atomic>

namespace bresolan {

namespace {

std::atomic<bool> g_everLoaded{false};

void *openLibrary(const std::string &fileName)
{
#ifdef _WIN32
    return reinterpret_cast<void *>(::LoadLibraryA(fileName.c_str()));
#else
    // RTLD_NOW resolves every symbol at load time, RTLD_LOCAL keeps the library's symbols out of
    // the global namespace, and RTLD_NODELETE keeps it mapped after any dlclose.
    return ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#endif
}

void *entryPoint(void *handle, const char *name)
{
#ifdef _WIN32
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return ::dlsym(handle, name);
#endif
}

[[noreturn]] void notInstalled()
{
    throw BresolanError(QStringLiteral("InterBase Client GDS32.DLL is not installed"));
}

template <typename Function>
void resolve(void *handle, Function &target, const char *name)
{
    target = reinterpret_cast<Function>(entryPoint(handle, name));
    // A missing entry point gives the same message as a missing library.
    if (!target)
        notInstalled();
}

template <typename Function>
void optional(void *handle, Function &target, const char *name)
{
    target = reinterpret_cast<Function>(entryPoint(handle, name));
}

} // namespace

std::shared_ptr<const FbClientLibrary> FbClientLibrary::load(const std::string &fileName)
{
    // Set before anything can fail, so everLoaded() also answers true after a failed load.
    g_everLoaded = true;
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<FbClientLibrary> library(new FbClientLibrary);
    library->m_handle = openLibrary(fileName);
    if (!library->m_handle)
        notInstalled();
    void *h = library->m_handle;
    resolve(h, library->attachDatabase, "isc_attach_database");
    resolve(h, library->detachDatabase, "isc_detach_database");
    resolve(h, library->databaseInfo, "isc_database_info");
    resolve(h, library->startMultiple, "isc_start_multiple");
    resolve(h, library->commitTransaction, "isc_commit_transaction");
    resolve(h, library->rollbackTransaction, "isc_rollback_transaction");
    resolve(h, library->allocateStatement, "isc_dsql_allocate_statement");
    resolve(h, library->prepare, "isc_dsql_prepare");
    resolve(h, library->describeBind, "isc_dsql_describe_bind");
    resolve(h, library->describe, "isc_dsql_describe");
    resolve(h, library->execute, "isc_dsql_execute");
    resolve(h, library->fetch, "isc_dsql_fetch");
    resolve(h, library->freeStatement, "isc_dsql_free_statement");
    resolve(h, library->interpret, "fb_interpret");
    // Loaded like the optional entry points: null when the library lacks it, with no error.
    library->cancelOperation = reinterpret_cast<decltype(library->cancelOperation)>(entryPoint(h, "fb_cancel_operation"));
    resolve(h, library->openBlob, "isc_open_blob2");
    resolve(h, library->getSegment, "isc_get_segment");
    resolve(h, library->closeBlob, "isc_close_blob");
    optional(h, library->executeImmediate, "isc_dsql_execute_immediate");
    optional(h, library->serviceAttach, "isc_service_attach");
    optional(h, library->serviceDetach, "isc_service_detach");
    optional(h, library->serviceStart, "isc_service_start");
    optional(h, library->serviceQuery, "isc_service_query");
    return library;
}

bool FbClientLibrary::everLoaded()
{
    return g_everLoaded;
}

void FbClientLibrary::keepEngineLoaded() noexcept
{
#ifndef _WIN32
    // The engine plugins of Firebird 3 and 4, by the name they were loaded under; RTLD_NOLOAD
    // loads nothing new, RTLD_NODELETE keeps what is there. The reference is never given back.
    for (const char *engine : {"libEngine12.so", "libEngine13.so"})
        ::dlopen(engine, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace bresolan
