/*
 * Confines the calling process for a worker. It sets resource limits and no_new_privs, then adds a
 * Landlock ruleset that gives read and execute below system folders and every handled right only
 * below the worker's folder, then a seccomp filter that refuses network sockets and io_uring.
 * Failures to set a limit or to build rules throw. When the kernel lacks Landlock or seccomp, or
 * the processor has no filter, the reason is returned, so the caller can go on with less
 * confinement. Nothing applied here can be lifted later.
 */
#include "db/WorkerSandbox.h"

#include "base/BresolanError.h"
#include "base/SystemReason.h"
#include "base/UniqueDescriptor.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstddef>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bresolan {

namespace {

void setLimit(int resource, rlim_t soft, rlim_t hard, const char *what)
{
    const struct rlimit limit{soft, hard};
    // Throws with the resource's name and the system's reason.
    if (::setrlimit(resource, &limit) != 0)
        throw BresolanError(QStringLiteral("the %1 limit cannot be set: %2").arg(QLatin1String(what), systemReason(errno)));
}

// The rights of later Landlock versions, by their kernel values, for older system headers.
constexpr __u64 kTruncate = 1ULL << 14;   // version 3
// The network bits are defined here by their kernel values, for headers that predate version 4.
constexpr __u64 kNetBindTcp = 1ULL << 0;  // version 4
constexpr __u64 kNetConnectTcp = 1ULL << 1;

// The ruleset's attributes as version 4 lays them out.
struct RulesetAttributes
{
    // Only handledAccessFs is passed to kernels before version 4; size decides how much of the
    // struct the kernel reads.
    __u64 handledAccessFs = 0;
    __u64 handledAccessNet = 0;
};

// Read, list and execute only; no write, create or remove.
constexpr __u64 kReadRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr __u64 kAllRightsAbi1 = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR |
                                 LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                                 LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                                 LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                                 LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                                 LANDLOCK_ACCESS_FS_MAKE_SYM;

// Allows `rights` (those of `handled` only) below `path`; a path that does not exist is skipped.
void allowBelow(int ruleset, const QByteArray &path, __u64 rights, __u64 handled)
{
    // O_PATH only names the path for the rule and opens nothing for reading. A missing path fails
    // here and is skipped.
    const UniqueDescriptor at(::open(path.constData(), O_PATH | O_CLOEXEC));
    if (!at.valid())
        return;
    struct landlock_path_beneath_attr rule{};
    // Masked by handled, because the kernel rejects a rule that allows a right the ruleset does
    // not handle.
    rule.allowed_access = rights & handled;
    rule.parent_fd = at.get();
    // EINVAL is not treated as an error: the path is left without its rule.
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0 && errno != EINVAL)
        throw BresolanError(QStringLiteral("the file rule for %1 cannot be made: %2")
                                .arg(QFile::decodeName(path), systemReason(errno)));
}

// Returns the reason when the kernel has no Landlock.
QString restrictFiles(const QString &folder)
{
    // With a null attribute and the version flag, the call returns the Landlock ABI number, or -1
    // with errno.
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return QStringLiteral("Landlock is not available in this kernel (%1): the worker can open every file the user "
                              "can")
            .arg(systemReason(errno));
    // Rights grow with the ABI: version 2 adds REFER and version 3 adds TRUNCATE. A handled right
    // that no rule allows is denied everywhere.
    __u64 handled = kAllRightsAbi1;
    if (abi >= 2)
        handled |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        handled |= kTruncate;
    RulesetAttributes attributes;
    attributes.handledAccessFs = handled;
    // Network rights came with version 4: no TCP port may be bound or connected to.
    std::size_t size = sizeof(attributes.handledAccessFs);
    // Handling both TCP rights and adding no port rule refuses every TCP bind and connect.
    if (abi >= 4) {
        attributes.handledAccessNet = kNetBindTcp | kNetConnectTcp;
        size = sizeof(attributes);
    }
    const UniqueDescriptor ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
    if (!ruleset.valid())
        throw BresolanError(QStringLiteral("the file rules cannot be made: %1").arg(systemReason(errno)));
    // Folders such as /lib32 that do not exist on the system are skipped by allowBelow.
    for (const char *system : {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin", "/etc", "/proc", "/sys"})
        allowBelow(ruleset.get(), system, kReadRights, handled);
    allowBelow(ruleset.get(), "/dev", kReadRights, handled);
    // /dev/null is also writable; the rest of /dev stays read-only.
    allowBelow(ruleset.get(), "/dev/null", kReadRights | LANDLOCK_ACCESS_FS_WRITE_FILE, handled);
    const QByteArray firebird = qgetenv("FIREBIRD");
    // Only an absolute FIREBIRD path gets a rule; a relative value is ignored.
    if (firebird.startsWith('/'))
        allowBelow(ruleset.get(), firebird, kReadRights, handled);
    // The worker's folder gets every handled right: write, create, remove, truncate.
    allowBelow(ruleset.get(), QFile::encodeName(folder), handled, handled);
    // From here the calling thread, and what it later starts, keeps these rules. This needs
    // no_new_privs, which applyWorkerSandbox sets first.
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        throw BresolanError(QStringLiteral("the file rules cannot be put in place: %1").arg(systemReason(errno)));
    return {};
}

#if defined(__x86_64__)
constexpr __u32 kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 kArchitecture = AUDIT_ARCH_AARCH64;
#else
// 0 marks a processor without a filter; refuseNetworkSockets returns a reason for it.
constexpr __u32 kArchitecture = 0;
#endif

// Returns the reason when the filter cannot be had.
QString refuseNetworkSockets()
{
    if (kArchitecture == 0)
        return QStringLiteral("the socket filter is not built for this processor: the worker can open network sockets");
    // Refused calls fail with EACCES instead of killing the process.
    const int refused = static_cast<int>(SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA));
    // A foreign architecture kills the process, and on x86-64 every x32 call number (at least
    // 0x40000000) is refused. io_uring_setup is refused, other calls pass, and socket passes only
    // for AF_UNIX: socket(AF_INET, ...) fails with EACCES.
    struct sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
#if defined(__x86_64__)
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1), // the x32 calls
        BPF_STMT(BPF_RET | BPF_K, static_cast<__u32>(refused)),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, static_cast<__u32>(refused)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, static_cast<__u32>(refused)),
    };
    struct sock_fprog filter{static_cast<unsigned short>(sizeof(program) / sizeof(program[0])), program};
    // Installing a filter without privileges needs no_new_privs, set by applyWorkerSandbox before
    // this.
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return QStringLiteral("the socket filter is not available in this kernel (%1): the worker can open network "
                              "sockets")
            .arg(systemReason(errno));
    return {};
}

} // namespace

QStringList applyWorkerSandbox(const QString &folder, const WorkerLimits &limits)
{
    ::signal(SIGXFSZ, SIG_IGN);
    setLimit(RLIMIT_CORE, 0, 0, "core file");
    // A negative size becomes 0, which lets the worker write no file bytes at all.
    const auto fileSize = static_cast<rlim_t>(std::max<qint64>(limits.fileSizeBytes, 0));
    setLimit(RLIMIT_FSIZE, fileSize, fileSize, "file size");
    const auto cpu = static_cast<rlim_t>(std::max(limits.cpuSeconds, 1));
    // The soft limit sends SIGXCPU and the hard one kills: 30 seconds gives SIGXCPU at 30 and
    // SIGKILL at 32. Fewer than 1 second becomes 1.
    setLimit(RLIMIT_CPU, cpu, cpu + 2, "CPU time");
    // Set before Landlock and seccomp, which both need it for an unprivileged process.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        throw BresolanError(QStringLiteral("no new privileges cannot be set: %1").arg(systemReason(errno)));
    QStringList missing;
    // Both steps are always attempted; each gap adds one reason to the returned list.
    for (const QString &reason : {restrictFiles(folder), refuseNetworkSockets()}) {
        if (!reason.isEmpty())
            missing << reason;
    }
    return missing;
}

} // namespace bresolan
