#pragma once
// visits.csv of a pack, read in pieces as untrusted input: its records must be the visit
// lines of the manifest's figures (the header of a visit list, exactly `visits` records, and
// for each provider as many lines marked billed, rendered and Medicaid as its four counts),
// and later the same records are compared with the lines the database gives now, on the
// archive columns both have.

#include "AuditManifest.h"
#include "CsvRecords.h"
#include "VisitLine.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class PackFileHandle;

// Where visits.csv and the figures part: `reason` names the record or the provider.
struct VisitsDisagreement
{
    QString reason;
};

// The fixed fields before the archive's columns: "Prov ID", "Provider Name", "Billed",
// "Rendered", "Medicaid".
constexpr qsizetype kVisitFixedFields = 5;

// Reads visits.csv once, feeding `hash` with its bytes, and checks it against the figures.
// Returns the archive column names of its header. Throws VisitsDisagreement, or
// PackFileProblem when it cannot be read.
QStringList checkVisitsFile(const PackFileHandle &file, const AuditManifest &manifest, QCryptographicHash &hash);

// The visit records of the pack as keys on chosen fields, to be matched with the database's lines.
class VisitRecordKeys
{
public:
    using Key = std::array<char, 16>;

    // `packFields`: the positions in the pack's records of the fields compared (the fixed ones
    // and the common archive columns), in the order the database's lines give them.
    VisitRecordKeys(const PackFileHandle &file, std::vector<qsizetype> packFields);

    static Key keyOf(const QList<QByteArray> &fields);
    // Takes one line of the database away from the pack's records; false when the pack has no
    // (more) such record.
    bool take(const Key &key);
    qint64 untaken() const { return m_untaken; }
    // The pack's records not taken, as their text (at most `limit`).
    QStringList untakenTexts(int limit) const;

private:
    const PackFileHandle &m_file;
    std::vector<qsizetype> m_fields;
    std::vector<Key> m_keys; // sorted
    std::vector<bool> m_taken;
    qint64 m_untaken = 0;
};

// The fields of a database line as the pack's records hold them: the fixed fields, then the
// values at `columns` (positions in the line's values).
QList<QByteArray> visitLineFields(const VisitLine &line, const std::vector<qsizetype> &columns);
