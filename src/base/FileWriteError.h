#pragma once
// A file that could not be put on disk, with the system's reason.

#include "base/BresolanError.h"

#include <QDir>
#include <QString>

namespace bresolan {

class FileWriteError : public BresolanError
{
public:
    // The message reads `Cannot create file "<path>". <reason>`, the path as the user gave it.
    FileWriteError(const QString &path, const QString &reason)
        : BresolanError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason)),
          m_reason(reason)
    {
    }

    // The system's words alone ("No space left on device").
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

} // namespace bresolan
