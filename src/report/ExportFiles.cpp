#include "report/ExportFiles.h"

#include "base/BresolanError.h"
#include "report/CsvWriter.h"
#include "report/GridWorkbook.h"
#include "xls/WorkbookFile.h"
#include "xls/WriteError.h"

#include <filesystem>
#include <string>

namespace bresolan {

namespace {

std::filesystem::path filesystemPath(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

} // namespace

void exportWorkbook(const GridSnapshot &snapshot, const QString &path)
{
    const xls::Sheet sheet = gridWorksheet(snapshot, workbookSheetName(path));
    try {
        xls::writeWorkbook(sheet, filesystemPath(path));
    } catch (const xls::WriteError &e) {
        throw WorkbookExportError(QString::fromStdString(e.what()));
    } catch (const std::filesystem::filesystem_error &e) {
        throw WorkbookExportError(QString::fromLocal8Bit(e.what()));
    }
}

void exportCsv(const GridSnapshot &snapshot, const QString &path)
{
    writeCsvFile(csvBytes(snapshot), path);
}

} // namespace bresolan
