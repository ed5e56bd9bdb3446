/*
 * Words of the default error report: a caption taken from the program file's name, and message
 * text that ends in a period.
 */
#include "startup/ErrorReport.h"

#include <QFileInfo>

namespace bresolan {

QString errorReportCaption(const QString &programFilePath)
{
    QString name = QFileInfo(programFilePath).fileName();
    const qsizetype period = name.indexOf(u'.');
    if (period >= 0)
        name.truncate(period);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString errorReportText(const QString &message)
{
    // A closing ')' (0x29) sorts before '.' (0x2E), so it gets no period.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

} // namespace bresolan
