#include "AuditManifest.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QJsonValue dateValue(const std::optional<QDate> &date)
{
    return date ? QJsonValue(date->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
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

PackFigureRow figureRow(const QJsonObject &object)
{
    PackFigureRow row;
    row.id = object.value("id").toInt();
    row.name = object.value("name").toString();
    row.totalBilled = object.value("totalBilled").toInteger();
    row.mcBilled = object.value("mcBilled").toInteger();
    row.pctBilled = object.value("pctBilled").toString();
    row.totalRender = object.value("totalRender").toInteger();
    row.mcRender = object.value("mcRender").toInteger();
    row.pctRender = object.value("pctRender").toString();
    return row;
}

[[noreturn]] void notAPack(const QString &why)
{
    throw ManifestError{ManifestError::NotAPack, QStringLiteral("not an audit pack: %1").arg(why)};
}

} // namespace

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray AuditManifest::toJson() const
{
    QJsonArray providerArray;
    for (const PackFigureRow &row : providers)
        providerArray.append(figureObject(row, true));
    QJsonArray fileArray;
    for (const PackFile &file : files)
        fileArray.append(QJsonObject{{"name", file.name}, {"size", file.size}, {"sha256", file.sha256}});
    const QJsonObject root{
        {"format", formatText()},
        {"program", QJsonObject{{"name", programName}, {"version", programVersion},
                                {"revision", programRevision.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(programRevision)}}},
        {"created", QJsonObject{{"utc", createdUtc}, {"timeZone", timeZone}}},
        {"parameters", QJsonObject{{"from", dateValue(from)}, {"to", dateValue(to)}, {"all", all}, {"locale", locale}}},
        {"database", QJsonObject{{"name", databaseName}, {"serverVersion", serverVersion}, {"odsVersion", odsVersion},
                                 {"pageSize", pageSize}, {"dialect", dialect}, {"created", databaseCreated}}},
        {"statement", QJsonObject{{"text", statementText}, {"sha256", statementSha256}}},
        {"figures", QJsonObject{{"providers", providerArray}, {"footer", figureObject(footer, false)}}},
        {"visits", visits},
        {"files", fileArray},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

AuditManifest manifestFromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        notAPack(QStringLiteral("manifest.json is not readable JSON"));
    const QJsonObject root = document.object();
    static const QRegularExpression format(QStringLiteral("^bresolan-audit-pack/(\\d+)$"));
    const QRegularExpressionMatch match = format.match(root.value("format").toString());
    if (!match.hasMatch())
        notAPack(QStringLiteral("manifest.json has no bresolan-audit-pack format"));
    if (match.captured(1).toInt() != AuditManifest::kFormatVersion)
        throw ManifestError{ManifestError::UnsupportedFormat,
                            QStringLiteral("unsupported pack format %1").arg(match.captured(0))};

    AuditManifest m;
    const QJsonObject program = root.value("program").toObject();
    m.programName = program.value("name").toString();
    m.programVersion = program.value("version").toString();
    m.programRevision = program.value("revision").toString();
    const QJsonObject created = root.value("created").toObject();
    m.createdUtc = created.value("utc").toString();
    m.timeZone = created.value("timeZone").toString();
    const QJsonObject parameters = root.value("parameters").toObject();
    const auto date = [](const QJsonValue &value) -> std::optional<QDate> {
        if (value.isNull())
            return std::nullopt;
        const QDate d = QDate::fromString(value.toString(), Qt::ISODate);
        if (!d.isValid())
            notAPack(QStringLiteral("a date in manifest.json is not a date"));
        return d;
    };
    m.from = date(parameters.value("from"));
    m.to = date(parameters.value("to"));
    m.all = parameters.value("all").toBool();
    m.locale = parameters.value("locale").toString();
    const QJsonObject database = root.value("database").toObject();
    m.databaseName = database.value("name").toString();
    m.serverVersion = database.value("serverVersion").toString();
    m.odsVersion = database.value("odsVersion").toString();
    m.pageSize = database.value("pageSize").toInt();
    m.dialect = database.value("dialect").toInt();
    m.databaseCreated = database.value("created").toString();
    const QJsonObject statement = root.value("statement").toObject();
    m.statementText = statement.value("text").toString();
    m.statementSha256 = statement.value("sha256").toString();
    const QJsonObject figures = root.value("figures").toObject();
    for (const QJsonValue &row : figures.value("providers").toArray())
        m.providers << figureRow(row.toObject());
    m.footer = figureRow(figures.value("footer").toObject());
    m.visits = root.value("visits").toInteger();
    if (!root.value("files").isArray())
        notAPack(QStringLiteral("manifest.json lists no files"));
    for (const QJsonValue &value : root.value("files").toArray()) {
        const QJsonObject file = value.toObject();
        m.files << PackFile{file.value("name").toString(), file.value("size").toInteger(), file.value("sha256").toString()};
    }
    return m;
}
