// The backup header reader over any first bytes of a file: it ends, and either refuses them
// with BresolanError or gives a header whose texts are within the bytes' length.

#include "FuzzCheck.h"
#include "base/BresolanError.h"
#include "db/BackupHeader.h"

#include <cstdint>

using namespace bresolan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray start(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const BackupHeader header = readBackupHeader(start);
        fuzz::check(header.databaseName.size() <= start.size() && header.madeAt.size() <= start.size(),
                    "a header text longer than the bytes it came from");
    } catch (const BresolanError &) {
    }
    return 0;
}
