#pragma once
// The folder a file dialog opens in: where its last answer was, the home folder at first. The
// save dialogs of packs and lists (Save Audit Pack, Verify, the Visits window's and the best
// window's Save...) share one.

#include "ui/SpreadsheetExporter.h"

#include <QString>

#include <memory>

namespace bresolan {

class RememberedFolder
{
public:
    // Where the next dialog opens.
    QString start() const;
    // Takes the folder of `answer` (a file or folder the user chose); nothing for an empty one.
    void remember(const QString &answer);

private:
    QString m_folder;
};

// `dialog`, opened in `folder` and remembering the folder of each accepted answer.
SaveDialog rememberingSaveDialog(SaveDialog dialog, std::shared_ptr<RememberedFolder> folder);

} // namespace bresolan
