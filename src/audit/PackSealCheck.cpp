#include "PackSealCheck.h"

#include "PackFolder.h"
#include "PackNames.h"
#include "SigningError.h"

#include <optional>

namespace {

// A signature with a few certificates, or a timestamp, is a few kilobytes.
constexpr qint64 kMaxSealFileBytes = 1024 * 1024;

struct SealFileProblem
{
    QString reason;
};

std::optional<QByteArray> readSealFile(const PackFolder &folder, const QString &name)
{
    if (!folder.names().contains(name))
        return std::nullopt;
    try {
        const std::unique_ptr<PackFileHandle> file = folder.open(name);
        if (file->size() > kMaxSealFileBytes)
            throw SealFileProblem{QStringLiteral("%1: larger than %2 bytes").arg(name).arg(kMaxSealFileBytes)};
        return file->readAll();
    } catch (const PackFileProblem &problem) {
        throw SealFileProblem{name + QStringLiteral(": ") + problem.reason};
    }
}

} // namespace

PackSealCheck checkSealFiles(const PackFolder &folder, const QByteArray &manifest, const TrustAnchors &anchors)
{
    PackSealCheck check;
    try {
        const std::optional<QByteArray> signature = readSealFile(folder, signatureFileName());
        const std::optional<QByteArray> timestamp = readSealFile(folder, timestampFileName());
        // Certificates' names are the pack's claims: printed escaped.
        for (const QString &line : checkPackSeal(manifest, signature, timestamp, anchors).text().split(u'\n', Qt::SkipEmptyParts))
            check.lines << printableText(line);
    } catch (const SealFileProblem &problem) {
        check.alteredReason = problem.reason;
    } catch (const PackSealBroken &broken) {
        check.alteredReason = broken.file + QStringLiteral(": ") + broken.reason;
    } catch (const SigningError &e) {
        check.alteredReason = e.message();
    }
    return check;
}

bool isPackSealFile(const QString &name)
{
    return name == signatureFileName() || name == timestampFileName();
}
