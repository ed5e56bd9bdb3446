/*
 * Writes text to a C stream in the local 8-bit encoding, and builds the standard-error notice for
 * an archive column the visit list cannot show.
 */
#include "cli/ConsoleText.h"

#include <QByteArray>

namespace bresolan {

void printText(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

QString leftOutColumnNotice(const QString &column)
{
    return QStringLiteral("bresolan-report: column %1 of archive_transactions left out of the visits: its type has no "
                          "text form\n")
        .arg(column);
}

} // namespace bresolan
