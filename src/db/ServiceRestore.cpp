#include "db/ServiceRestore.h"

#include "base/LittleEndian.h"
#include "base/SystemReason.h"
#include "db/FbClientLibrary.h"
#include "db/IscErrorText.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace bresolan {

namespace {

// A piece of the backup per call: the send buffer's item length is two bytes.
constexpr qsizetype kPiece = 32768;
// Providers for the services attach: the embedded engine only (Firebird 3 and 4), so that a
// missing engine is reported as such instead of falling through to a server.
constexpr char kEmbeddedOnly[] = "Providers=Engine12,Engine13";
// How many one-second waits for the engine's service to end before the handle is let go anyway.
constexpr int kEndWaits = 600;

void appendShortItem(QByteArray &block, char code, const QByteArray &value)
{
    block += code;
    block += static_cast<char>(value.size());
    block += value;
}

void appendItem(QByteArray &block, char code, const QByteArray &value)
{
    block += code;
    block += static_cast<char>(value.size() & 0xff);
    block += static_cast<char>((value.size() >> 8) & 0xff);
    block += value;
}

void appendInteger(QByteArray &block, char code, quint32 value)
{
    block += code;
    for (int i = 0; i < 4; ++i)
        block += static_cast<char>((value >> (8 * i)) & 0xff);
}

bool statusHolds(const ISC_STATUS *status, ISC_STATUS code)
{
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        if (p[0] == isc_arg_gds && p[1] == code)
            return true;
        p += p[0] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// The engine's lines of a failed restore as one reason; gbak's closing line says nothing.
QString engineReason(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("Exiting before completion")))
            kept << trimmed;
    }
    return kept.join(QStringLiteral("; "));
}

// What gbak calls an error but restores all the same: a view nested deeper than gbak's own
// count of 16 is restored in full (the engine accepts it), and gbak -c ends with exit status 0.
bool onlyWarnings(const QStringList &lines)
{
    bool warned = false;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("Exiting before completion")))
            continue;
        if (!trimmed.contains(QLatin1String("dependency depth greater than")))
            return false;
        warned = true;
    }
    return warned;
}

class ServiceHandle
{
public:
    explicit ServiceHandle(const FbClientLibrary &library) : m_library(library) {}
    ~ServiceHandle()
    {
        if (!m_handle)
            return;
        waitForServiceEnd();
        ISC_STATUS_ARRAY ignored{};
        m_library.serviceDetach(ignored, &m_handle);
    }
    // Asks until the engine says its service no longer runs. A detach alone leaves the engine's
    // service thread running on (after a failed restore it still cleans up), and when the
    // program then ends, the client library's exit handler unloads the engine under that thread.
    // A service that still waits for the backup's bytes is told they have ended.
    void waitForServiceEnd() noexcept
    {
        QByteArray send;
        std::array<char, 1024> reply{};
        const std::array<char, 3> items{isc_info_svc_running, isc_info_svc_stdin, isc_info_svc_line};
        for (int wait = 0; wait < kEndWaits; ++wait) {
            if (send.isEmpty())
                appendInteger(send, isc_info_svc_timeout, 1);
            ISC_STATUS_ARRAY status{};
            reply.fill(isc_info_end);
            if (m_library.serviceQuery(status, &m_handle, nullptr, static_cast<unsigned short>(send.size()),
                                       send.constData(), static_cast<unsigned short>(items.size()), items.data(),
                                       static_cast<unsigned short>(reply.size()), reply.data()))
                return; // nothing more to ask: the service has ended
            send.clear();
            bool running = false;
            for (qsizetype at = 0; at < static_cast<qsizetype>(reply.size()) && reply[at] != isc_info_end;) {
                const char item = reply[at++];
                if (item == isc_info_svc_running) {
                    running = littleEndian(&reply[at], 4) != 0;
                    at += 4;
                } else if (item == isc_info_svc_stdin) {
                    if (littleEndian(&reply[at], 4) > 0)
                        appendItem(send, isc_info_svc_line, QByteArray()); // the backup ends here
                    at += 4;
                } else if (item == isc_info_svc_line) {
                    at += 2 + littleEndian(&reply[at], 2);
                } else {
                    break;
                }
            }
            if (!running && send.isEmpty())
                return;
        }
    }
    ServiceHandle(const ServiceHandle &) = delete;
    ServiceHandle &operator=(const ServiceHandle &) = delete;
    isc_svc_handle *get() { return &m_handle; }

private:
    const FbClientLibrary &m_library;
    isc_svc_handle m_handle = 0;
};

// Attaches `service` to the embedded services manager.
void attachServices(const FbClientLibrary &library, ServiceHandle &service, const std::function<void()> &engineLoaded)
{
    ISC_STATUS_ARRAY status{};
    QByteArray attach;
    attach += static_cast<char>(isc_spb_version);
    attach += static_cast<char>(isc_spb_current_version);
    appendShortItem(attach, isc_spb_config, kEmbeddedOnly);
    char managerName[] = "service_mgr";
    const ISC_STATUS attached = library.serviceAttach(status, 0, managerName, service.get(),
                                                      static_cast<unsigned short>(attach.size()), attach.constData());
    if (!attached)
        FbClientLibrary::keepEngineLoaded();
    if (engineLoaded)
        engineLoaded();
    if (attached) {
        if (statusHolds(status, isc_no_providers))
            throw BresolanError(QStringLiteral("the Firebird embedded engine is not installed (on Debian: the package "
                                               "firebird3.0-server-core)"));
        throw BresolanError(QStringLiteral("the Firebird services manager cannot be used: ") +
                            engineReason(iscMessageLines(library, status)));
    }
}

// Starts the restore of the backup the service is fed through its standard input.
void startRestore(const FbClientLibrary &library, ServiceHandle &service, const QString &target)
{
    ISC_STATUS_ARRAY status{};
    QByteArray request;
    request += static_cast<char>(isc_action_svc_restore);
    appendItem(request, isc_spb_bkp_file, "stdin");
    appendItem(request, isc_spb_dbname, target.toLocal8Bit());
    // As gbak -c -i: every index is restored inactive, so that no index expression (which may
    // call stored code) is evaluated; the worker activates the plain ones after its checks.
    appendInteger(request, isc_spb_options, isc_spb_res_create | isc_spb_res_no_shadow | isc_spb_res_deactivate_idx);
    request += static_cast<char>(isc_spb_verbose);
    if (library.serviceStart(status, service.get(), nullptr, static_cast<unsigned short>(request.size()),
                             request.constData())) {
        throw BresolanError(engineReason(iscMessageLines(library, status)));
    }
}

// A query the engine failed, after the whole backup was sent (`allSent`) or not: returns when
// the engine's lines are only warnings of a restore that went through, throws the reason otherwise.
void acceptOnlyWarnings(const QStringList &lines, const QStringList &warnings, bool allSent, qint64 size)
{
    if (allSent && onlyWarnings(lines + warnings))
        return;
    const QString reason = engineReason(lines);
    if (allSent && reason.contains(QLatin1String("reading from backup file")))
        throw BresolanError(QStringLiteral("the backup is truncated (it ends after %1 bytes)").arg(size));
    if (reason.contains(QLatin1String("No space left on device")) ||
        reason.contains(QLatin1String("File too large")))
        throw BresolanError(QStringLiteral("too little disk space for the restored database (%1)").arg(reason));
    throw BresolanError(reason);
}

// What one reply of the engine says.
struct ServiceReply
{
    qsizetype wanted = 0;  // bytes of the backup it asks for
    bool lineSeen = false; // it gave a progress line (in `progress.step`)
    bool finished = false; // it has no line now, and (when nothing else is asked for) has ended
};

ServiceReply readReply(const std::array<char, 16384> &reply, RestoreProgress &progress, QStringList &warnings)
{
    ServiceReply read;
    for (qsizetype at = 0; at < static_cast<qsizetype>(reply.size()) && reply[at] != isc_info_end;) {
        const char item = reply[at++];
        if (item == isc_info_svc_stdin) {
            read.wanted = qsizetype(littleEndian(&reply[at], 4));
            at += 4;
        } else if (item == isc_info_svc_line) {
            const int length = int(littleEndian(&reply[at], 2));
            at += 2;
            if (length > 0) {
                progress.step = QString::fromLocal8Bit(&reply[at], length).trimmed();
                if (progress.step.startsWith(QLatin1String("gbak:")))
                    progress.step = progress.step.mid(5).trimmed();
                if (progress.step.contains(QLatin1String("ERROR:")))
                    warnings << progress.step;
                read.lineSeen = true;
            } else {
                read.finished = true; // no line now; the end when nothing else is asked for
            }
            at += length;
        } else if (item == isc_info_svc_timeout || item == isc_info_data_not_ready) {
            read.finished = false;
        } else {
            break; // isc_info_truncated and anything unforeseen: ask again
        }
    }
    return read;
}

// Reads up to `ask` bytes of the backup into `piece`; fewer only at its end.
qsizetype readBackupPiece(int backupFd, char *piece, qsizetype ask)
{
    qsizetype length = 0;
    while (length < ask) {
        const ssize_t got = ::read(backupFd, piece + length, static_cast<size_t>(ask - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw BresolanError(QStringLiteral("it cannot be read: %1").arg(systemReason(errno)));
        if (got == 0)
            break;
        length += got;
    }
    return length;
}

} // namespace

void restoreThroughServices(const FbClientLibrary &library, int backupFd, qint64 size, const QString &target,
                            const RestoreHooks &hooks)
{
    if (!library.hasServices())
        throw BresolanError(QStringLiteral("the Firebird client library has no services manager"));
    const auto stopRequested = [&hooks] { return hooks.stop && hooks.stop->load(); };

    ServiceHandle service(library);
    attachServices(library, service, hooks.engineLoaded);
    startRestore(library, service, target);

    ISC_STATUS_ARRAY status{};
    RestoreProgress progress;
    progress.totalBytes = size;
    bool endSent = false;   // the engine was told the backup ends
    bool stopSent = false;  // ... because of a stop request
    QStringList warnings; // the engine's error lines while it goes on
    QByteArray send;
    std::array<char, kPiece> piece{};
    std::array<char, 16384> reply{};
    const std::array<char, 2> items{isc_info_svc_stdin, isc_info_svc_line};
    for (;;) {
        if (send.isEmpty()) {
            // Wait at most a second for a line, so that a stop request is seen.
            appendInteger(send, isc_info_svc_timeout, 1);
        }
        const ISC_STATUS failed = library.serviceQuery(status, service.get(), nullptr,
                                                       static_cast<unsigned short>(send.size()), send.constData(),
                                                       static_cast<unsigned short>(items.size()), items.data(),
                                                       static_cast<unsigned short>(reply.size()), reply.data());
        send.clear();
        if (failed) {
            if (stopSent || stopRequested())
                throw RestoreStopped();
            acceptOnlyWarnings(iscMessageLines(library, status), warnings, endSent && progress.bytesRead == size, size);
            break;
        }
        const ServiceReply read = readReply(reply, progress, warnings);
        if (read.wanted > 0) {
            qsizetype length = 0;
            if (!endSent && stopRequested()) {
                stopSent = true; // an early end: the engine gives up
            } else if (!endSent) {
                length = readBackupPiece(backupFd, piece.data(),
                                         std::min<qsizetype>({read.wanted, kPiece - 3, size - progress.bytesRead}));
                progress.bytesRead += length;
                if (hooks.bytesRead && length > 0)
                    hooks.bytesRead(piece.data(), length);
            }
            if (length == 0)
                endSent = true;
            appendItem(send, isc_info_svc_line, QByteArray::fromRawData(piece.data(), length));
        }
        if (hooks.progress && (read.wanted > 0 || read.lineSeen))
            hooks.progress(progress);
        if (read.finished && read.wanted == 0 && !read.lineSeen)
            break;
    }
    if (stopSent || stopRequested())
        throw RestoreStopped();
}

void makeReadOnly(const FbClientLibrary &library, const QString &database)
{
    ServiceHandle service(library);
    attachServices(library, service, {});
    QByteArray request;
    request += static_cast<char>(isc_action_svc_properties);
    appendItem(request, isc_spb_dbname, database.toLocal8Bit());
    request += static_cast<char>(isc_spb_prp_access_mode);
    request += static_cast<char>(isc_spb_prp_am_readonly);
    ISC_STATUS_ARRAY status{};
    if (library.serviceStart(status, service.get(), nullptr, static_cast<unsigned short>(request.size()),
                             request.constData()))
        throw BresolanError(engineReason(iscMessageLines(library, status)));
    service.waitForServiceEnd();
}

} // namespace bresolan
