// A pack's seal files over any bytes: the input is split into manifest.json, manifest.sig and
// manifest.tsr (each present or absent), checked as a verification checks them without trust
// anchors. It ends, throws nothing, and a seal that is found wanting says which file.

#include "FuzzCheck.h"
#include "audit/PackSealCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace bresolan;

namespace {

QByteArray bytesFrom(FuzzedDataProvider &input, std::size_t most)
{
    const std::string bytes = input.ConsumeRandomLengthString(most);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool hasSignature = input.ConsumeBool();
    const bool hasTimestamp = input.ConsumeBool();
    const QByteArray manifest = bytesFrom(input, 1 << 16);
    std::optional<QByteArray> signature, timestamp;
    if (hasSignature)
        signature = bytesFrom(input, 1 << 16);
    if (hasTimestamp)
        timestamp = input.remaining_bytes() ? bytesFrom(input, 1 << 16) : QByteArray();
    const PackSealCheck check = checkSealFiles(manifest, signature, timestamp, TrustAnchors());
    if (!check.alteredReason.isEmpty())
        fuzz::check(check.alteredReason.startsWith(QLatin1String("manifest.")), "a seal's reason names no seal file",
                    check.alteredReason);
    return 0;
}
