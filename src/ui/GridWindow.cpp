/*
 * Shows a notice through the window's dialogs while a FocusReturn on the window is held.
 */
#include "ui/GridWindow.h"

#include "ui/ErrorDialogs.h"
#include "ui/FocusReturn.h"

namespace bresolan {

void GridWindow::showNotice(const QString &caption, const QString &text)
{
    const FocusReturn focus(widget());
    dialogs().showNotice(widget(), caption, text);
}

} // namespace bresolan
