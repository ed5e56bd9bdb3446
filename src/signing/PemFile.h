#pragma once
// The PEM files of keys, certificates and trust anchors, read as the small regular files they
// are: never waiting on a FIFO or a device, and whole or not at all.

#include <QByteArray>
#include <QString>

#include <vector>

namespace bresolan {

// Reads `file` without blocking: anything but a regular file (a FIFO, a device, a folder) and a
// file over 1 MiB are refused. `what` names it in the SigningError's message.
QByteArray readPemFile(const QString &file, const QString &what);

struct PemBlock
{
    QByteArray label; // "CERTIFICATE", "PRIVATE KEY", ...
    QByteArray der;   // the decoded bytes
    int number = 0;   // 1 for the file's first block
    int line = 0;     // of its BEGIN line
};

// Every block of `bytes` between a BEGIN and its END line (text around them is allowed). A block
// that cannot be decoded, a BEGIN without its END or an END without its BEGIN throws SigningError naming the file and the
// block ("block 2 (CERTIFICATE, line 14)").
std::vector<PemBlock> pemBlocks(const QByteArray &bytes, const QString &file, const QString &what);

// "block N (LABEL, line L)"
QString pemBlockName(const PemBlock &block);

} // namespace bresolan
