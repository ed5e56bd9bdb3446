/*
 * Builds the Workbook stream for the sheet, wraps it in a compound document, and hands the
 * finished bytes to replaceFileContents. Its FileWriteError is turned into the xls layer's
 * WriteError, which keeps the same message.
 */
#include "xls/WorkbookFile.h"

#include "base/ReplacingFile.h"
#include "xls/CompoundDocument.h"
#include "xls/WorkbookStream.h"
#include "xls/WriteError.h"

#include <QString>

namespace bresolan::xls {

void writeWorkbook(const Sheet &sheet, const std::filesystem::path &target)
{
    const std::vector<std::uint8_t> document = wrapInCompoundDocument(buildWorkbookStream(sheet));
    // The path is passed on as UTF-8, so non-ASCII names reach QString unchanged.
    const std::u8string name = target.u8string();
    try {
        replaceFileContents(QString::fromUtf8(name.data(), qsizetype(name.size())),
                            QByteArrayView(document.data(), qsizetype(document.size())));
    } catch (const FileWriteError &error) {
        throw WriteError(error.message().toStdString());
    }
}

} // namespace bresolan::xls
