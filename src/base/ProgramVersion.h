#pragma once
// The program's version as the build knows it: for --version, and for records that must say
// which build wrote them.

#include "ProgramVersion.inc"

#include <QString>

namespace bresolan {

// The project's version, e.g. "1.0".
inline QString programVersion()
{
    return QStringLiteral(BRESOLAN_VERSION);
}

// The source revision the build was made from, e.g. "1a2b3c4d5e6f"; empty when the build was
// not told (an ordinary development build).
inline QString programRevision()
{
    return QStringLiteral(BRESOLAN_SOURCE_REVISION);
}

// The line --version prints: "bresolan-report 1.0", or "bresolan-report 1.0 (1a2b3c4d5e6f)"
// when the revision is known.
inline QString programVersionText(const QString &program)
{
    QString text = program + u' ' + programVersion();
    if (!programRevision().isEmpty())
        text += QStringLiteral(" (%1)").arg(programRevision());
    return text;
}

} // namespace bresolan
