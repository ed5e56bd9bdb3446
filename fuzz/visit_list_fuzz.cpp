// The visit list reader over any bytes as visits.csv, checked against the manifest of the real
// pack its seeds come from: it ends, and refuses what is not that visit list only with
// VisitsDisagreement or PackFileProblem.

#include "FuzzCheck.h"
#include "SeedManifest.h"
#include "audit/AuditManifest.h"
#include "audit/PackFolder.h"
#include "audit/PackVisits.h"

#include <QCryptographicHash>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

using namespace bresolan;


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const AuditManifest &manifest = fuzz::seedManifest();
    const int fd = ::memfd_create("visits.csv", MFD_CLOEXEC);
    fuzz::check(fd >= 0, "memfd_create failed");
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, size - done);
        fuzz::check(written > 0, "writing the memfd failed");
        done += std::size_t(written);
    }
    const PackFileHandle file(fd, qint64(size)); // closes fd
    QCryptographicHash hash(QCryptographicHash::Sha256);
    try {
        checkVisitsFile(file, manifest, hash);
    } catch (const VisitsDisagreement &) {
    } catch (const PackFileProblem &) {
    }
    return 0;
}
