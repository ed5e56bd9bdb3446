/*
 * Reads key, certificate and anchor PEM files and splits their text into decoded blocks.
 * readPemFile opens without blocking, refuses anything but a regular file of up to 1 MiB, and
 * reads until end of file into a buffer one byte larger than the stated size, so a file that grows
 * during the read is caught. pemBlocks walks the text line by line, finds each BEGIN line's
 * matching END line, and decodes just those lines with OpenSSL's PEM reader. Each failure names
 * the file, its role and the block.
 */
#include "signing/PemFile.h"

#include "base/FileNameBytes.h"
#include "base/SystemReason.h"
#include "base/UniqueDescriptor.h"
#include "signing/OpenSslHandles.h"

#include <QList>

#include <openssl/pem.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace bresolan {

namespace {

// A PEM file is small; a bigger one is not what was meant.
constexpr qint64 kMaxPemBytes = 1024 * 1024;

// Builds the one message used for open, stat, type and read failures; `what` is the role the
// caller gives the file.
SigningError unreadable(const QString &file, const QString &what, const QString &reason)
{
    return SigningError(QStringLiteral("Cannot read the %1 \"%2\": %3").arg(what, file, reason));
}

} // namespace

QByteArray readPemFile(const QString &file, const QString &what)
{
    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
    const UniqueDescriptor fd(::open(fileNameBytes(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        throw unreadable(file, what, systemReason(errno));
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0)
        throw unreadable(file, what, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        throw unreadable(file, what, QStringLiteral("not a regular file"));
    if (status.st_size > kMaxPemBytes)
        throw SigningError(QStringLiteral("The %1 \"%2\" is larger than %3 bytes").arg(what, file).arg(kMaxPemBytes));
    // One byte more than the stated size: a 100-byte file fills 100 bytes, the next read returns 0
    // and the loop ends; a 101st byte means the file grew.
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), bytes.data() + have, std::size_t(bytes.size() - have));
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw unreadable(file, what, systemReason(errno));
        if (got == 0)
            break;
        have += got;
        if (have == bytes.size()) // grew while being read
            throw SigningError(QStringLiteral("The %1 \"%2\" changed while it was read").arg(what, file));
    }
    bytes.truncate(have);
    return bytes;
}

QString pemBlockName(const PemBlock &block)
{
    return QStringLiteral("block %1 (%2, line %3)").arg(block.number).arg(QString::fromLatin1(block.label)).arg(block.line);
}

std::vector<PemBlock> pemBlocks(const QByteArray &bytes, const QString &file, const QString &what)
{
    std::vector<PemBlock> blocks;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // An END line outside a block: the BEGIN line of a block was damaged.
        if (line.startsWith("-----END "))
            throw SigningError(QStringLiteral("The %1 \"%2\": block %3 (line %4) cannot be read: an END line without its BEGIN line")
                                   .arg(what, file).arg(blocks.size() + 1).arg(i + 1));
        if (!line.startsWith("-----BEGIN "))
            continue;
        PemBlock block;
        block.number = int(blocks.size()) + 1;
        block.line = int(i) + 1;
        // Drops "-----BEGIN " (11 characters) and a trailing "-----": for "-----BEGIN
        // CERTIFICATE-----" (27 characters) it takes 11 characters from position 11, which gives
        // "CERTIFICATE".
        block.label = line.mid(11, line.size() - 11 - (line.endsWith("-----") ? 5 : 0));
        const auto broken = [&](const QString &reason) {
            return SigningError(QStringLiteral("The %1 \"%2\": %3 cannot be read: %4").arg(what, file, pemBlockName(block), reason));
        };
        const QByteArray end = "-----END " + block.label + "-----";
        qsizetype last = i + 1;
        // Stops at the matching END line or at any other dashed line, so a BEGIN whose END is
        // missing never swallows the next block.
        while (last < lines.size() && lines[last].trimmed() != end && !lines[last].trimmed().startsWith("-----"))
            ++last;
        if (last == lines.size() || lines[last].trimmed() != end)
            throw broken(QStringLiteral("no END line"));
        QByteArray text;
        // The lines are joined again after trimming, so indentation and carriage returns are gone
        // before OpenSSL parses the block.
        for (qsizetype k = i; k <= last; ++k)
            text += lines[k].trimmed() + '\n';
        clearOpenSslErrors();
        const BioPtr in = memoryBio(text);
        char *name = nullptr, *header = nullptr;
        unsigned char *data = nullptr;
        long length = 0;
        // OpenSSL allocates the name, header and data, and all three are freed on both paths. A
        // block with an empty body counts as a failure.
        if (PEM_read_bio(in.get(), &name, &header, &data, &length) != 1 || length <= 0) {
            OPENSSL_free(name);
            OPENSSL_free(header);
            OPENSSL_free(data);
            throw broken(openSslFailureText(QStringLiteral("not valid PEM")));
        }
        block.der = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        blocks.push_back(block);
        // Resumes after this block's END line, which is why any END line met at the top of the
        // loop has no BEGIN.
        i = last;
    }
    return blocks;
}

} // namespace bresolan
