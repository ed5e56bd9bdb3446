// The worker's side of RestoreWorker.h: what the program does when started in its hidden mode.
// Its lines go to descriptor 3, one per line: "P <bytes>\t<step>" (progress), "N <text>" (a
// note), "R <reason>\t<text>" (refused), "E <text>" (failed), "D" (the copy is ready).
#include "db/RestoreWorker.h"

#include "base/BresolanError.h"
#include "db/CopyReach.h"
#include "db/DatabaseConnection.h"
#include "db/FbClientLibrary.h"
#include "db/PlainIndexes.h"
#include "db/WorkerSandbox.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace bresolan {

namespace worker {
// The argument that main() checks as argv[1] to run this program as the restore worker instead of
// its usual mode.
extern const char kFlag[] = "--bresolan-restore-worker";
std::atomic<bool> g_programIsWorker{false};
} // namespace worker

namespace {

constexpr int kStatusFd = 3;

// Sends one status line on descriptor 3, writing until the whole line is out and retrying on
// EINTR. Newlines in the text become spaces, so every message stays on one line. If a write fails
// or writes nothing, the worker exits with status 3.
void say(char kind, const QString &text = {})
{
    QByteArray line(1, kind);
    if (!text.isEmpty())
        line += ' ' + text.toUtf8().replace('\n', ' ');
    line += '\n';
    for (qsizetype at = 0; at < line.size();) {
        const ssize_t written = ::write(kStatusFd, line.constData() + at, static_cast<size_t>(line.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ::_exit(3); // nobody listens any more
        at += written;
    }
}

void restoreAndCheck(int argc, char **argv)
{
    // Expected arguments: argv[2] is the folder, [3] the backup size, [4] the file-size limit, [5]
    // the CPU seconds, [6] the client library, and [7] onward the tables.
    if (argc < 7)
        throw BresolanError(QStringLiteral("the restore worker was started without its arguments"));
    const QString folder = QFile::decodeName(argv[2]);
    const qint64 size = QByteArray(argv[3]).toLongLong();
    WorkerLimits limits;
    limits.fileSizeBytes = QByteArray(argv[4]).toLongLong();
    limits.cpuSeconds = QByteArray(argv[5]).toInt();
    const std::string clientLibrary = argv[6];
    QStringList tables;
    for (int i = 7; i < argc; ++i)
        tables << QString::fromUtf8(argv[i]);

    // The sandbox goes on before the engine is loaded or any backup byte is read. Each protection
    // the kernel lacks becomes a note.
    for (const QString &missing : applyWorkerSandbox(folder, limits))
        say('N', missing);
    const auto library = FbClientLibrary::load(clientLibrary);
    const QString database = folder + QStringLiteral("/restored.fdb");
    RestoreHooks hooks;
    hooks.progress = [](const RestoreProgress &progress) {
        // Example: after 32768 bytes the line is "P 32768\t<step>".
        say('P', QStringLiteral("%1\t%2").arg(progress.bytesRead).arg(progress.step));
    };
    // The backup arrives on descriptor 0, the pipe, with `size` bytes expected.
    restoreThroughServices(*library, 0, size, database, hooks);
    if (!QFile::exists(database))
        throw BresolanError(QStringLiteral("the engine reported no error but made no database"));
    {
        DatabaseConnection connection(clientLibrary);
        connection.setDatabaseName(database);
        connection.setDatabaseTriggers(false);
        connection.connect();
        // The reach check runs before any index is activated. An empty table list skips it.
        if (!tables.isEmpty())
            checkCopyReach(connection, tables);
        for (const QString &inactive : activatePlainIndexes(connection))
            say('N', inactive);
        connection.disconnect();
    }
    makeReadOnly(*library, database);
}

} // namespace

// Returns -1 only when argv[1] is not the flag. Otherwise the process always ends in _exit(0), and
// the outcome travels on its last line, not in the exit status.
int runRestoreWorkerIfAsked(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], worker::kFlag) != 0) {
        worker::g_programIsWorker = true;
        return -1;
    }
    try {
        restoreAndCheck(argc, argv);
        say('D');
    } catch (const CopyRefused &e) {
        say('R', QStringLiteral("%1\t%2").arg(int(e.reason())).arg(e.message()));
    } catch (const BresolanError &e) {
        say('E', e.message());
    } catch (const std::exception &e) {
        say('E', QString::fromLocal8Bit(e.what()));
    }
    // Past the engine's exit handlers, which would unload it under its own threads.
    ::_exit(0);
}

} // namespace bresolan
