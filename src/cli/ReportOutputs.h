#pragma once
// The outputs of a grid run and the one point that decides them all. Every file (--csv, --xls,
// --pdf, --visits) is written under a temporary name beside its target, into one
// ReplacingFileBatch; what goes to standard output (--csv -, --visits -, else the table) is held
// in an unnamed temporary file. commit() puts every file in place unless the run was
// interrupted first, then writes what was held to standard output; when that fails, the files
// are put back as they were. So a run leaves all its outputs or none, and standard output gets
// nothing from a run that did not succeed.

#include "base/ReplacingFile.h"
#include "cli/ReportOptions.h"
#include "grid/GridSnapshot.h"

#include <QByteArrayView>
#include <QLocale>

#include <cstdio>
#include <memory>

namespace bresolan {

class ReportInterrupts;

class ReportOutputs
{
public:
    // From here on, files written on this thread join the run's batch.
    ReportOutputs(ReportInterrupts &interrupts, std::FILE *out, std::FILE *err);
    ~ReportOutputs();
    ReportOutputs(const ReportOutputs &) = delete;
    ReportOutputs &operator=(const ReportOutputs &) = delete;

    // Keeps bytes for standard output until the decision. Throws FileWriteError.
    void holdForStandardOutput(QByteArrayView bytes);

    // Writes --csv, --xls and --pdf (the csv held for standard output when it is "-"), stopping
    // before the next file once interrupted. Throws BresolanError when one cannot be written
    // (for the workbook: "Can't create the export output file." and, on the next line, the
    // target and the system's reason).
    void writeGridFiles(const GridSnapshot &grid, const ReportOptions &options, const QLocale &locale);

    // The one decision. Returns the exit status: 0 once every file is in place and standard
    // output written (the run is then reported to `interrupts`); 130/143 when interrupted
    // before it, with nothing written; 4 when a file could not be put in place or standard
    // output could not be written, with every file as it was before and the reason on `err`.
    // A hidden file left behind (one that could not be removed) gets a line on `err`.
    int commit();

private:
    int decideAndWrite();
    void sayLeftovers();
    struct Held;
    // Copies what was held to standard output; the failure's reason, or an empty text.
    QString writeHeld();

    ReportInterrupts &m_interrupts;
    std::FILE *m_out;
    std::FILE *m_err;
    ReplacingFileBatch m_batch;
    std::unique_ptr<Held> m_held;
};

} // namespace bresolan
