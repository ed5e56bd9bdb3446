// The manifest reader over any bytes: it ends (a manifest nested deeply once made the scan for
// keys written twice loop for ever), it throws only ManifestError, and a manifest it accepts is
// written back to one it accepts again with the same figures.

#include "FuzzCheck.h"
#include "audit/AuditManifest.h"

#include <cstdint>

using namespace bresolan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    AuditManifest manifest;
    try {
        manifest = manifestFromJson(json);
    } catch (const ManifestError &) {
        return 0;
    }
    AuditManifest again;
    try {
        again = manifestFromJson(manifest.toJson());
    } catch (const ManifestError &e) {
        fuzz::fail("an accepted manifest, written again, is refused", e.message().toStdString());
    }
    fuzz::check(again.toJson() == manifest.toJson(), "an accepted manifest does not read back as itself");
    return 0;
}
