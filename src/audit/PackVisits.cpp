#include "PackVisits.h"

#include "PackFolder.h"
#include "PackNames.h"
#include "VisitCsv.h"


#include <algorithm>
#include <map>

namespace {

struct ProviderLines
{
    qint64 billed = 0, mcBilled = 0, rendered = 0, mcRendered = 0;
};

const QList<QByteArray> &medicaidTexts()
{
    static const QList<QByteArray> texts = {
        medicaidCarrierText(MedicaidCarrier::No).toUtf8(), medicaidCarrierText(MedicaidCarrier::Primary).toUtf8(),
        medicaidCarrierText(MedicaidCarrier::Other).toUtf8(), medicaidCarrierText(MedicaidCarrier::Both).toUtf8()};
    return texts;
}

[[noreturn]] void disagree(const QString &reason)
{
    throw VisitsDisagreement{QStringLiteral("visits.csv: ") + reason};
}

std::optional<bool> yesNo(const QByteArray &field)
{
    if (field == "Yes")
        return true;
    if (field == "No")
        return false;
    return std::nullopt;
}

QString shown(const QByteArray &field)
{
    return printableText(QString::fromUtf8(field.left(200)));
}

} // namespace

QStringList checkVisitsFile(const PackFileHandle &file, const AuditManifest &manifest, QCryptographicHash &hash)
{
    std::map<qint32, qsizetype> providerIndex; // ordered: no hash for a pack's values to collide in
    for (qsizetype i = 0; i < manifest.providers.size(); ++i)
        providerIndex.emplace(manifest.providers.at(i).id, i);
    std::vector<ProviderLines> lines(std::size_t(manifest.providers.size()));
    QStringList columns;
    qsizetype fieldCount = 0;
    qint64 records = 0;
    const QStringList fixedHeader = VisitCsvWriter::headerFields({});

    CsvRecordReader reader([&](const CsvRecordReader::Fields &fields) {
        if (records++ == 0) {
            for (qsizetype i = 0; i < kVisitFixedFields; ++i)
                if (fields.value(i) != fixedHeader.at(i).toUtf8())
                    disagree(QStringLiteral("the first line is not a visit list's header"));
            for (qsizetype i = kVisitFixedFields; i < fields.size(); ++i)
                columns << QString::fromUtf8(fields.at(i));
            fieldCount = fields.size();
            return;
        }
        const qint64 number = records - 1;
        if (number > manifest.visits)
            disagree(QStringLiteral("it holds more than the %1 visits the manifest says").arg(manifest.visits));
        if (fields.size() != fieldCount)
            disagree(QStringLiteral("visit %1 has %2 fields, the header %3").arg(number).arg(fields.size()).arg(fieldCount));
        bool ok = false;
        const qint32 id = QString::fromUtf8(fields.at(0)).toInt(&ok);
        const auto found = providerIndex.find(id);
        if (!ok || found == providerIndex.end())
            disagree(QStringLiteral("visit %1 is for provider \"%2\", which the figures do not list").arg(number).arg(shown(fields.at(0))));
        const qsizetype index = found->second;
        const PackFigureRow &provider = manifest.providers.at(index);
        if (fields.at(1) != provider.name.toUtf8())
            disagree(QStringLiteral("visit %1 names provider %2 \"%3\", the figures \"%4\"")
                         .arg(number).arg(id).arg(shown(fields.at(1)), printableText(provider.name)));
        const std::optional<bool> billed = yesNo(fields.at(2)), rendered = yesNo(fields.at(3));
        const qsizetype carrier = medicaidTexts().indexOf(fields.at(4));
        if (!billed || !rendered || carrier < 0 || (!*billed && !*rendered))
            disagree(QStringLiteral("visit %1 is not marked as a billed or rendered visit").arg(number));
        ProviderLines &counts = lines[std::size_t(index)];
        counts.billed += *billed;
        counts.rendered += *rendered;
        counts.mcBilled += *billed && carrier > 0;
        counts.mcRendered += *rendered && carrier > 0;
    });
    try {
        file.readPieces([&](QByteArrayView piece) {
            hash.addData(piece);
            reader.feed(piece);
        });
        reader.finish();
    } catch (const CsvFormatError &e) {
        disagree(QStringLiteral("record %1 is not CSV: %2").arg(e.record).arg(e.reason));
    }
    if (records == 0)
        disagree(QStringLiteral("it is empty"));
    if (records - 1 != manifest.visits)
        disagree(QStringLiteral("it holds %1 visits, the manifest says %2").arg(records - 1).arg(manifest.visits));
    for (qsizetype i = 0; i < manifest.providers.size(); ++i) {
        const PackFigureRow &p = manifest.providers.at(i);
        const ProviderLines &c = lines[std::size_t(i)];
        const auto check = [&](qint64 counted, qint64 figure, const char *marked, const char *caption) {
            if (counted != figure)
                disagree(QStringLiteral("provider %1 (%2) has %3 visits marked %4, its \"%5\" is %6")
                             .arg(p.id).arg(printableText(p.name)).arg(counted)
                             .arg(QString::fromUtf8(marked), QString::fromUtf8(caption)).arg(figure));
        };
        check(c.billed, p.totalBilled, "billed", "Total Billed");
        check(c.mcBilled, p.mcBilled, "billed and Medicaid", "MCD Billed");
        check(c.rendered, p.totalRender, "rendered", "Total Render");
        check(c.mcRendered, p.mcRender, "rendered and Medicaid", "MCD Render");
    }
    return columns;
}

VisitRecordKeys::Key VisitRecordKeys::keyOf(const QList<QByteArray> &fields)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &field : fields) {
        const quint64 size = quint64(field.size());
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        hash.addData(field);
    }
    const QByteArray digest = hash.result();
    Key key;
    std::copy_n(digest.constData(), key.size(), key.begin());
    return key;
}

VisitRecordKeys::VisitRecordKeys(const PackFileHandle &file, std::vector<qsizetype> packFields)
    : m_file(file), m_fields(std::move(packFields))
{
    bool header = true;
    CsvRecordReader reader([&](const CsvRecordReader::Fields &fields) {
        if (std::exchange(header, false))
            return;
        QList<QByteArray> chosen;
        for (const qsizetype f : m_fields)
            chosen << fields.value(f);
        m_keys.push_back(keyOf(chosen));
    });
    m_file.readPieces([&](QByteArrayView piece) { reader.feed(piece); });
    reader.finish();
    std::sort(m_keys.begin(), m_keys.end());
    m_taken.assign(m_keys.size(), false);
    m_untaken = qint64(m_keys.size());
}

bool VisitRecordKeys::take(const Key &key)
{
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    for (; it != m_keys.end() && *it == key; ++it) {
        const std::size_t i = std::size_t(it - m_keys.begin());
        if (!m_taken[i]) {
            m_taken[i] = true;
            --m_untaken;
            return true;
        }
    }
    return false;
}

QStringList VisitRecordKeys::untakenTexts(int limit) const
{
    QStringList texts;
    if (limit <= 0 || m_untaken == 0)
        return texts;
    // The untaken keys, each as often as it is left; the file is read again for their texts.
    std::vector<bool> shown(m_keys.size(), false);
    bool header = true;
    CsvRecordReader reader([&](const CsvRecordReader::Fields &fields) {
        if (std::exchange(header, false) || int(texts.size()) >= limit)
            return;
        QList<QByteArray> chosen;
        for (const qsizetype f : m_fields)
            chosen << fields.value(f);
        const Key key = keyOf(chosen);
        auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        for (; it != m_keys.end() && *it == key; ++it) {
            const std::size_t i = std::size_t(it - m_keys.begin());
            if (!m_taken[i] && !shown[i]) {
                shown[i] = true;
                texts << printableText(QString::fromUtf8(csvRecordText(chosen)));
                return;
            }
        }
    });
    m_file.readPieces([&](QByteArrayView piece) { reader.feed(piece); });
    reader.finish();
    return texts;
}

QList<QByteArray> visitLineFields(const VisitLine &line, const std::vector<qsizetype> &columns)
{
    const QStringList fixed = VisitCsvWriter::lineFields(VisitLine{line.addrId, line.sigName, line.billed, line.rendered,
                                                                   line.medicaid, {}});
    QList<QByteArray> fields;
    for (const QString &field : fixed)
        fields << field.toUtf8();
    for (const qsizetype c : columns)
        fields << line.values.value(c).toUtf8();
    return fields;
}
