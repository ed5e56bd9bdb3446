#pragma once
// The dialogs of the grid's audit-pack entries: where a new pack goes, which pack to verify, and
// the verification's text. Behind one seam, so that tests answer them without a modal dialog.

#include "audit/AuditPackVerifier.h"

#include <QString>

#include <functional>

class QWidget;

namespace bresolan {

// The verification's verdict in plain words, with what to do next.
QString verificationHeadline(PackVerification::Outcome outcome, const QString &source);

struct AuditPackDialogs
{
    // "Save Audit Pack...": the new pack's folder, proposed as `proposed` (a full path that
    // does not exist yet); empty when the user cancelled. The dialog lists folders only, says
    // that it wants a new or empty folder, and takes an empty folder's name as the answer.
    std::function<QString(QWidget *parent, const QString &proposed)> chooseNewPackFolder;
    // The verify entries: an existing pack's folder, looked for in `start`, in a dialog titled
    // `title` (which step of which command); empty when the user cancelled.
    std::function<QString(QWidget *parent, const QString &start, const QString &title)> choosePackFolder;
    // The verification: verificationHeadline() for the outcome and `source` (what the pack was
    // compared with: "the database", "the backup medical-2023.fbk"), and the exact lines, `text`,
    // below it for the auditor.
    std::function<void(QWidget *parent, const QString &text, PackVerification::Outcome outcome, const QString &source)>
        showVerification;
    // A pack was written: `text` says where and what, with a button that opens `folder`.
    std::function<void(QWidget *parent, const QString &text, const QString &folder)> showPackWritten;
    // Writing the pack into `folder` was cancelled: nothing was left there.
    std::function<void(QWidget *parent, const QString &folder)> showPackCancelled;

    // The platform's folder dialogs and a window with the text.
    static AuditPackDialogs platform();
};

} // namespace bresolan
