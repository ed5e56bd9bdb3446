/*
 * Writes an audit pack's manifest as indented JSON and reads one back with every value checked,
 * throwing ManifestError at the first fault. manifestFromJson has manifestRoot check the size, the
 * JSON syntax, keys repeated in one object (DuplicateKeys rescans the raw bytes) and the format
 * text. It then reads each section in turn into one AuditManifest through Reader and onlyKeys, so
 * an unknown key, a wrong type or an out-of-range number fails. Dates round-trip through
 * manifestDateText and manifestDateValue, which give each date and time a single spelling.
 */
#include "audit/AuditManifest.h"

#include "audit/AuditPackWriter.h"
#include "base/PrintableText.h"
#include "stats/VisitQuery.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <set>

namespace bresolan {

namespace {

// An absent date becomes JSON null, which the reader in readParameters turns back into
// std::nullopt.
QJsonValue dateValue(const std::optional<QDateTime> &value)
{
    return value ? QJsonValue(manifestDateText(*value)) : QJsonValue(QJsonValue::Null);
}

// The six figure keys are always written, but id and name only for provider rows. A row without an
// id gets a null id, which figureRow reads back as hasId false. The footer is written without id
// and name, and figureRow refuses them there through onlyKeys.
QJsonObject figureObject(const PackFigureRow &row, bool withProvider)
{
    QJsonObject object{{"totalBilled", row.totalBilled}, {"mcBilled", row.mcBilled},   {"pctBilled", row.pctBilled},
                       {"totalRender", row.totalRender}, {"mcRender", row.mcRender}, {"pctRender", row.pctRender}};
    if (withProvider) {
        object.insert("id", row.hasId ? QJsonValue(row.id) : QJsonValue(QJsonValue::Null));
        object.insert("name", row.name);
    }
    return object;
}

// Every refusal in this file goes through here except the newer-format case in manifestRoot, so
// each is a ManifestError of kind NotAPack whose text starts with "not an audit pack: ".
[[noreturn]] void notAPack(const QString &why)
{
    throw ManifestError(ManifestError::NotAPack, QStringLiteral("not an audit pack: %1").arg(why));
}

// Reads values out of the manifest's JSON, each checked; `where` names the value in a reason.
class Reader
{
public:
    static QJsonObject object(const QJsonObject &parent, const char *key, const QString &where)
    {
        // A missing key yields an undefined QJsonValue, which is not an object, so absence and a
        // wrong type get the same refusal; the other Reader methods behave the same way.
        const QJsonValue value = parent.value(QLatin1String(key));
        if (!value.isObject())
            notAPack(QStringLiteral("manifest.json: %1 is not an object").arg(where));
        return value.toObject();
    }
    static QJsonArray array(const QJsonObject &parent, const char *key, const QString &where)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (!value.isArray())
            notAPack(QStringLiteral("manifest.json: %1 is not a list").arg(where));
        return value.toArray();
    }
    static QString text(const QJsonObject &parent, const char *key, const QString &where, bool nullable = false)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        // Only an explicit JSON null counts as empty. A missing key is undefined, not null, so it
        // is still refused below. Callers that must tell null from empty text look at the value
        // again, as readParameters does.
        if (nullable && value.isNull())
            return {};
        if (!value.isString())
            notAPack(QStringLiteral("manifest.json: %1 is not a text").arg(where));
        return value.toString();
    }
    // A whole number from `low` to `high`.
    static qint64 integer(const QJsonObject &parent, const char *key, const QString &where, qint64 low, qint64 high)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        // A value that is not a number turns into NaN, which the isfinite test refuses. The floor
        // test refuses fractions, so 3.0 passes and 3.5 fails. The bounds are compared as doubles;
        // kMaxSize (2^53) is exact there.
        const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!value.isDouble() || !std::isfinite(number) || std::floor(number) != number || number < double(low)
            || number > double(high))
            notAPack(QStringLiteral("manifest.json: %1 is not a whole number from %2 to %3").arg(where).arg(low).arg(high));
        // The number is whole and lies within low to high, so the cast loses nothing.
        return static_cast<qint64>(number);
    }
    static bool boolean(const QJsonObject &parent, const char *key, const QString &where)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (!value.isBool())
            notAPack(QStringLiteral("manifest.json: %1 is not true or false").arg(where));
        return value.toBool();
    }
};

// Refuses an object holding a key this program does not write there.
void onlyKeys(const QJsonObject &object, const QString &where, std::initializer_list<const char *> keys)
{
    // The first key not in the allowed list refuses the whole object; an empty object always
    // passes.
    for (const QString &key : object.keys()) {
        bool known = false;
        for (const char *allowed : keys)
            known = known || key == QLatin1String(allowed);
        // The reason names the key's full path, such as "database.extra" for an unknown key under
        // database, cut to 200 characters and passed through printableText before it enters the
        // message.
        if (!known)
            notAPack(QStringLiteral("manifest.json: \"%1\" is not a key of a pack's manifest")
                         .arg(printableText((where.isEmpty() ? key : where + u'.' + key).left(200))));
    }
}

// Finds a key written twice in one object of the JSON text (the JSON reader keeps the last one,
// while other readers show the first): the path of the first such key, or empty. The text is
// readable JSON already; the scan only follows its structure.
class DuplicateKeys
{
public:
    // Only a reference to the bytes is kept, so json must outlive the scanner; manifestRoot keeps
    // both in one scope.
    explicit DuplicateKeys(const QByteArray &json) : m_json(json) {}
    // No manifest of a pack nests more than a few levels; deeper ends the scan.
    static constexpr int kMaxDepth = 64;
    // Makes a single pass from the first byte. The result is a path such as "database.name" or
    // "files[1].name", or empty when no object repeats a key or when the scan stopped too deep.
    QString find()
    {
        value(QString(), 0);
        return m_found;
    }
    // When this is true, an empty result from find says nothing about duplicates, so manifestRoot
    // checks it before trusting find.
    bool tooDeep() const { return m_tooDeep; }

private:
    void space()
    {
        // Skips only the four whitespace bytes JSON allows.
        while (m_at < m_json.size() && (m_json[m_at] == ' ' || m_json[m_at] == '\t' || m_json[m_at] == '\n' || m_json[m_at] == '\r'))
            ++m_at;
    }
    QString string()
    {
        ++m_at; // the opening quote
        QString text;
        QByteArray run;
        while (m_at < m_json.size() && m_json[m_at] != '"') {
            if (m_json[m_at] != '\\') {
                run += m_json[m_at++];
                continue;
            }
            text += QString::fromUtf8(run);
            run.clear();
            // An escape at the very end of the text reads as '\0', and the loop then ends because
            // m_at is past the end.
            const char escape = m_at + 1 < m_json.size() ? m_json[m_at + 1] : '\0';
            m_at += 2;
            switch (escape) {
            case 'b': text += u'\b'; break;
            case 'f': text += u'\f'; break;
            case 'n': text += u'\n'; break;
            case 'r': text += u'\r'; break;
            case 't': text += u'\t'; break;
            case 'u':
                text += QChar(char16_t(m_json.mid(m_at, 4).toUShort(nullptr, 16)));
                m_at += 4;
                break;
            // Covers the escaped quote, backslash and slash, each of which stands for its own
            // character.
            default: text += QLatin1Char(escape); break;
            }
        }
        ++m_at; // the closing quote
        return text + QString::fromUtf8(run);
    }
    // Strings, objects and arrays are walked. Anything else (a number, true, false or null) is
    // skipped up to the next delimiter or whitespace.
    void value(const QString &path, int depth)
    {
        space();
        // The root value has depth 0, and each value inside an object or array is one deeper, so
        // the scan stops at a value nested 65 levels down.
        if (depth > kMaxDepth) {
            m_tooDeep = true;
            m_at = m_json.size(); // every enclosing loop ends here
            return;
        }
        // Once a duplicate is found, every further call returns at once, so the scan unwinds
        // without reading more.
        if (m_at >= m_json.size() || !m_found.isEmpty())
            return;
        const char c = m_json[m_at];
        if (c == '"') {
            string();
        } else if (c == '{') {
            object(path, depth);
        } else if (c == '[') {
            array(path, depth);
        } else {
            while (m_at < m_json.size() && !QByteArrayView(",}] \t\r\n").contains(m_json[m_at]))
                ++m_at;
        }
    }
    // An object's keys, each once, and their values.
    void object(const QString &path, int depth)
    {
        ++m_at;
        // Each object gets its own set, so the same key in two sibling objects, such as two
        // entries of files, is not a duplicate.
        std::set<QString> keys;
        for (;;) {
            space();
            if (m_at >= m_json.size() || m_json[m_at] == '}') {
                // On text cut short this steps one past the end; every read first checks m_at
                // against the size, so that is harmless.
                ++m_at;
                return;
            }
            if (m_json[m_at] == ',') {
                ++m_at;
                continue;
            }
            const QString key = string();
            const QString keyPath = path.isEmpty() ? key : path + u'.' + key;
            // With {"a":1,"a":2} the second insert fails and m_found becomes "a"; nested under
            // database it would be "database.a".
            if (!keys.insert(key).second) {
                m_found = keyPath;
                return;
            }
            space();
            // The colon is assumed to follow right after the whitespace, which holds because
            // QJsonDocument has already accepted the text.
            ++m_at; // the colon
            value(keyPath, depth + 1);
            if (!m_found.isEmpty())
                return;
        }
    }
    void array(const QString &path, int depth)
    {
        ++m_at;
        // A comma is consumed in the same turn as the element after it, so index matches the
        // element's position in the array.
        for (int index = 0;; ++index) {
            space();
            if (m_at >= m_json.size() || m_json[m_at] == ']') {
                ++m_at;
                return;
            }
            if (m_json[m_at] == ',')
                ++m_at;
            const qsizetype before = m_at;
            // Element paths read like "files[2]"; an element of a root array would be "[0]".
            value(QStringLiteral("%1[%2]").arg(path).arg(index), depth + 1);
            if (!m_found.isEmpty())
                return;
            if (m_at == before) // not JSON the reader accepted; the scan still ends
                ++m_at;
        }
    }

    const QByteArray &m_json;
    // The byte offset of the next byte to read. It can run past the end on truncated text, which
    // every read guards against.
    qsizetype m_at = 0;
    QString m_found; // the first key written twice
    bool m_tooDeep = false;
};

// Counts and ids are held to qint32's range.
constexpr qint64 kMaxCount = std::numeric_limits<qint32>::max();
constexpr qint64 kMaxSize = qint64(1) << 53; // exact in a JSON number

// Reads back what figureObject writes: withProvider is true for the rows of figures.providers and
// false for the footer. A missing id is undefined rather than null, so hasId becomes true and
// Reader::integer then refuses the row.
PackFigureRow figureRow(const QJsonObject &object, const QString &where, bool withProvider)
{
    PackFigureRow row;
    if (withProvider) {
        onlyKeys(object, where, {"id", "name", "totalBilled", "mcBilled", "pctBilled", "totalRender", "mcRender", "pctRender"});
        row.hasId = !object.value(QLatin1String("id")).isNull();
        if (row.hasId)
            row.id = static_cast<qint32>(Reader::integer(object, "id", where + QStringLiteral(".id"),
                                                         std::numeric_limits<qint32>::min(), kMaxCount));
        row.name = Reader::text(object, "name", where + QStringLiteral(".name"));
    } else {
        onlyKeys(object, where, {"totalBilled", "mcBilled", "pctBilled", "totalRender", "mcRender", "pctRender"});
    }
    row.totalBilled = Reader::integer(object, "totalBilled", where + QStringLiteral(".totalBilled"), 0, kMaxCount);
    row.mcBilled = Reader::integer(object, "mcBilled", where + QStringLiteral(".mcBilled"), 0, kMaxCount);
    // Percentages stay as the text that was written; they are not parsed or checked against the
    // counts.
    row.pctBilled = Reader::text(object, "pctBilled", where + QStringLiteral(".pctBilled"));
    row.totalRender = Reader::integer(object, "totalRender", where + QStringLiteral(".totalRender"), 0, kMaxCount);
    row.mcRender = Reader::integer(object, "mcRender", where + QStringLiteral(".mcRender"), 0, kMaxCount);
    row.pctRender = Reader::text(object, "pctRender", where + QStringLiteral(".pctRender"));
    return row;
}

} // namespace

// QByteArray::toHex yields 64 lower-case digits, which is exactly the form isSha256Hex accepts.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Midnight is written as the bare date; 14:30:00 becomes "T14:30:00", and 14:30:00 with 250 ms
// becomes "T14:30:00.250". No time zone is written; manifestDateValue reads the text as UTC.
QString manifestDateText(const QDateTime &value)
{
    const QTime time = value.time();
    if (time == QTime(0, 0))
        return value.date().toString(Qt::ISODate);
    return value.date().toString(Qt::ISODate) + u'T'
           + time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

std::optional<QDateTime> manifestDateValue(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{3}))?)?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Without a time part, captures 4 to 7 are empty and toInt gives 0, so the time is midnight. A
    // month of 13 or an hour of 24 fails isValid below.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).toInt());
    // An explicit "T00:00:00" or "T00:00:00.000" is refused because manifestDateText never writes
    // it, which keeps one spelling per value.
    if (!date.isValid() || !time.isValid() || (match.hasCaptured(4) && time == QTime(0, 0)))
        return std::nullopt; // midnight is written without a time
    return QDateTime(date, time, Qt::UTC);
}

QDateTime AuditManifest::created() const
{
    // Only the whole-second form ending in Z is accepted; an offset or fractional seconds give an
    // invalid QDateTime, which readProgramAndCreated refuses.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(createdUtc).hasMatch())
        return {};
    return QDateTime::fromString(createdUtc, Qt::ISODate).toUTC();
}

// The keys written here must match the onlyKeys lists in the readers below, or a pack this program
// writes would be refused when read back. QJsonObject keeps its keys sorted, so the output lists
// them alphabetically rather than in this order.
QByteArray AuditManifest::toJson() const
{
    QJsonArray providerArray;
    for (const PackFigureRow &row : providers)
        providerArray.append(figureObject(row, true));
    QJsonArray fileArray;
    for (const PackFile &file : files)
        fileArray.append(QJsonObject{{"name", file.name}, {"size", file.size}, {"sha256", file.sha256}});
    QJsonObject database{{"name", databaseName}, {"serverVersion", serverVersion}, {"odsVersion", odsVersion},
                         {"pageSize", pageSize}, {"dialect", dialect}, {"created", databaseCreated}};
    if (backup) {
        // Empty text is written as null, which the nullable reads in backupSource turn back into
        // empty text; programRevision is handled the same way.
        const auto textOrNull = [](const QString &text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
        database.insert("backup", QJsonObject{{"file", backup->file}, {"size", backup->size}, {"sha256", backup->sha256},
                                              {"databaseName", textOrNull(backup->databaseName)},
                                              {"made", textOrNull(backup->madeAt)}});
    }
    const QJsonObject root{
        {"format", formatText()},
        {"program", QJsonObject{{"name", programName}, {"version", programVersion},
                                {"revision", programRevision.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(programRevision)}}},
        {"created", QJsonObject{{"utc", createdUtc}, {"timeZone", timeZone}}},
        {"parameters", QJsonObject{{"from", dateValue(from)}, {"to", dateValue(to)}, {"all", all}, {"locale", locale}}},
        {"database", database},
        {"statement", QJsonObject{{"text", statementText}, {"sha256", statementSha256}}},
        {"figures", QJsonObject{{"providers", providerArray}, {"footer", figureObject(footer, false)}}},
        {"visits", visits},
        {"visitColumns", QJsonArray::fromStringList(visitColumns)},
        {"files", fileArray},
    };
    // Indented output keeps the manifest readable as a text file; the reader accepts any
    // whitespace.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

bool isSha256Hex(const QString &text)
{
    // Upper-case digits are refused, so each digest has a single spelling, the one sha256Hex
    // writes.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

// The manifest's root object once its size, its JSON, its keys written once and its format are
// checked.
QJsonObject manifestRoot(const QByteArray &json)
{
    // The size is checked before parsing, so an oversized file is neither parsed nor scanned.
    if (json.size() > AuditManifest::kMaxBytes)
        notAPack(QStringLiteral("manifest.json is larger than %1 bytes").arg(AuditManifest::kMaxBytes));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The root must be an object; an array or a single value at the top is refused here.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        notAPack(QStringLiteral("manifest.json is not readable JSON"));
    const QJsonObject root = document.object();
    // The scan runs only after QJsonDocument has accepted the text, because DuplicateKeys relies
    // on well-formed JSON.
    DuplicateKeys keys(json);
    const QString duplicate = keys.find();
    // Checked before the duplicate result, because a scan that stopped early may have missed a
    // repeated key.
    if (keys.tooDeep())
        notAPack(QStringLiteral("manifest.json nests deeper than %1 levels, which a pack's manifest never does")
                     .arg(DuplicateKeys::kMaxDepth));
    if (!duplicate.isEmpty())
        notAPack(QStringLiteral("manifest.json: %1 is written twice").arg(printableText(duplicate.left(200))));
    const QJsonValue formatValue = root.value("format");
    if (!formatValue.isString())
        notAPack(QStringLiteral("manifest.json names no pack format"));
    const QString format = formatValue.toString();
    // Any other text of the form "bresolan-audit-pack/" followed by a number without a leading
    // zero is reported as UnsupportedFormat; every other format text is NotAPack.
    if (format != AuditManifest::formatText()) {
        static const QRegularExpression newer(QStringLiteral("^bresolan-audit-pack/[1-9][0-9]{0,8}$"));
        if (newer.match(format).hasMatch())
            throw ManifestError(ManifestError::UnsupportedFormat,
                                QStringLiteral("not an audit pack: format \"%1\" is newer than this program reads (%2)")
                                    .arg(printableText(format), AuditManifest::formatText()));
        notAPack(QStringLiteral("format \"%1\" is not \"%2\"").arg(printableText(format), AuditManifest::formatText()));
    }
    // The top-level keys are checked only after the format, so a pack in another format is
    // reported by its format even if it has other keys.
    onlyKeys(root, QString(), {"format", "program", "created", "parameters", "database", "statement", "figures", "visits",
                               "visitColumns", "files"});
    return root;
}

void readProgramAndCreated(const QJsonObject &root, AuditManifest &m)
{
    const QJsonObject program = Reader::object(root, "program", QStringLiteral("program"));
    onlyKeys(program, QStringLiteral("program"), {"name", "version", "revision"});
    m.programName = Reader::text(program, "name", QStringLiteral("program.name"));
    m.programVersion = Reader::text(program, "version", QStringLiteral("program.version"));
    // A null revision becomes empty text, the value toJson writes as null.
    m.programRevision = Reader::text(program, "revision", QStringLiteral("program.revision"), true);
    const QJsonObject created = Reader::object(root, "created", QStringLiteral("created"));
    onlyKeys(created, QStringLiteral("created"), {"utc", "timeZone"});
    m.createdUtc = Reader::text(created, "utc", QStringLiteral("created.utc"));
    // created() returns an invalid value for any text not in its exact whole-second UTC form.
    if (!m.created().isValid())
        notAPack(QStringLiteral("manifest.json: created.utc is not a UTC date and time"));
    m.timeZone = Reader::text(created, "timeZone", QStringLiteral("created.timeZone"));
}

void readParameters(const QJsonObject &root, AuditManifest &m)
{
    const QJsonObject parameters = Reader::object(root, "parameters", QStringLiteral("parameters"));
    onlyKeys(parameters, QStringLiteral("parameters"), {"from", "to", "all", "locale"});
    // The nullable read first refuses anything that is neither text nor null. Null then means no
    // date, while an empty or malformed text fails manifestDateValue.
    const auto date = [&](const char *key) -> std::optional<QDateTime> {
        const QString where = QStringLiteral("parameters.") + QLatin1String(key);
        const QString text = Reader::text(parameters, key, where, true);
        if (parameters.value(QLatin1String(key)).isNull())
            return std::nullopt;
        const std::optional<QDateTime> value = manifestDateValue(text);
        if (!value)
            notAPack(QStringLiteral("manifest.json: %1 is not a date").arg(where));
        return value;
    };
    m.from = date("from");
    m.to = date("to");
    m.all = Reader::boolean(parameters, "all", QStringLiteral("parameters.all"));
    m.locale = Reader::text(parameters, "locale", QStringLiteral("parameters.locale"));
}

PackBackupSource backupSource(const QJsonObject &database)
{
    const QJsonObject backup = Reader::object(database, "backup", QStringLiteral("database.backup"));
    onlyKeys(backup, QStringLiteral("database.backup"), {"file", "size", "sha256", "databaseName", "made"});
    PackBackupSource source;
    source.file = Reader::text(backup, "file", QStringLiteral("database.backup.file"));
    // An empty file name is refused, although an empty databaseName or made is allowed through
    // null.
    if (source.file.isEmpty())
        notAPack(QStringLiteral("manifest.json: database.backup.file is empty"));
    // Sizes may reach 2^53, the largest whole number a JSON double holds exactly.
    source.size = Reader::integer(backup, "size", QStringLiteral("database.backup.size"), 0, kMaxSize);
    source.sha256 = Reader::text(backup, "sha256", QStringLiteral("database.backup.sha256"));
    if (!isSha256Hex(source.sha256))
        notAPack(QStringLiteral("manifest.json: database.backup.sha256 is not a SHA-256 in lower-case hex"));
    source.databaseName = Reader::text(backup, "databaseName", QStringLiteral("database.backup.databaseName"), true);
    source.madeAt = Reader::text(backup, "made", QStringLiteral("database.backup.made"), true);
    return source;
}

void readDatabase(const QJsonObject &root, AuditManifest &m)
{
    const QJsonObject database = Reader::object(root, "database", QStringLiteral("database"));
    onlyKeys(database, QStringLiteral("database"), {"name", "serverVersion", "odsVersion", "pageSize", "dialect", "created", "backup"});
    m.databaseName = Reader::text(database, "name", QStringLiteral("database.name"));
    m.serverVersion = Reader::text(database, "serverVersion", QStringLiteral("database.serverVersion"));
    m.odsVersion = Reader::text(database, "odsVersion", QStringLiteral("database.odsVersion"));
    m.pageSize = int(Reader::integer(database, "pageSize", QStringLiteral("database.pageSize"), 0, kMaxCount));
    // Only dialects 0 to 3 are accepted.
    m.dialect = int(Reader::integer(database, "dialect", QStringLiteral("database.dialect"), 0, 3));
    m.databaseCreated = Reader::text(database, "created", QStringLiteral("database.created"));
    // The backup object is optional, but when the key is present it must be a well-formed object.
    if (database.contains(QLatin1String("backup")))
        m.backup = backupSource(database);
}

void readStatement(const QJsonObject &root, AuditManifest &m)
{
    const QJsonObject statement = Reader::object(root, "statement", QStringLiteral("statement"));
    m.statementText = Reader::text(statement, "text", QStringLiteral("statement.text"));
    m.statementSha256 = Reader::text(statement, "sha256", QStringLiteral("statement.sha256"));
    onlyKeys(statement, QStringLiteral("statement"), {"text", "sha256"});
    // The one statement this program runs; a pack can hold no other.
    if (m.statementText != VisitQuery::statementText())
        notAPack(QStringLiteral("manifest.json: statement.text is not the statement this program runs"));
    // The digest is checked against the UTF-8 bytes of the text, the same bytes toJson's writer
    // hashed through sha256Hex.
    if (m.statementSha256 != sha256Hex(m.statementText.toUtf8()))
        notAPack(QStringLiteral("manifest.json: statement.sha256 is not the SHA-256 of statement.text"));
}

void readFigures(const QJsonObject &root, AuditManifest &m)
{
    const QJsonObject figures = Reader::object(root, "figures", QStringLiteral("figures"));
    onlyKeys(figures, QStringLiteral("figures"), {"providers", "footer"});
    const QJsonArray providers = Reader::array(figures, "providers", QStringLiteral("figures.providers"));
    // A provider table may hold an id twice, or rows without one (a view, a table without a
    // key): the figures list every row the grid shows, in its order.
    for (qsizetype i = 0; i < providers.size(); ++i) {
        const QString where = QStringLiteral("figures.providers[%1]").arg(i);
        if (!providers.at(i).isObject())
            notAPack(QStringLiteral("manifest.json: %1 is not an object").arg(where));
        // Rows keep their order in the file, so m.providers lists them as the grid showed them.
        m.providers << figureRow(providers.at(i).toObject(), where, true);
    }
    // The footer is read with withProvider false, so an id or name key in it is refused.
    m.footer = figureRow(Reader::object(figures, "footer", QStringLiteral("figures.footer")), QStringLiteral("figures.footer"), false);
}

void readVisitColumns(const QJsonObject &root, AuditManifest &m)
{
    const QJsonArray columns = Reader::array(root, "visitColumns", QStringLiteral("visitColumns"));
    // The column count is capped before the loop, which also bounds the linear contains() check
    // below.
    if (columns.size() > AuditManifest::kMaxVisitColumns)
        notAPack(QStringLiteral("manifest.json: visitColumns lists more than %1 columns").arg(AuditManifest::kMaxVisitColumns));
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString where = QStringLiteral("visitColumns[%1]").arg(i);
        if (!columns.at(i).isString())
            notAPack(QStringLiteral("manifest.json: %1 is not a text").arg(where));
        const QString name = columns.at(i).toString();
        // The length limit is measured in UTF-8 bytes, not characters.
        if (name.isEmpty() || name.toUtf8().size() > AuditManifest::kMaxColumnNameBytes)
            notAPack(QStringLiteral("manifest.json: %1 is not a column name of at most %2 bytes")
                         .arg(where).arg(AuditManifest::kMaxColumnNameBytes));
        if (m.visitColumns.contains(name))
            notAPack(QStringLiteral("manifest.json: %1 names column \"%2\" again").arg(where, printableText(name)));
        m.visitColumns << name;
    }
}

void readFiles(const QJsonObject &root, AuditManifest &m)
{
    const QJsonArray files = Reader::array(root, "files", QStringLiteral("files"));
    std::set<QString> names;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString where = QStringLiteral("files[%1]").arg(i);
        if (!files.at(i).isObject())
            notAPack(QStringLiteral("manifest.json: %1 is not an object").arg(where));
        const QJsonObject file = files.at(i).toObject();
        onlyKeys(file, where, {"name", "size", "sha256"});
        PackFile entry;
        entry.name = Reader::text(file, "name", where + QStringLiteral(".name"));
        // Only names from auditPackFiles are allowed, and each may appear once.
        if (!auditPackFiles().contains(entry.name))
            notAPack(QStringLiteral("manifest.json: %1.name \"%2\" is not a file of an audit pack")
                         .arg(where, printableText(entry.name)));
        if (names.count(entry.name))
            notAPack(QStringLiteral("manifest.json lists \"%1\" twice").arg(printableText(entry.name)));
        names.insert(entry.name);
        entry.size = Reader::integer(file, "size", where + QStringLiteral(".size"), 0, kMaxSize);
        entry.sha256 = Reader::text(file, "sha256", where + QStringLiteral(".sha256"));
        if (!isSha256Hex(entry.sha256))
            notAPack(QStringLiteral("manifest.json: %1.sha256 is not a SHA-256 in lower-case hex").arg(where));
        m.files << entry;
    }
    // Together with the checks above, files holds exactly the set auditPackFiles names, in any
    // order.
    for (const QString &name : auditPackFiles())
        if (!names.count(name))
            notAPack(QStringLiteral("manifest.json: files does not list %1").arg(name));
}

} // namespace

// Returns a fully filled manifest or throws. The order of the section reads decides which fault is
// reported when a manifest has several.
AuditManifest manifestFromJson(const QByteArray &json)
{
    const QJsonObject root = manifestRoot(json);
    AuditManifest m;
    readProgramAndCreated(root, m);
    readParameters(root, m);
    readDatabase(root, m);
    readStatement(root, m);
    readFigures(root, m);
    // visits may reach 2^53, so the whole number stays exact in the JSON.
    m.visits = Reader::integer(root, "visits", QStringLiteral("visits"), 0, kMaxSize);
    readVisitColumns(root, m);
    readFiles(root, m);
    return m;
}

} // namespace bresolan
