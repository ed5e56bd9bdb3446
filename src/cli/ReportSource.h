#pragma once
// The database a run of bresolan-report reads, opened the same way for every mode: the copy
// restored from --backup, the database --database names, or else the one --config (by default
// telvosetup.ini beside the program) names. While it is open, the first Ctrl-C or SIGTERM
// cancels the statement running on it.

#include "cli/ReportInterrupts.h"
#include "cli/ReportOptions.h"
#include "db/DatabaseConnection.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <optional>

class QCryptographicHash;

namespace bresolan {

class RestoredCopy;

class ReportSource
{
public:
    ReportSource();
    ~ReportSource();
    ReportSource(const ReportSource &) = delete;
    ReportSource &operator=(const ReportSource &) = delete;

    // Restores the backup (with --backup) and attaches. Returns nullopt once attached; else the
    // exit status, its reason already on `err`. With `digest`, every byte of the backup restored
    // is added to it.
    std::optional<int> open(const ReportOptions &options, const QString &programFolder, ReportInterrupts &interrupts,
                            std::FILE *err, QCryptographicHash *digest = nullptr);

    DatabaseConnection &connection() { return m_connection; }
    // The copy restored from --backup; null without one.
    const RestoredCopy *restored() const { return m_restored.get(); }

private:
    std::unique_ptr<RestoredCopy> m_restored; // outlives the connection to it
    DatabaseConnection m_connection;
    std::optional<ReportInterrupts::Cancelling> m_cancelling; // ends before the connection does
};

} // namespace bresolan
