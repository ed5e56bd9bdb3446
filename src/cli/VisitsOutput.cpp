#include "VisitsOutput.h"

#include "BresolanError.h"
#include "ConsoleText.h"
#include "ReplacingFile.h"
#include "ResultsTable.h"
#include "VisitCsv.h"

#include <QSet>

std::vector<VisitProvider> visitProviders(const ResultsTable &table, const QList<qint32> &only)
{
    std::vector<VisitProvider> providers;
    QSet<qint32> found;
    for (int i = 0; i < table.visibleCount(); ++i) {
        const VisitRow &row = table.visibleRow(i);
        if (only.isEmpty() || only.contains(row.addrId)) {
            providers.push_back(visitProviderOf(row));
            found.insert(row.addrId);
        }
    }
    for (qint32 id : only)
        if (!found.contains(id))
            throw BresolanError(QStringLiteral("provider %1 is not a row of the table").arg(id));
    return providers;
}

VisitsOutput::VisitsOutput(const QString &file, std::FILE *out, std::FILE *err) : m_out(out), m_err(err)
{
    if (file != QStringLiteral("-")) {
        try {
            m_file = std::make_unique<ReplacingFile>(file, ReplacingFile::Readers::OwnerAndGroup);
        } catch (const FileWriteError &e) {
            throw WriteFailure{e.message()};
        }
    }
}

VisitsOutput::~VisitsOutput() = default;

void VisitsOutput::write(QByteArrayView bytes)
{
    if (m_file) {
        try {
            m_file->write(bytes);
        } catch (const FileWriteError &e) {
            throw WriteFailure{e.message()};
        }
        return;
    }
    if (std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), m_out) != static_cast<std::size_t>(bytes.size()))
        throw WriteFailure{QStringLiteral("standard output could not be written")};
}

void VisitsOutput::read(VisitListQuery &query, const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                        const std::vector<VisitProvider> &providers, const std::function<bool()> &stop)
{
    query.prepare();
    for (const QString &column : query.leftOutColumns())
        printText(m_err, leftOutColumnNotice(column));
    VisitCsvWriter csv([this](QByteArrayView bytes) { write(bytes); }, query.columnNames());
    query.read(from, to, providers, [&](const VisitLine &line) {
        if (stop && stop())
            throw BresolanError(QStringLiteral("The visit list was stopped"));
        csv.add(line);
    });
    csv.flush();
}

void VisitsOutput::commit()
{
    if (!m_file)
        return;
    try {
        m_file->commit();
    } catch (const FileWriteError &e) {
        throw WriteFailure{e.message()};
    }
}
