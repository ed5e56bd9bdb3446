/*
 * Checks a pack's visits.csv against the manifest's figures, then matches its records with the
 * database's lines. checkVisitsFile streams the file once through CsvRecordReader, feeding the
 * caller's hash as well. It checks the header and each record's fixed fields, tallies four counts
 * per provider and compares them with the sums of the manifest's rows. VisitRecordKeys reduces
 * each record to a sorted key over the chosen fields; take consumes one key per database line, and
 * untakenTexts reads the file again to show what is left. Every reading hashes the file against
 * the digest it was given.
 */
#include "audit/PackVisits.h"

#include "audit/PackFolder.h"
#include "base/PrintableText.h"
#include "audit/VisitCsv.h"


#include <algorithm>
#include <map>

namespace bresolan {

namespace {

// Counts of visits marked billed, billed with Medicaid, rendered, and rendered with Medicaid; this
// holds the manifest's figures and also what the file shows.
struct ProviderLines
{
    qint64 billed = 0, mcBilled = 0, rendered = 0, mcRendered = 0;
};

// In the order No, Primary, Other, Both, so any index above 0 means some Medicaid carrier.
const QList<QByteArray> &medicaidTexts()
{
    static const QList<QByteArray> texts = {
        medicaidCarrierText(MedicaidCarrier::No).toUtf8(), medicaidCarrierText(MedicaidCarrier::Primary).toUtf8(),
        medicaidCarrierText(MedicaidCarrier::Other).toUtf8(), medicaidCarrierText(MedicaidCarrier::Both).toUtf8()};
    return texts;
}

[[noreturn]] void disagree(const QString &reason)
{
    throw VisitsDisagreement(QStringLiteral("visits.csv: ") + reason);
}

std::optional<bool> yesNo(const QByteArray &field)
{
    if (field == "Yes")
        return true;
    if (field == "No")
        return false;
    return std::nullopt;
}

// At most 200 bytes of a field are quoted, escaped, so a long field cannot swell the message.
QString shown(const QByteArray &field)
{
    return printableText(QString::fromUtf8(field.left(200)));
}

} // namespace

void checkVisitsFile(const PackFileHandle &file, const AuditManifest &manifest, QCryptographicHash &hash)
{
    // The lines of a provider row are found by its id and name; rows that share both (a table
    // holding a row twice) share their lines, which the list then holds once for each row.
    using Provider = std::pair<qint32, QByteArray>;
    std::map<Provider, ProviderLines> expected, counted; // ordered: no hash for a pack's values to collide in
    for (qsizetype i = 0; i < manifest.providers.size(); ++i) {
        const PackFigureRow &p = manifest.providers.at(i);
        // A row without an id can have no visit records, so a nonzero billed or render count
        // contradicts it; the row then takes no part in the expected counts.
        if (!p.hasId) {
            if (p.totalBilled || p.totalRender)
                disagree(QStringLiteral("provider row %1 has no id, so no visits, yet its counts are not 0").arg(i + 1));
            continue;
        }
        // Rows with the same id and name add into one entry: two rows of 7 "A" with 3 billed each
        // expect 6 billed lines under that key.
        ProviderLines &lines = expected[{p.id, p.name.toUtf8()}];
        lines.billed += p.totalBilled;
        lines.mcBilled += p.mcBilled;
        lines.rendered += p.totalRender;
        lines.mcRendered += p.mcRender;
    }
    QList<QByteArray> header;
    for (const QString &field : VisitCsvWriter::headerFields(manifest.visitColumns))
        header << field.toUtf8();
    qint64 records = 0;

    CsvRecordReader reader(
        [&](const CsvRecordReader::Fields &fields) {
            // The header is record 1, so visit n is the record counted as n + 1.
            if (records++ == 0) {
                if (fields != header)
                    disagree(QStringLiteral("its header is not the visit list's header with the manifest's archive "
                                            "columns (visitColumns)"));
                return;
            }
            const qint64 number = records - 1;
            // Checked on each record, so a file longer than the manifest says stops early instead
            // of being read to its end.
            if (number > manifest.visits)
                disagree(QStringLiteral("it holds more than the %1 visits the manifest says").arg(manifest.visits));
            if (fields.size() != header.size())
                disagree(QStringLiteral("visit %1 has %2 fields, the header %3").arg(number).arg(fields.size()).arg(header.size()));
            bool ok = false;
            const qint32 id = fields.at(0).toInt(&ok);
            // The id exactly as the writer writes it: no sign, space or leading zero.
            if (!ok || QByteArray::number(id) != fields.at(0))
                disagree(QStringLiteral("visit %1 has \"%2\" for a provider id").arg(number).arg(shown(fields.at(0))));
            // The name is matched as the record's raw bytes against the UTF-8 of the row's name.
            const auto found = expected.find({id, fields.at(1)});
            if (found == expected.end())
                disagree(QStringLiteral("visit %1 is for provider %2 \"%3\", which the figures do not list")
                             .arg(number).arg(id).arg(shown(fields.at(1))));
            const std::optional<bool> billed = yesNo(fields.at(2)), rendered = yesNo(fields.at(3));
            const qsizetype carrier = medicaidTexts().indexOf(fields.at(4));
            if (!billed || !rendered || carrier < 0 || (!*billed && !*rendered))
                disagree(QStringLiteral("visit %1 is not marked as a billed or rendered visit").arg(number));
            ProviderLines &counts = counted[found->first];
            counts.billed += *billed;
            counts.rendered += *rendered;
            // carrier > 0 is Primary, Other or Both: "Yes", "No", "Both" adds 1 to billed and to
            // mcBilled only.
            counts.mcBilled += *billed && carrier > 0;
            counts.mcRendered += *rendered && carrier > 0;
        },
        kMaxVisitRecordBytes, kVisitFixedFields + AuditManifest::kMaxVisitColumns + 1);
    try {
        file.readPieces([&](QByteArrayView piece) {
            hash.addData(piece);
            reader.feed(piece);
        });
        reader.finish();
    } catch (const CsvFormatError &e) {
        disagree(QStringLiteral("record %1 is not a record of the visit list: %2").arg(e.record()).arg(e.reason()));
    }
    // Not even a header.
    if (records == 0)
        disagree(QStringLiteral("it is empty"));
    // The per-record check caught a surplus; this catches a shortfall.
    if (records - 1 != manifest.visits)
        disagree(QStringLiteral("it holds %1 visits, the manifest says %2").arg(records - 1).arg(manifest.visits));
    // counted[provider] inserts zeros for a provider that has no records, so its nonzero figures
    // are reported. Every counted key was found in expected, so walking expected covers all.
    for (const auto &entry : expected) {
        const auto &provider = entry.first; // named, not bound: a lambda may use it (clang 14)
        const auto &want = entry.second;
        const ProviderLines &c = counted[provider];
        const auto check = [&](qint64 have, qint64 figure, const char *marked, const char *caption) {
            if (have != figure)
                disagree(QStringLiteral("provider %1 (%2) has %3 visits marked %4, its \"%5\" is %6")
                             .arg(provider.first).arg(printableText(QString::fromUtf8(provider.second))).arg(have)
                             .arg(QString::fromUtf8(marked), QString::fromUtf8(caption)).arg(figure));
        };
        check(c.billed, want.billed, "billed", "Total Billed");
        check(c.mcBilled, want.mcBilled, "billed and Medicaid", "MCD Billed");
        check(c.rendered, want.rendered, "rendered", "Total Render");
        check(c.mcRendered, want.mcRendered, "rendered and Medicaid", "MCD Render");
    }
}

// Each field goes in after its length as 8 bytes, so field boundaries count: ["ab","c"] and
// ["a","bc"] give different keys. The key is the digest's first 16 bytes.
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

VisitRecordKeys::VisitRecordKeys(const PackFileHandle &file, std::vector<qsizetype> packFields, QString sha256)
    : m_file(file), m_fields(std::move(packFields)), m_sha256(std::move(sha256))
{
    readRecords([&](const QList<QByteArray> &chosen) { m_keys.push_back(keyOf(chosen)); });
    // Sorted with duplicates kept, so a record present twice can match two database lines.
    std::sort(m_keys.begin(), m_keys.end());
    m_taken.assign(m_keys.size(), false);
    m_untaken = qint64(m_keys.size());
}

void VisitRecordKeys::readRecords(const std::function<void(const QList<QByteArray> &chosen)> &record) const
{
    bool header = true;
    CsvRecordReader reader(
        [&](const CsvRecordReader::Fields &fields) {
            // exchange yields true only for the first record, which is the header.
            if (std::exchange(header, false))
                return;
            QList<QByteArray> chosen;
            for (const qsizetype f : m_fields)
                chosen << fields.value(f);
            record(chosen);
        },
        kMaxVisitRecordBytes);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    try {
        m_file.readPieces([&](QByteArrayView piece) {
            hash.addData(piece);
            reader.feed(piece);
        });
        reader.finish();
    } catch (const CsvFormatError &) {
        throw PackFileProblem(QStringLiteral("changed while it was verified"));
    }
    if (QString::fromLatin1(hash.result().toHex()) != m_sha256)
        throw PackFileProblem(QStringLiteral("changed while it was verified"));
}

bool VisitRecordKeys::take(const Key &key)
{
    // Equal keys lie together after sorting, and the first untaken one is taken.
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
    readRecords([&](const QList<QByteArray> &chosen) {
        // Past the limit the rest is still read, for the hash check, but ignored.
        if (int(texts.size()) >= limit)
            return;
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
    return texts;
}

QList<QByteArray> visitLineFields(const VisitLine &line, const std::vector<qsizetype> &columns)
{
    // Rebuilt with no values, so lineFields gives only the fixed fields; the archive values are
    // appended afterwards in the order of `columns`, empty where a position is past the line's
    // values.
    const QStringList fixed = VisitCsvWriter::lineFields(VisitLine{line.addrId, line.sigName, line.billed, line.rendered,
                                                                   line.medicaid, {}});
    QList<QByteArray> fields;
    for (const QString &field : fixed)
        fields << field.toUtf8();
    for (const qsizetype c : columns)
        fields << line.values.value(c).toUtf8();
    return fields;
}

} // namespace bresolan
