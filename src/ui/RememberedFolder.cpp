/*
 * Keeps the last folder a save dialog answered in and wraps a dialog so each run opens there.
 */
#include "ui/RememberedFolder.h"

#include <QDir>
#include <QFileInfo>

namespace bresolan {

QString RememberedFolder::start() const
{
    // Before any answer is remembered, the home folder.
    return m_folder.isEmpty() ? QDir::homePath() : m_folder;
}

void RememberedFolder::remember(const QString &answer)
{
    // The folder that holds the answer's path, made absolute.
    if (!answer.isEmpty())
        m_folder = QFileInfo(answer).absolutePath();
}

SaveDialog rememberingSaveDialog(SaveDialog dialog, std::shared_ptr<RememberedFolder> folder)
{
    return [dialog = std::move(dialog), folder = std::move(folder)](QWidget *parent, const SaveDialogRequest &request) {
        // A copy of the request with only the folder replaced; a cancelled dialog leaves the
        // remembered folder as it was.
        SaveDialogRequest inFolder = request;
        inFolder.folder = folder->start();
        const SaveDialogAnswer answer = dialog(parent, inFolder);
        if (answer.accepted)
            folder->remember(answer.path);
        return answer;
    };
}

} // namespace bresolan
