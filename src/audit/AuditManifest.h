#pragma once
// manifest.json of an audit pack: which program made it and when, for which dates, from which
// database, with which statement; the figures as the grid showed them; the number of visits;
// and every file's size and SHA-256. Written as UTF-8 JSON, pretty-printed, its keys in a fixed
// (alphabetical) order, so the same pack always reads the same.
//
// A manifest is read as untrusted input: every value is checked for its type and range, a key
// written twice or a key this program never writes is refused, the statement must be the one
// this program runs, and the first thing that is wrong ends the reading with its reason, naming
// the key.

#include "base/BresolanError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace bresolan {

struct PackFigureRow
{
    qint32 id = 0;            // Prov ID (none for the footer)
    bool hasId = true;        // false for a provider row without an id (written as null)
    QString name;
    qint64 totalBilled = 0, mcBilled = 0, totalRender = 0, mcRender = 0;
    QString pctBilled, pctRender; // the share texts as the grid shows them
    bool operator==(const PackFigureRow &) const = default;
};

struct PackFile
{
    QString name;
    qint64 size = 0;
    QString sha256; // lower-case hex
};

// The backup whose restored copy a pack's figures were read from.
struct PackBackupSource
{
    QString file;         // the backup file's name as given, made absolute
    qint64 size = 0;
    QString sha256;       // lower-case hex
    QString databaseName; // the database the backup names; empty when it names none
    QString madeAt;       // the time the backup says it was made, as gbak wrote it; empty when absent
    bool operator==(const PackBackupSource &) const = default;
};

struct AuditManifest
{
    static constexpr int kFormatVersion = 1;
    static QString formatText() { return QStringLiteral("bresolan-audit-pack/%1").arg(kFormatVersion); }
    // manifest.json is never larger than this; a larger one is not read.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    // Bounds on the archive columns a pack records: their number and each name's UTF-8 bytes.
    static constexpr qsizetype kMaxVisitColumns = 1024;
    static constexpr qsizetype kMaxColumnNameBytes = 256;

    QString programName, programVersion, programRevision;
    QString createdUtc;          // ISO 8601 to the second, e.g. 2026-12-12T21:04:05Z
    QString timeZone;            // the user's time zone, e.g. Europe/Berlin
    // The date fields' values as the statement takes them: the date, and the time of day where
    // one was typed ("2010-12-31T23:59:00"); nullopt for an empty field.
    std::optional<QDateTime> from, to;
    bool all = false;
    QString locale;              // e.g. en_US: the texts' regional settings
    QString databaseName;        // as attached
    QString serverVersion;
    QString odsVersion;          // "12.0"
    int pageSize = 0;
    int dialect = 0;
    QString databaseCreated;     // ISO 8601, the server's time as stored
    // Set when the database was a copy restored from a backup (database.backup); packs made
    // from a live database have none and no such key.
    std::optional<PackBackupSource> backup;
    QString statementText, statementSha256;
    QList<PackFigureRow> providers;
    PackFigureRow footer;
    qint64 visits = 0;
    // The archive columns of visits.csv after its fixed fields, in the order its header has them.
    QStringList visitColumns;
    QList<PackFile> files;

    QByteArray toJson() const;
    // The creation time as a UTC date and time (invalid when createdUtc is not one).
    QDateTime created() const;
};

// What reading a manifest found wrong: it is not a pack's manifest, or one of a newer format.
class ManifestError : public BresolanError
{
public:
    enum Kind { NotAPack, UnsupportedFormat };
    // `message`: "not an audit pack: REASON", or what the newer format is.
    ManifestError(Kind kind, const QString &message) : BresolanError(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Throws ManifestError.
AuditManifest manifestFromJson(const QByteArray &json);

// The manifest's text for a parameter's date and time, and the reading back of it.
QString manifestDateText(const QDateTime &value);
std::optional<QDateTime> manifestDateValue(const QString &text);

QString sha256Hex(const QByteArray &bytes);

} // namespace bresolan
