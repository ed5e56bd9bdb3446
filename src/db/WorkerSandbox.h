#pragma once
// What a restore worker may do, put in place by the worker itself before the client library is
// loaded, and kept for the rest of its life (its children inherit it):
// - files (Landlock, where the kernel has it): it may read and run what the system's folders
//   hold (/usr, /lib*, /etc, /proc, /sys, /dev and the Firebird folder named by $FIREBIRD), and
//   read and write only inside its own copy's folder; every other file of the machine, the
//   user's and other databases among them, cannot be opened;
// - network (seccomp): a socket of any family but AF_UNIX cannot be made, nor io_uring used;
// - resources (setrlimit): no file larger than the free-space budget (SIGXFSZ is ignored, so
//   a write past it fails with EFBIG), a CPU-time limit (SIGXCPU, then SIGKILL), no core file;
// - no new privileges (a set-user-id program run from it gains nothing).
// Each of the first two is a line in the result when the kernel lacks it.

#include <QString>
#include <QStringList>

namespace bresolan {

struct WorkerLimits
{
    qint64 fileSizeBytes = 0;
    int cpuSeconds = 0;
};

// Applies everything above for `folder`. Returns a line for each protection the kernel could
// not give ("Landlock is not available in this kernel (...): ..."); throws BresolanError when a
// limit cannot be set.
QStringList applyWorkerSandbox(const QString &folder, const WorkerLimits &limits);

} // namespace bresolan
