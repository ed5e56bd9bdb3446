#include "ReportOutputs.h"

#include "CsvWriter.h"
#include "ExportFiles.h"
#include "ReportRenderer.h"

#include <QDateTime>

void writeReportOutputs(const GridSnapshot &grid, const ReportOptions &options, const QLocale &locale, std::FILE *out,
                        const std::function<bool()> &stop)
{
    const auto stopped = [&stop] { return stop && stop(); };
    if (stopped())
        return;
    if (options.csvFile == QStringLiteral("-")) {
        const QByteArray bytes = csvBytes(grid);
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    } else if (options.csvFile) {
        exportCsv(grid, *options.csvFile);
    }
    if (options.xlsFile && !stopped())
        exportWorkbook(grid, *options.xlsFile);
    if (options.pdfFile && !stopped())
        writeReportPdf(grid, reportTitle(QStringLiteral("Bresolan"), options.from, options.to),
                       QDateTime::currentDateTime(), locale, *options.pdfFile);
}
