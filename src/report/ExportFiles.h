#pragma once
// The two exports of the grid, each writing one file at exactly the path given: written to a
// temporary file beside it and renamed into place, so a failure leaves no partial file and an
// existing file as it was. Used by the window's export and by bresolan-report.

#include "base/BresolanError.h"
#include "grid/GridSnapshot.h"

#include <QString>

namespace bresolan {

// The workbook export's failure: the message is the window's "Can't create the export output
// file"; detail() adds the target and the system's reason (`Cannot create file "<path>". <reason>`)
// for whoever has room to show it.
class WorkbookExportError : public BresolanError
{
public:
    explicit WorkbookExportError(QString detail)
        : BresolanError(QStringLiteral("Can't create the export output file")), m_detail(std::move(detail)) {}
    const QString &detail() const noexcept { return m_detail; }

private:
    QString m_detail;
};

// Throws BresolanError `"<path>" is the practice database (<database>): choose another name`
// when `path` is the file the database name `database` attaches to on this machine (in any form
// the client library takes, LocalDatabaseFile), or a link to it. Nothing to do for a database on
// another machine or an empty name.
void refuseDatabaseAsOutput(const QString &path, const QString &database);

// The workbook (.xls), its sheet named after the file. Throws WorkbookExportError.
void exportWorkbook(const GridSnapshot &snapshot, const QString &path);

// The comma-separated text (csvBytes). Throws BresolanError
// `Cannot create file "<path>". <system reason>`.
void exportCsv(const GridSnapshot &snapshot, const QString &path);

} // namespace bresolan
