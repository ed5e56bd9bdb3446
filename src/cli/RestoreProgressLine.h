#pragma once
// The restore's progress on a terminal: one line on standard error, rewritten in place at most
// five times a second (the backup's name, megabytes read of its size, elapsed seconds, the
// engine's step), and cleared at the end. Writes nothing when the stream is not a terminal.

#include "db/ServiceRestore.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace bresolan {

class RestoreProgressLine
{
public:
    RestoreProgressLine(std::FILE *stream, const QString &backupName);
    ~RestoreProgressLine(); // clears the line
    RestoreProgressLine(const RestoreProgressLine &) = delete;
    RestoreProgressLine &operator=(const RestoreProgressLine &) = delete;

    void update(const RestoreProgress &progress);

    // The line's text for `progress` after `elapsedMs`, at most 79 characters.
    static QString text(const QString &backupName, const RestoreProgress &progress, qint64 elapsedMs);

private:
    std::FILE *m_stream = nullptr; // null when not a terminal
    QString m_backupName;
    QElapsedTimer m_started;
    qint64 m_lastShownMs = -1;
};

} // namespace bresolan
