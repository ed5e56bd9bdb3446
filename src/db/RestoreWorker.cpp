/*
 * Runs a restore in a separate worker process and relays what it reports. restoreInWorker opens a
 * socket pair for the backup's bytes and a pipe for the worker's lines, and startChild puts these
 * on the child's descriptors 0 and 3. A poll loop then feeds the backup in 64 KiB pieces, parses
 * status lines with WorkerLines, and checks the stop flag at least every 100 ms. Once the status
 * pipe is closed and the child is reaped, the outcome is chosen: the notes on a clean finish, else
 * a refusal, the worker's error, or a reason drawn from how it ended. Child kills and reaps the
 * process on every way out.
 */
#include "db/RestoreWorker.h"

#include "base/BresolanError.h"
#include "base/SystemReason.h"
#include "base/UniqueDescriptor.h"
#include "db/CopyReach.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bresolan {

namespace worker {
extern const char kFlag[];
extern std::atomic<bool> g_programIsWorker;
} // namespace worker

namespace {

// Report lines arrive on descriptor 3, just after the standard three.
constexpr int kStatusFd = 3;
// The most that poll waits, so a stop request is seen within about 100 ms.
constexpr int kStopCheckMs = 100;
constexpr qsizetype kPiece = 65536;
// Free space below which a worker that ended in a signal is taken to have met a full disk.
constexpr qint64 kFullDiskMargin = 1024 * 1024;

QByteArray workerProgram()
{
    // A program named in BRESOLAN_RESTORE_WORKER comes first; otherwise this same executable is
    // used, but only when it can act as the worker.
    const QByteArray chosen = qgetenv("BRESOLAN_RESTORE_WORKER");
    if (!chosen.isEmpty())
        return chosen;
    if (worker::g_programIsWorker)
        return QByteArrayLiteral("/proc/self/exe");
    throw BresolanError(QStringLiteral("this program has no restore worker"));
}

// Only what the engine needs: its private lock and temporary folders, the Firebird root when
// one is set, and what the system's loader and the sanitizers read.
std::vector<QByteArray> workerEnvironment(const QString &folder)
{
    const QByteArray at = QFile::encodeName(folder);
    // HOME and the engine's lock and temporary folders all point into the copy's folder, with a
    // fixed PATH and C locale.
    std::vector<QByteArray> environment = {
        "FIREBIRD_LOCK=" + at + "/lock/", "FIREBIRD_TMP=" + at + "/tmp", "TMPDIR=" + at + "/tmp",
        "HOME=" + at, QByteArrayLiteral("PATH=/usr/bin:/bin"), QByteArrayLiteral("LC_ALL=C")};
    // Only these variables are passed on from this process, each only when it is set.
    for (const char *kept : {"FIREBIRD", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(kept))
            environment.push_back(QByteArray(kept) + '=' + qgetenv(kept));
    }
    return environment;
}

// The pointers refer into `texts`, which must outlive the list and stay unchanged; a null ends the
// list, as execve requires.
std::vector<char *> pointers(std::vector<QByteArray> &texts)
{
    std::vector<char *> list;
    for (QByteArray &text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// The child: killed and reaped when the object goes, whatever happened.
class Child
{
public:
    ~Child() { killAndReap(); }
    void killAndReap() noexcept
    {
        // A pid of -1 means nothing to kill. It is set after reaping, so a second call does
        // nothing.
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        int ignored = 0;
        // waitpid is retried on EINTR so the ended child is collected. Any other failure gives up.
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    // Whether the child has ended; its exit status in `status` then.
    bool reaped(int &status)
    {
        if (pid < 0)
            return true;
        // With WNOHANG this returns false while the child still runs.
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return false;
        pid = -1;
        return true;
    }
    pid_t pid = -1;
};

void startChild(Child &child, const WorkerRequest &request, int dataFd, int statusFd)
{
    // The argument order is a fixed name, the worker flag, folder, size, file-size limit, CPU
    // seconds and client library, then one argument per table.
    std::vector<QByteArray> arguments = {QByteArrayLiteral("bresolan-restore-worker"), worker::kFlag,
                                         QFile::encodeName(request.folder), QByteArray::number(request.size),
                                         QByteArray::number(request.fileSizeBytes),
                                         QByteArray::number(request.cpuSeconds),
                                         QByteArray::fromStdString(request.clientLibrary)};
    for (const QString &table : request.tables)
        arguments.push_back(table.toUtf8());
    std::vector<QByteArray> environment = workerEnvironment(request.folder);
    // Everything is prepared before fork, so the child only uses these ready arrays before exec.
    const QByteArray program = workerProgram();
    std::vector<char *> argv = pointers(arguments);
    std::vector<char *> envp = pointers(environment);
    const UniqueDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw BresolanError(QStringLiteral("the restore worker cannot be started: %1").arg(systemReason(errno)));
    if (pid == 0) {
        // Only calls that are safe between fork and exec in a program with threads.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before PR_SET_PDEATHSIG took effect, the death signal never comes, so
        // the child leaves at once.
        if (::getppid() != parent)
            ::_exit(127);
        // The default handlers first, then the mask: a signal pending now must not run the
        // parent's handler here.
        struct sigaction standard{};
        standard.sa_handler = SIG_DFL;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD})
            ::sigaction(signal, &standard, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // stdin becomes the data socket, stdout and stderr /dev/null, and the status pipe goes on
        // 3. Copies made by dup2 lose O_CLOEXEC and so survive execve, while close_range shuts
        // every descriptor above 3.
        if (::dup2(dataFd, 0) < 0 || ::dup2(null.get(), 1) < 0 || ::dup2(null.get(), 2) < 0 ||
            ::dup2(statusFd, kStatusFd) < 0)
            ::_exit(127);
        ::syscall(SYS_close_range, kStatusFd + 1, ~0U, 0);
        ::execve(program.constData(), argv.data(), envp.data());
        ::_exit(127);
    }
    child.pid = pid;
}

// What the worker said, line by line.
struct WorkerLines
{
    QStringList notes;
    QString error;
    QString refusal;
    int refusalReason = 0;
    bool done = false;
    QByteArray partial;

    // Bytes are buffered until a newline. Each line holds a kind letter, then text from offset 2:
    // P is bytes read and step, tab-separated; N a note; E an error, the last one kept; R a reason
    // number and refusal text; D done.
    void take(const QByteArray &bytes, RestoreProgress &progress, const RestoreHooks &hooks)
    {
        partial += bytes;
        qsizetype end = 0;
        while ((end = partial.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(partial.left(end));
            partial.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            const QChar kind = line.at(0);
            const QString text = line.mid(2);
            if (kind == u'P') {
                // Text "1048576<tab>data of T" gives bytesRead 1048576 and step "data of T".
                progress.bytesRead = text.section(u'\t', 0, 0).toLongLong();
                progress.step = text.section(u'\t', 1);
                if (hooks.progress)
                    hooks.progress(progress);
            } else if (kind == u'N') {
                notes << text;
            } else if (kind == u'E') {
                error = text;
            } else if (kind == u'R') {
                refusalReason = text.section(u'\t', 0, 0).toInt();
                refusal = text.section(u'\t', 1);
            } else if (kind == u'D') {
                done = true;
            }
        }
    }
};

// Free bytes in `folder`'s file system; -1 when unknown.
qint64 freeBytes(const QString &folder)
{
    struct statvfs room{};
    if (::statvfs(QFile::encodeName(folder).constData(), &room) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
}

QString endedBy(int status, const WorkerRequest &request)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // SIGXCPU is what the kernel sends at the soft CPU-time limit.
        if (signal == SIGXCPU)
            return QStringLiteral("the restore took more than its CPU time limit of %1 s").arg(request.cpuSeconds);
        const QString ended = QStringLiteral("the restore worker was ended by signal %1 (%2)")
                                  .arg(signal)
                                  .arg(QString::fromLocal8Bit(::strsignal(signal)));
        // The engine gives up on a full disk, or on a copy at its file-size limit, without a word.
        const qint64 left = freeBytes(request.folder);
        struct stat copy{};
        // The copy counts as at its limit within 1 MiB of fileSizeBytes; e.g. with a 100 MiB
        // limit, a copy of 99.5 MiB qualifies.
        const bool atLimit = ::stat(QFile::encodeName(request.folder + QStringLiteral("/restored.fdb")).constData(), &copy) == 0
                             && copy.st_size + kFullDiskMargin >= request.fileSizeBytes;
        if (atLimit)
            return QStringLiteral("too little disk space for the restored database (%1 once the copy reached the "
                                  "%2 MB the free space allows)")
                .arg(ended)
                .arg(request.fileSizeBytes / (1024 * 1024));
        // Otherwise a file system with less than 1 MiB free is taken as full.
        if (left >= 0 && left < kFullDiskMargin)
            return QStringLiteral("too little disk space for the restored database (%1 with %2 KB left in %3)")
                .arg(ended)
                .arg(left / 1024)
                .arg(request.folder);
        return ended;
    }
    return QStringLiteral("the restore worker ended with exit status %1").arg(WEXITSTATUS(status));
}

} // namespace

QStringList restoreInWorker(const WorkerRequest &request, const RestoreHooks &hooks)
{
    const auto stopRequested = [&hooks] { return hooks.stop && hooks.stop->load(); };
    // The flag is checked before any descriptor or process is made.
    if (stopRequested())
        throw RestoreStopped();
    int data[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, data) != 0)
        throw BresolanError(QStringLiteral("the restore worker cannot be started: %1").arg(systemReason(errno)));
    UniqueDescriptor dataOut(data[0]);
    UniqueDescriptor dataIn(data[1]);
    int status[2] = {-1, -1};
    if (::pipe2(status, O_CLOEXEC) != 0)
        throw BresolanError(QStringLiteral("the restore worker cannot be started: %1").arg(systemReason(errno)));
    UniqueDescriptor statusIn(status[0]);
    UniqueDescriptor statusOut(status[1]);

    Child child;
    startChild(child, request, dataIn.get(), statusOut.get());
    // Closing the parent's copies of the child's ends lets hang-up and end of file show once the
    // child closes or dies.
    dataIn.reset();
    statusOut.reset();
    ::fcntl(dataOut.get(), F_SETFL, ::fcntl(dataOut.get(), F_GETFL) | O_NONBLOCK);
    // The pidfd becomes readable when the child ends, which wakes poll even while both pipes are
    // idle.
    const UniqueDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));

    RestoreProgress progress;
    progress.totalBytes = request.size;
    WorkerLines lines;
    QByteArray pending;
    qsizetype pendingAt = 0;
    qint64 readSoFar = 0;
    std::array<char, kPiece> buffer{};
    int exitStatus = 0;
    for (;;) {
        if (stopRequested()) {
            child.killAndReap();
            throw RestoreStopped();
        }
        std::array<pollfd, 3> watched{{{statusIn.get(), POLLIN, 0}, {dataOut.get(), POLLOUT, 0}, {ended.get(), POLLIN, 0}}};
        // On EINTR every revents stays zero, so the round only checks the stop flag again.
        if (::poll(watched.data(), watched.size(), kStopCheckMs) < 0 && errno != EINTR)
            throw BresolanError(QStringLiteral("the restore worker cannot be watched: %1").arg(systemReason(errno)));
        // A read of 0 or an error other than EINTR closes this end; a reset descriptor is -1,
        // which poll ignores.
        if (statusIn.valid() && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(statusIn.get(), buffer.data(), buffer.size());
            if (got > 0)
                lines.take(QByteArray(buffer.data(), got), progress, hooks);
            else if (got == 0 || errno != EINTR)
                statusIn.reset();
        }
        if (dataOut.valid() && (watched[1].revents & (POLLOUT | POLLHUP | POLLERR))) {
            // A new piece is read from the backup only once the last one is fully sent.
            if (pendingAt == pending.size() && readSoFar < request.size) {
                const auto ask = static_cast<size_t>(std::min<qint64>(kPiece, request.size - readSoFar));
                ssize_t got = 0;
                do
                    got = ::read(request.backupFd, buffer.data(), ask);
                while (got < 0 && errno == EINTR);
                if (got < 0)
                    throw BresolanError(QStringLiteral("it cannot be read: %1").arg(systemReason(errno)));
                if (got == 0) {
                    readSoFar = request.size; // shorter than it was: the worker sees the end
                } else {
                    readSoFar += got;
                    if (hooks.bytesRead)
                        hooks.bytesRead(buffer.data(), got);
                    pending = QByteArray(buffer.data(), got);
                    pendingAt = 0;
                }
            }
            if (pendingAt < pending.size()) {
                const ssize_t sent = ::send(dataOut.get(), pending.constData() + pendingAt,
                                            static_cast<size_t>(pending.size() - pendingAt), MSG_NOSIGNAL);
                if (sent > 0)
                    pendingAt += sent;
                else if (errno != EAGAIN && errno != EINTR)
                    dataOut.reset(); // the worker reads no more
            }
            // Closing after the last byte gives the worker end of file on its stdin.
            if (pendingAt == pending.size() && readSoFar >= request.size)
                dataOut.reset();
        }
        // The loop ends only when the status pipe is closed and the child is reaped.
        if (!statusIn.valid() && child.reaped(exitStatus))
            break;
    }
    // Success needs both the D line and exit status 0.
    if (lines.done && WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0)
        return lines.notes;
    if (!lines.refusal.isEmpty())
        throw CopyRefused(lines.refusalReason == int(CopyRefused::MissingTables) ? CopyRefused::MissingTables
                                                                                 : CopyRefused::ReachesCode,
                          lines.refusal);
    if (!lines.error.isEmpty())
        throw BresolanError(lines.error);
    // Without a refusal or an error line, the reason comes from how the worker ended.
    throw BresolanError(endedBy(exitStatus, request));
}

} // namespace bresolan
