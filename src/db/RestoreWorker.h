#pragma once
// A backup is restored in a worker: a child process of ours (the program itself, started again
// in its hidden worker mode) that restores the backup into its copy's folder with every index
// inactive, checks what the practice's tables reach (CopyReach.h), activates the indexes over
// plain columns, and makes the copy read-only. Nothing stored in the backup is evaluated by
// this process: it reads the copy only once the worker has found nothing in it that would run.
//
// The worker gets nothing of ours but what it needs: an environment of its own (its private
// engine lock folder FIREBIRD_LOCK and temporary folder inside the copy's folder), the backup's
// bytes on a pipe (it never opens the backup), a pipe for its lines, and the limits of
// WorkerSandbox.h (Landlock, no network, file size = the free space less a reserve, CPU time).
// It is in a process group of its own (a terminal's Ctrl-C reaches this process, which decides)
// and dies with this process. This process kills it on a stop request or when it exceeds its
// limits, and a crash of the worker is one line of error.

#include "db/ServiceRestore.h"

#include <QString>
#include <QStringList>

#include <string>

namespace bresolan {

struct WorkerRequest
{
    int backupFd = -1;   // read from its current position
    qint64 size = 0;     // bytes of the backup
    QString folder;      // the copy's folder; the copy is folder/restored.fdb
    std::string clientLibrary;
    QStringList tables;  // checked before anything is activated; empty: none
    qint64 fileSizeBytes = 0;
    int cpuSeconds = 0;
};

// Runs the worker to its end. Returns the worker's notes (a protection the kernel lacks, an
// index left inactive). Throws RestoreStopped after a stop request (the worker is killed),
// CopyRefused when the copy reaches stored code or misses a table, BresolanError with the
// reason otherwise ("the restore was ended by signal 7 (Bus error)", "the restore took more
// than its CPU time limit of N s", the engine's lines).
QStringList restoreInWorker(const WorkerRequest &request, const RestoreHooks &hooks);

// The hidden mode: main() of either program calls this first; it returns the exit status when
// argv asks for the worker, else -1. The program that calls it becomes the worker's program
// for its own restores.
int runRestoreWorkerIfAsked(int argc, char **argv);

} // namespace bresolan
