/*
 * Writes the grid to a workbook or a comma-separated file, and refuses an output path that is the
 * practice database's own file by comparing device and inode. The workbook export builds one sheet
 * named after the file. It then turns the xls writer's and the filesystem's errors into
 * WorkbookExportError.
 */
#include "report/ExportFiles.h"

#include "base/BresolanError.h"
#include "base/FileNameBytes.h"
#include "db/LocalDatabaseFile.h"
#include "report/CsvWriter.h"
#include "report/GridWorkbook.h"
#include "xls/WorkbookFile.h"
#include "xls/WriteError.h"

#include <QDir>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace bresolan {

namespace {

std::filesystem::path filesystemPath(const QString &path)
{
    // Going through UTF-8 and char8_t hands every character of the path to std::filesystem
    // unchanged, whatever the narrow locale is.
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

} // namespace

void refuseDatabaseAsOutput(const QString &path, const QString &database)
{
    // An empty name skips the lookup. An absent or empty local file means the database has no file
    // here to compare against.
    const std::optional<QString> file = database.isEmpty() ? std::nullopt : localDatabaseFile(database);
    if (!file || file->isEmpty())
        return;
    struct stat output{};
    struct stat attached{};
    if (::stat(fileNameBytes(path).constData(), &output) != 0 || ::stat(fileNameBytes(*file).constData(), &attached) != 0)
        return; // a file that does not exist is not the database
    // stat follows symbolic links, so a link, a hard link or another spelling of the database's
    // path all match here.
    if (output.st_dev == attached.st_dev && output.st_ino == attached.st_ino)
        throw BresolanError(QStringLiteral("\"%1\" is the practice database (%2): choose another name")
                                .arg(QDir::toNativeSeparators(path), database));
}

void exportWorkbook(const GridSnapshot &snapshot, const QString &path)
{
    const xls::Sheet sheet = gridWorksheet(snapshot, workbookSheetName(path));
    try {
        xls::writeWorkbook(sheet, filesystemPath(path));
    } catch (const xls::WriteError &e) {
        throw WorkbookExportError(QString::fromStdString(e.what()));
    } catch (const std::filesystem::filesystem_error &e) {
        // A filesystem_error's text comes from the system in the local encoding, hence
        // fromLocal8Bit, while the xls writer's text is read as UTF-8.
        throw WorkbookExportError(QString::fromLocal8Bit(e.what()));
    }
}

void exportCsv(const GridSnapshot &snapshot, const QString &path)
{
    writeCsvFile(csvBytes(snapshot), path);
}

} // namespace bresolan
