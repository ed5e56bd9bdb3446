#pragma once
// What an audit pack holds of the database, read in one read-only snapshot: the grid's figures
// for the pack's dates and filter, and the visit list of the grid's providers. Writing a pack
// and verifying one later read it the same way, so that an unchanged archive gives the same
// figures and the same lines.

#include "audit/AuditManifest.h"
#include "audit/VisitLine.h"
#include "grid/ResultsTable.h"
#include "signing/PackSeal.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace bresolan {

class DatabaseConnection;

struct PackParameters
{
    // The date fields' values as the refresh reads them (the date, and a time of day where
    // one was typed); nullopt: an empty date field.
    std::optional<QDateTime> from, to;
    bool all = false;              // no row filter
    QLocale locale;                // the texts' regional settings
    // The backup the database was restored from, for the manifest; none for a live database.
    std::optional<PackBackupSource> backup;
    // Signs (and timestamps) the manifest when set; `sealNotice` hears why a timestamp that was
    // asked for but may be left out is missing.
    std::shared_ptr<const ManifestSealer> sealer;
    std::function<void(const QString &)> sealNotice;
};

struct PackReading
{
    ResultsTable table;        // the figures as the grid shows them
    QStringList visitColumns;  // the archive's columns in each visit line
    QStringList leftOutColumns;
    qint64 visits = 0;
};

// The date field's text for a value of the pack: the regional short date, followed by the time
// of day when it is not midnight ("12/31/2010 23:59"); empty for none. The refresh reads it
// back as exactly that value.
QString packDateText(const std::optional<QDateTime> &value, const QLocale &locale);

// Runs the visit-count statement and then the visit list in one snapshot; each visit line goes
// to `visitSink` as it is read. Throws BresolanError as the statement does.
PackReading readPackContent(DatabaseConnection &connection, const PackParameters &parameters,
                            const std::function<void(const QStringList &visitColumns)> &columnsKnown,
                            const std::function<void(const VisitLine &)> &visitSink);

// The figures of the visible rows and the footer, as the manifest records them.
QList<PackFigureRow> packProviderFigures(const ResultsTable &table);
PackFigureRow packFooterFigures(const ResultsTable &table);

} // namespace bresolan
