#pragma once
// The dialogs of the grid's audit-pack entries: where a new pack goes, which pack to verify, and
// the verification's text. Behind one seam, so that tests answer them without a modal dialog.

#include <QString>

#include <functional>

class QWidget;

struct AuditPackDialogs
{
    // "Save Audit Pack...": the new pack's folder, proposed as `proposed` (a full path that
    // does not exist yet); empty when the user cancelled.
    std::function<QString(QWidget *parent, const QString &proposed)> chooseNewPackFolder;
    // "Verify Audit Pack...": an existing pack's folder, looked for in `start`; empty when the
    // user cancelled.
    std::function<QString(QWidget *parent, const QString &start)> choosePackFolder;
    // The verification's text; `agrees` is true when the pack is intact and its figures unchanged.
    std::function<void(QWidget *parent, const QString &text, bool agrees)> showVerification;

    // The platform's folder dialogs and a window with the text.
    static AuditPackDialogs platform();
};

