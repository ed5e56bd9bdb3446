// The report PDF check over any bytes as report.pdf, against the report of the figures of the
// real pack its seed comes from: the structure is read first within its budget (pages, content
// bytes, objects), and only a file that passes is read for its text and drawn. It ends, throws
// only PdfTextProblem.

#include "FuzzCheck.h"
#include "SeedManifest.h"
#include "audit/PackRebuild.h"
#include "audit/ReportPdfPages.h"
#include "audit/ReportPdfText.h"
#include "audit/PackReading.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace bresolan;

namespace {

// Lives until the process ends: destroying it at exit, after libFuzzer, crashes in Qt.
QGuiApplication *application = nullptr;
QByteArray honest;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application = new QGuiApplication(*argc, *argv);
    const AuditManifest &manifest = fuzz::seedManifest();
    const QLocale locale(manifest.locale);
    honest = packReportPdf(packFiguresTable(manifest).snapshot(), packDateText(manifest.from, locale),
                           packDateText(manifest.to, locale), manifest.created(), manifest.timeZone, locale);
    fuzz::check(reportDifference(honest, manifest, packFiguresTable(manifest).snapshot()).isEmpty(),
                "the report of the seed's figures is not found to be the report");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray pdf(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (!reportStructureDifference(pdf, honest).isEmpty())
            return 0;
        // Both readings of a file within the budget, whatever the first finds.
        (void)pdfPageWords(pdf);
        (void)reportPagesDifference(pdf, honest);
    } catch (const PdfTextProblem &) {
    }
    return 0;
}
