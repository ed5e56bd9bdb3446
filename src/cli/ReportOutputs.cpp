#include "cli/ReportOutputs.h"

#include "base/SystemReason.h"
#include "cli/ConsoleText.h"
#include "cli/ReportCommand.h"
#include "cli/ReportInterrupts.h"
#include "report/CsvWriter.h"
#include "report/ExportFiles.h"
#include "report/ReportRenderer.h"
#include "startup/ErrorReport.h"

#include <QDateTime>

#include <cerrno>
#include <unistd.h>
#include <cstring>

namespace bresolan {

// What waits for standard output: an unnamed file, gone with the process whatever happens.
struct ReportOutputs::Held
{
    std::FILE *file = std::tmpfile();
    int error = file ? 0 : errno;
    ~Held()
    {
        if (file)
            std::fclose(file);
    }
};

ReportOutputs::ReportOutputs(ReportInterrupts &interrupts, std::FILE *out, std::FILE *err)
    : m_interrupts(interrupts), m_out(out), m_err(err), m_held(std::make_unique<Held>())
{
}

ReportOutputs::~ReportOutputs() = default;

void ReportOutputs::holdForStandardOutput(QByteArrayView bytes)
{
    if (m_held->error == 0 && std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), m_held->file) != std::size_t(bytes.size()))
        m_held->error = errno;
    if (m_held->error != 0)
        throw FileWriteError(QStringLiteral("standard output"), systemReason(m_held->error));
}

void ReportOutputs::writeGridFiles(const GridSnapshot &grid, const ReportOptions &options, const QLocale &locale)
{
    const auto stopped = [this] { return m_interrupts.interrupted(); };
    if (stopped())
        return;
    if (options.csvFile == QStringLiteral("-"))
        holdForStandardOutput(csvBytes(grid));
    else if (options.csvFile)
        exportCsv(grid, *options.csvFile);
    if (options.xlsFile && !stopped()) {
        try {
            exportWorkbook(grid, *options.xlsFile);
        } catch (const WorkbookExportError &e) {
            throw BresolanError(e.message() + QStringLiteral(".\n") + e.detail());
        }
    }
    if (options.pdfFile && !stopped())
        writeReportPdf(grid, reportTitle(QStringLiteral("Bresolan"), options.from, options.to),
                       QDateTime::currentDateTime(), locale, *options.pdfFile);
}

QString ReportOutputs::writeHeld()
{
    // Read whole first (the grid's lines or one CSV: small), then written so that its last byte
    // and the end of the time to undo are one step.
    if (std::fflush(m_held->file) != 0 || std::fseek(m_held->file, 0, SEEK_SET) != 0)
        return systemReason(errno);
    QByteArray held;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, m_held->file);
        held.append(buffer, qsizetype(got));
        if (got < sizeof buffer) {
            if (std::ferror(m_held->file))
                return systemReason(errno);
            break;
        }
    }
    if (!m_interrupts.writeThenKeep(m_out, held))
        return systemReason(errno);
    return {};
}

int ReportOutputs::commit()
{
    const int status = decideAndWrite();
    sayLeftovers();
    return status;
}

void ReportOutputs::sayLeftovers()
{
    // A hidden file that could not be removed (an append-only folder, say) is named, never left
    // behind in silence: it may hold patient data.
    for (const QString &line : m_batch.takeLeftovers())
        printText(m_err, QStringLiteral("bresolan-report: %1\n").arg(line));
}

int ReportOutputs::decideAndWrite()
{
    // From the decision on, until the run has said so, a signal puts the files back (also while
    // a write to a full pipe holds this thread up); set at the decision, under the lock the
    // signal's watcher takes too, so that it finds the batch before the decision or in place.
    const auto undo = [this] {
        try {
            m_batch.rollBack();
        } catch (const BresolanError &e) {
            const QByteArray lines = (e.message() + u'\n').toLocal8Bit();
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, lines.constData(), std::size_t(lines.size()));
        }
    };
    try {
        if (!m_batch.putInPlace([this] { return m_interrupts.decideUnlessInterrupted(); },
                                [&] { m_interrupts.undoable(undo); }))
            return m_interrupts.settle(m_err).value_or(ReportOutputFailed);
    } catch (const BresolanError &e) {
        m_interrupts.undoable({});
        return m_interrupts.fail(m_err, errorReportText(e.message()), ReportOutputFailed);
    }
    QString failure;
    try {
        m_batch.writeStreams();
    } catch (const BresolanError &e) {
        failure = e.message();
    }
    if (failure.isEmpty()) {
        if (const QString reason = writeHeld(); !reason.isEmpty())
            failure = QStringLiteral("standard output could not be written: %1").arg(reason);
    }
    m_interrupts.undoable({});
    if (!failure.isEmpty()) {
        printText(m_err, QStringLiteral("bresolan-report: %1\n").arg(failure));
        try {
            m_batch.rollBack();
        } catch (const BresolanError &e) {
            printText(m_err, e.message() + u'\n');
        }
        return ReportOutputFailed;
    }
    m_batch.keep();
    sayLeftovers(); // before the run counts as reported, when a signal would end it at once
    m_interrupts.reported();
    return ReportDone;
}

} // namespace bresolan
