#include "cli/ReportSource.h"

#include "base/BresolanError.h"
#include "cli/BackupRestore.h"
#include "cli/ReportCommand.h"
#include "db/RestoredCopy.h"
#include "startup/StartupSequence.h"

namespace bresolan {

ReportSource::ReportSource() = default;

ReportSource::~ReportSource() = default;

std::optional<int> ReportSource::open(const ReportOptions &options, const QString &programFolder,
                                      ReportInterrupts &interrupts, std::FILE *err, QCryptographicHash *digest)
{
    if (options.backup) {
        // The restore puts a cancel function of its own in place; it must not outlive the
        // restore, whatever ends it (an exception of an unexpected type included).
        struct CancelEnds
        {
            ReportInterrupts &interrupts;
            ~CancelEnds() { interrupts.setCancel({}); }
        } cancelEnds{interrupts};
        auto copy = restoreBackupForRun(*options.backup, interrupts, err, digest);
        if (const int *status = std::get_if<int>(&copy))
            return *status;
        m_restored = std::move(std::get<std::unique_ptr<RestoredCopy>>(copy));
    }
    if (m_restored) {
        // Without triggers, and only once what the statements reach is known to be plain tables.
        if (const auto status = attachBackupCopy(m_connection, *m_restored, interrupts, err))
            return status;
        m_cancelling.emplace(interrupts, m_connection);
        return std::nullopt;
    }
    std::optional<QString> failure;
    if (options.database) {
        try {
            m_connection.setDatabaseName(*options.database);
            m_connection.connect();
        } catch (const BresolanError &e) {
            failure = e.message();
        }
    } else {
        failure = openPracticeDatabase(m_connection, options.configFile.value_or(configurationPath(programFolder)));
    }
    interrupts.reassert(); // the attach was the client library's first call
    if (failure)
        return interrupts.fail(err, openingFailedText() + u'\n' + *failure, ReportOpenFailed);
    m_cancelling.emplace(interrupts, m_connection);
    return std::nullopt;
}

} // namespace bresolan
