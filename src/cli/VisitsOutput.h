#pragma once
// --visits: the visit list of the table's providers, written as comma-separated text to a file
// (through a temporary file, put in place by commit()) or handed to the run's standard output.

#include "audit/VisitListQuery.h"
#include "cli/ReportOptions.h"

#include <QLocale>

#include <cstdio>
#include <functional>
#include <memory>

namespace bresolan {

class ReplacingFile;
class ResultsTable;

// The providers of the visit list: the table's visible rows in its order, only those named by
// --provider when any are. Throws BresolanError naming an ID that is not a row of the table.
std::vector<VisitProvider> visitProviders(const ResultsTable &table, const QList<qint32> &only);

class VisitsOutput
{
public:
    // `toStandardOutput` takes the lines when the file is "-"; `err` takes the notice of columns
    // left out. Creating the temporary file can fail (FileWriteError).
    VisitsOutput(const QString &file, std::function<void(QByteArrayView)> toStandardOutput, std::FILE *err);
    ~VisitsOutput();
    VisitsOutput(const VisitsOutput &) = delete;
    VisitsOutput &operator=(const VisitsOutput &) = delete;

    // Reads the visits in the connection's current snapshot and writes them. A read failure
    // raises BresolanError as the query does; a write failure raises FileWriteError. `stop` is
    // asked at every line: when it answers true the listing ends and read() returns false.
    bool read(VisitListQuery &query, const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
              const std::vector<VisitProvider> &providers, const std::function<bool()> &stop = {});
    // Puts the file in place (a no-op on standard output); within a ReplacingFileBatch, hands it
    // to the batch.
    void commit();

private:
    void write(QByteArrayView bytes);

    std::function<void(QByteArrayView)> m_toStandardOutput;
    std::FILE *m_err;
    std::unique_ptr<ReplacingFile> m_file;
};

} // namespace bresolan
