#pragma once
// visits.csv of a pack, read in pieces as untrusted input: its records must be the visit
// lines of the manifest's figures (the header of a visit list, exactly `visits` records, and
// for each provider as many lines marked billed, rendered and Medicaid as its four counts),
// and later the same records are compared with the lines the database gives now, on the
// archive columns both have.

#include "audit/AuditManifest.h"
#include "audit/CsvRecords.h"
#include "audit/VisitLine.h"
#include "base/BresolanError.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace bresolan {

class PackFileHandle;

// Where visits.csv and the figures part: the message names the record or the provider.
class VisitsDisagreement : public BresolanError
{
public:
    using BresolanError::BresolanError;
};

// The fixed fields before the archive's columns: "Prov ID", "Provider Name", "Billed",
// "Rendered", "Medicaid".
constexpr qsizetype kVisitFixedFields = 5;

// Bound on one visit record of a pack, and so on the file: a pack of n visits holds at most
// n + 1 records of this size.
constexpr qsizetype kMaxVisitRecordBytes = 256 * 1024;

// Reads visits.csv once, feeding `hash` with its bytes, and checks it against the manifest: the
// header is exactly the fixed fields and the manifest's archive columns, each record has the
// fixed fields in the exact form the writer writes them (an id as its decimal text, the name
// of a provider row with that id, "Yes"/"No", a Medicaid text), and each provider has as many
// lines marked billed, rendered and Medicaid as its counts. Throws VisitsDisagreement, or
// PackFileProblem when it cannot be read.
void checkVisitsFile(const PackFileHandle &file, const AuditManifest &manifest, QCryptographicHash &hash);

// The visit records of the pack as keys on chosen fields, to be matched with the database's lines.
class VisitRecordKeys
{
public:
    using Key = std::array<char, 16>;

    // `packFields`: the positions in the pack's records of the fields compared (the fixed ones
    // and the common archive columns), in the order the database's lines give them. Each
    // reading of the file hashes it again: bytes other than `sha256` (the file written over
    // while it is verified) throw PackFileProblem.
    VisitRecordKeys(const PackFileHandle &file, std::vector<qsizetype> packFields, QString sha256);

    static Key keyOf(const QList<QByteArray> &fields);
    // Takes one line of the database away from the pack's records; false when the pack has no
    // (more) such record.
    bool take(const Key &key);
    qint64 untaken() const { return m_untaken; }
    // The pack's records not taken, as their text (at most `limit`).
    QStringList untakenTexts(int limit) const;

private:
    // Reads the records past the header, each to `record`, and checks the bytes' hash.
    void readRecords(const std::function<void(const QList<QByteArray> &chosen)> &record) const;

    const PackFileHandle &m_file;
    std::vector<qsizetype> m_fields;
    QString m_sha256;
    std::vector<Key> m_keys; // sorted
    std::vector<bool> m_taken;
    qint64 m_untaken = 0;
};

// The fields of a database line as the pack's records hold them: the fixed fields, then the
// values at `columns` (positions in the line's values).
QList<QByteArray> visitLineFields(const VisitLine &line, const std::vector<qsizetype> &columns);

} // namespace bresolan
