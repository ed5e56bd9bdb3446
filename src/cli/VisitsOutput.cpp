/*
 * Chooses the visit list's providers from the table's visible rows and writes the list as
 * comma-separated text. The output goes either to a ReplacingFile, which appears under its name
 * only on commit(), or to the standard-output callback. read() prepares the query, reports columns
 * left out, and then passes each line through the CSV writer.
 */
#include "cli/VisitsOutput.h"

#include "audit/VisitCsv.h"
#include "base/BresolanError.h"
#include "base/ReplacingFile.h"
#include "cli/ConsoleText.h"
#include "grid/ResultsTable.h"

#include <QSet>

namespace bresolan {

std::vector<VisitProvider> visitProviders(const ResultsTable &table, const QList<qint32> &only)
{
    std::vector<VisitProvider> providers;
    QSet<qint32> found;
    for (int i = 0; i < table.visibleCount(); ++i) {
        const VisitRow &row = table.visibleRow(i);
        // An empty `only` list takes every visible row.
        if (only.isEmpty() || only.contains(row.addrId)) {
            providers.push_back(visitProviderOf(row));
            found.insert(row.addrId);
        }
    }
    // Every requested ID must match a visible row. An ID whose row is hidden fails the same way as
    // an unknown one.
    for (qint32 id : only)
        if (!found.contains(id))
            throw BresolanError(QStringLiteral("provider %1 is not a row of the table").arg(id));
    return providers;
}

VisitsOutput::VisitsOutput(const QString &file, std::function<void(QByteArrayView)> toStandardOutput, std::FILE *err)
    : m_toStandardOutput(std::move(toStandardOutput)), m_err(err)
{
    // "-" means standard output. Any other name gets its ReplacingFile at construction, so a
    // failure to create it surfaces there.
    if (file != QStringLiteral("-"))
        m_file = std::make_unique<ReplacingFile>(file, ReplacingFile::Readers::OwnerAndGroup);
}

VisitsOutput::~VisitsOutput() = default;

void VisitsOutput::write(QByteArrayView bytes)
{
    if (m_file)
        m_file->write(bytes);
    else
        m_toStandardOutput(bytes);
}

bool VisitsOutput::read(VisitListQuery &query, const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                        const std::vector<VisitProvider> &providers, const std::function<bool()> &stop)
{
    query.prepare();
    // The notices are printed before any line is written.
    for (const QString &column : query.leftOutColumns())
        printText(m_err, leftOutColumnNotice(column));
    VisitCsvWriter csv([this](QByteArrayView bytes) { write(bytes); }, query.columnNames());
    // A stopped read returns without flush(), and the file stays uncommitted unless the caller
    // commits it.
    if (!query.read(from, to, providers, [&](const VisitLine &line) { csv.add(line); }, stop))
        return false;
    csv.flush();
    return true;
}

void VisitsOutput::commit()
{
    if (m_file)
        m_file->commit();
}

} // namespace bresolan
