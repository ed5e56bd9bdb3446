/*
 * Draws the restore's progress as one terminal line, rewritten in place with a carriage return and
 * an erase-to-end-of-line sequence. update() measures the time against a clock started at
 * construction and limits how often the line is redrawn. The destructor erases the line only if
 * something was drawn.
 */
#include "cli/RestoreProgressLine.h"

#include "cli/ConsoleText.h"

#include <QFileInfo>

#include <unistd.h>

namespace bresolan {

namespace {

// Milliseconds between redraws.
constexpr qint64 kInterval = 200;
constexpr qsizetype kWidth = 79;

QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

// A stream that is not a terminal is stored as null, which makes update() and the destructor do
// nothing.
RestoreProgressLine::RestoreProgressLine(std::FILE *stream, const QString &backupName)
    : m_stream(stream && ::isatty(::fileno(stream)) ? stream : nullptr), m_backupName(QFileInfo(backupName).fileName())
{
    m_started.start();
}

RestoreProgressLine::~RestoreProgressLine()
{
    // m_lastShownMs stays -1 until the first redraw, so an unused line is not erased.
    if (m_stream && m_lastShownMs >= 0) {
        printText(m_stream, QStringLiteral("\r\033[K"));
        std::fflush(m_stream);
    }
}

void RestoreProgressLine::update(const RestoreProgress &progress)
{
    if (!m_stream)
        return;
    const qint64 now = m_started.elapsed();
    // The first call always draws. Later calls within 200 ms of the last drawn line are dropped:
    // drawn at 150 ms, a call at 300 ms is skipped and one at 350 ms draws.
    if (m_lastShownMs >= 0 && now - m_lastShownMs < kInterval)
        return;
    m_lastShownMs = now;
    printText(m_stream, u'\r' + text(m_backupName, progress, now) + QStringLiteral("\033[K"));
    std::fflush(m_stream);
}

QString RestoreProgressLine::text(const QString &backupName, const RestoreProgress &progress, qint64 elapsedMs)
{
    QString name = backupName;
    // A non-printable character in the name could move the cursor or break the line, so it shows
    // as '?'.
    for (QChar &c : name) {
        if (!c.isPrint())
            c = u'?';
    }
    // Integer percent: 30 MB of 120 MB gives 25. A zero total gives 0 instead of dividing by zero.
    const int percent = progress.totalBytes > 0 ? static_cast<int>(progress.bytesRead * 100 / progress.totalBytes) : 0;
    QString line = QStringLiteral("Restoring %1: %2 of %3 MB (%4%), %5 s")
                       .arg(name, megabytes(progress.bytesRead), megabytes(progress.totalBytes))
                       .arg(percent)
                       .arg(elapsedMs / 1000);
    if (!progress.step.isEmpty())
        line += QStringLiteral(" - ") + progress.step;
    // Cut to 76 characters plus "..." so that the line fits 79 columns and cannot wrap, since the
    // "\r" rewrite only returns to the start of one line.
    if (line.size() > kWidth)
        line = line.left(kWidth - 3) + QStringLiteral("...");
    return line;
}

} // namespace bresolan
