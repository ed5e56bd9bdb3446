/*
 * Exports a grid snapshot: a save dialog proposes a name and offers the file types, then the grid
 * is written as a workbook or as comma-separated text under a busy cursor. The dialog is a
 * replaceable function, runFileDialog by default. Both sides pass the file type as a 1-based
 * filter index, and the exporter preselects the type of its last successful export.
 */
#include "ui/SpreadsheetExporter.h"

#include "report/ExportFiles.h"
#include "report/ExportNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>

namespace bresolan {

namespace {

// The application-wide busy cursor for as long as it lives.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    // The destructor restores the cursor, so a throw from the write also takes it back.
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

void createExportFolder()
{
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/export_files")); // failure ignored
}

// Qt compares filters with surrounding blanks removed.
int filterIndexOf(const QStringList &filters, const QString &selected)
{
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters.at(i).simplified() == selected.simplified())
            return static_cast<int>(i) + 1;
    // No match gives 1, the first type.
    return 1;
}

// A name typed without an extension gets the selected type's: "*.csv" gives "csv".
QString suffixOfFilter(const QString &filter, const QString &fallback)
{
    const qsizetype dot = filter.lastIndexOf(QStringLiteral("(*."));
    const qsizetype close = filter.lastIndexOf(u')');
    // For "Text (*.csv)" the suffix runs from after the last "(*." to before the last ')', giving
    // "csv".
    if (dot < 0 || close < dot + 3)
        return fallback;
    const QString suffix = filter.mid(dot + 3, close - dot - 3);
    // Filters such as "(*.*)" or "(*.csv *.txt)" give the fallback.
    return suffix.contains(u'*') || suffix.contains(u' ') ? fallback : suffix;
}

} // namespace

SpreadsheetExporter::SpreadsheetExporter()
    : SpreadsheetExporter(&SpreadsheetExporter::runFileDialog)
{
}

SpreadsheetExporter::SpreadsheetExporter(SaveDialog dialog)
    : m_dialog(std::move(dialog))
{
}

QString SpreadsheetExporter::exportGrid(QWidget *parent, const GridSnapshot &snapshot, std::optional<QDate> start,
                                     std::optional<QDate> end)
{
    createExportFolder();

    SaveDialogRequest request;
    request.fileName = proposedExportName(start, end);
    request.nameFilters = exportNameFilters();
    request.defaultSuffix = QStringLiteral("xls");
    request.filterIndex = m_filterIndex;
    const SaveDialogAnswer answer = m_dialog(parent, request);
    if (!answer.accepted)
        return {};

    const QString target = answer.filterIndex == kWorkbookFileType ? workbookPathFor(answer.path) : answer.path;
    {
        const BusyCursor busy;
        refuseDatabaseAsOutput(target, m_databaseName);
        if (answer.filterIndex == kWorkbookFileType)
            exportWorkbook(snapshot, target);
        else
            exportCsv(snapshot, target);
    }
    // Stored only after the write has returned, so a cancelled or failed export keeps the old
    // preselection.
    m_filterIndex = answer.filterIndex;
    return target;
}

SaveDialogAnswer SpreadsheetExporter::runFileDialog(QWidget *parent, const SaveDialogRequest &request)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    dialog.setNameFilters(request.nameFilters);
    // The dialog keeps its filters with surrounding blanks removed; select by its own copy.
    const QString preselected = dialog.nameFilters().value(request.filterIndex - 1);
    if (!preselected.isEmpty())
        dialog.selectNameFilter(preselected);
    dialog.setDefaultSuffix(suffixOfFilter(preselected, request.defaultSuffix));
    // Keeps the default suffix in step with whatever type the user picks while the dialog is open.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &request](const QString &filter) {
        dialog.setDefaultSuffix(suffixOfFilter(filter, request.defaultSuffix));
    });
    dialog.selectFile(request.fileName);

    SaveDialogAnswer answer;
    // An accept with no file selected counts as cancelled.
    answer.accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (answer.accepted) {
        answer.path = dialog.selectedFiles().constFirst();
        // Mapped against the request's own filters, so the index is one the caller offered.
        answer.filterIndex = filterIndexOf(request.nameFilters, dialog.selectedNameFilter());
    }
    return answer;
}

} // namespace bresolan
