#include "AuditManifest.h"

#include "PackNames.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <set>

namespace {

QJsonValue dateValue(const std::optional<QDateTime> &value)
{
    return value ? QJsonValue(manifestDateText(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonObject figureObject(const PackFigureRow &row, bool withProvider)
{
    QJsonObject object{{"totalBilled", row.totalBilled}, {"mcBilled", row.mcBilled},   {"pctBilled", row.pctBilled},
                       {"totalRender", row.totalRender}, {"mcRender", row.mcRender}, {"pctRender", row.pctRender}};
    if (withProvider) {
        object.insert("id", row.id);
        object.insert("name", row.name);
    }
    return object;
}

[[noreturn]] void notAPack(const QString &why)
{
    throw ManifestError{ManifestError::NotAPack, QStringLiteral("not an audit pack: %1").arg(why)};
}

// Reads values out of the manifest's JSON, each checked; `where` names the value in a reason.
class Reader
{
public:
    static QJsonObject object(const QJsonObject &parent, const char *key, const QString &where)
    {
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
        const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!value.isDouble() || !std::isfinite(number) || std::floor(number) != number || number < double(low)
            || number > double(high))
            notAPack(QStringLiteral("manifest.json: %1 is not a whole number from %2 to %3").arg(where).arg(low).arg(high));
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

constexpr qint64 kMaxCount = std::numeric_limits<qint32>::max();
constexpr qint64 kMaxSize = qint64(1) << 53; // exact in a JSON number

PackFigureRow figureRow(const QJsonObject &object, const QString &where, bool withProvider)
{
    PackFigureRow row;
    if (withProvider) {
        row.id = static_cast<qint32>(Reader::integer(object, "id", where + QStringLiteral(".id"),
                                                     std::numeric_limits<qint32>::min(), kMaxCount));
        row.name = Reader::text(object, "name", where + QStringLiteral(".name"));
    }
    row.totalBilled = Reader::integer(object, "totalBilled", where + QStringLiteral(".totalBilled"), 0, kMaxCount);
    row.mcBilled = Reader::integer(object, "mcBilled", where + QStringLiteral(".mcBilled"), 0, kMaxCount);
    row.pctBilled = Reader::text(object, "pctBilled", where + QStringLiteral(".pctBilled"));
    row.totalRender = Reader::integer(object, "totalRender", where + QStringLiteral(".totalRender"), 0, kMaxCount);
    row.mcRender = Reader::integer(object, "mcRender", where + QStringLiteral(".mcRender"), 0, kMaxCount);
    row.pctRender = Reader::text(object, "pctRender", where + QStringLiteral(".pctRender"));
    return row;
}

} // namespace

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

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
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).toInt());
    if (!date.isValid() || !time.isValid() || (match.hasCaptured(4) && time == QTime(0, 0)))
        return std::nullopt; // midnight is written without a time
    return QDateTime(date, time, Qt::UTC);
}

QDateTime AuditManifest::created() const
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(createdUtc).hasMatch())
        return {};
    return QDateTime::fromString(createdUtc, Qt::ISODate).toUTC();
}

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
        {"files", fileArray},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

AuditManifest manifestFromJson(const QByteArray &json)
{
    if (json.size() > AuditManifest::kMaxBytes)
        notAPack(QStringLiteral("manifest.json is larger than %1 bytes").arg(AuditManifest::kMaxBytes));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        notAPack(QStringLiteral("manifest.json is not readable JSON"));
    const QJsonObject root = document.object();
    const QJsonValue formatValue = root.value("format");
    if (!formatValue.isString())
        notAPack(QStringLiteral("manifest.json names no pack format"));
    const QString format = formatValue.toString();
    if (format != AuditManifest::formatText()) {
        static const QRegularExpression newer(QStringLiteral("^bresolan-audit-pack/[1-9][0-9]{0,8}$"));
        if (newer.match(format).hasMatch())
            throw ManifestError{ManifestError::UnsupportedFormat,
                                QStringLiteral("not an audit pack: format \"%1\" is newer than this program reads (%2)")
                                    .arg(printableText(format), AuditManifest::formatText())};
        notAPack(QStringLiteral("format \"%1\" is not \"%2\"").arg(printableText(format), AuditManifest::formatText()));
    }

    AuditManifest m;
    const QJsonObject program = Reader::object(root, "program", QStringLiteral("program"));
    m.programName = Reader::text(program, "name", QStringLiteral("program.name"));
    m.programVersion = Reader::text(program, "version", QStringLiteral("program.version"));
    m.programRevision = Reader::text(program, "revision", QStringLiteral("program.revision"), true);
    const QJsonObject created = Reader::object(root, "created", QStringLiteral("created"));
    m.createdUtc = Reader::text(created, "utc", QStringLiteral("created.utc"));
    if (!m.created().isValid())
        notAPack(QStringLiteral("manifest.json: created.utc is not a UTC date and time"));
    m.timeZone = Reader::text(created, "timeZone", QStringLiteral("created.timeZone"));
    const QJsonObject parameters = Reader::object(root, "parameters", QStringLiteral("parameters"));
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
    const QJsonObject database = Reader::object(root, "database", QStringLiteral("database"));
    m.databaseName = Reader::text(database, "name", QStringLiteral("database.name"));
    m.serverVersion = Reader::text(database, "serverVersion", QStringLiteral("database.serverVersion"));
    m.odsVersion = Reader::text(database, "odsVersion", QStringLiteral("database.odsVersion"));
    m.pageSize = int(Reader::integer(database, "pageSize", QStringLiteral("database.pageSize"), 0, kMaxCount));
    m.dialect = int(Reader::integer(database, "dialect", QStringLiteral("database.dialect"), 0, 3));
    m.databaseCreated = Reader::text(database, "created", QStringLiteral("database.created"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (database.contains(QLatin1String("backup"))) {
        const QJsonObject backup = Reader::object(database, "backup", QStringLiteral("database.backup"));
        PackBackupSource source;
        source.file = Reader::text(backup, "file", QStringLiteral("database.backup.file"));
        if (source.file.isEmpty())
            notAPack(QStringLiteral("manifest.json: database.backup.file is empty"));
        source.size = Reader::integer(backup, "size", QStringLiteral("database.backup.size"), 0, kMaxSize);
        source.sha256 = Reader::text(backup, "sha256", QStringLiteral("database.backup.sha256"));
        if (!hex.match(source.sha256).hasMatch())
            notAPack(QStringLiteral("manifest.json: database.backup.sha256 is not a SHA-256 in lower-case hex"));
        source.databaseName = Reader::text(backup, "databaseName", QStringLiteral("database.backup.databaseName"), true);
        source.madeAt = Reader::text(backup, "made", QStringLiteral("database.backup.made"), true);
        m.backup = source;
    }
    const QJsonObject statement = Reader::object(root, "statement", QStringLiteral("statement"));
    m.statementText = Reader::text(statement, "text", QStringLiteral("statement.text"));
    m.statementSha256 = Reader::text(statement, "sha256", QStringLiteral("statement.sha256"));
    const QJsonObject figures = Reader::object(root, "figures", QStringLiteral("figures"));
    const QJsonArray providers = Reader::array(figures, "providers", QStringLiteral("figures.providers"));
    std::set<qint32> ids; // ordered sets: no hash for a manifest's values to collide in
    for (qsizetype i = 0; i < providers.size(); ++i) {
        const QString where = QStringLiteral("figures.providers[%1]").arg(i);
        if (!providers.at(i).isObject())
            notAPack(QStringLiteral("manifest.json: %1 is not an object").arg(where));
        m.providers << figureRow(providers.at(i).toObject(), where, true);
        if (ids.count(m.providers.last().id))
            notAPack(QStringLiteral("manifest.json lists provider %1 twice").arg(m.providers.last().id));
        ids.insert(m.providers.last().id);
    }
    m.footer = figureRow(Reader::object(figures, "footer", QStringLiteral("figures.footer")), QStringLiteral("figures.footer"), false);
    m.visits = Reader::integer(root, "visits", QStringLiteral("visits"), 0, kMaxSize);
    const QJsonArray files = Reader::array(root, "files", QStringLiteral("files"));
    std::set<QString> names;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString where = QStringLiteral("files[%1]").arg(i);
        if (!files.at(i).isObject())
            notAPack(QStringLiteral("manifest.json: %1 is not an object").arg(where));
        const QJsonObject file = files.at(i).toObject();
        PackFile entry;
        entry.name = Reader::text(file, "name", where + QStringLiteral(".name"));
        if (!isPlainFileName(entry.name) || entry.name == QLatin1String("manifest.json"))
            notAPack(QStringLiteral("manifest.json: %1.name \"%2\" is not the name of a file in the pack")
                         .arg(where, printableText(entry.name)));
        if (names.count(entry.name))
            notAPack(QStringLiteral("manifest.json lists \"%1\" twice").arg(printableText(entry.name)));
        names.insert(entry.name);
        entry.size = Reader::integer(file, "size", where + QStringLiteral(".size"), 0, kMaxSize);
        entry.sha256 = Reader::text(file, "sha256", where + QStringLiteral(".sha256"));
        if (!hex.match(entry.sha256).hasMatch())
            notAPack(QStringLiteral("manifest.json: %1.sha256 is not a SHA-256 in lower-case hex").arg(where));
        m.files << entry;
    }
    return m;
}
