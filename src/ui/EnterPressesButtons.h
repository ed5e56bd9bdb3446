#pragma once
// Enter and Return press the focused push or tool button of a window, as Space does, in the
// windows and dialogs that open beside the main one. Elsewhere in the window the keys keep
// their meaning (a dialog's default button, a list's own action).

class QWidget;

namespace bresolan {

// Installs the behaviour on `window` and every widget it holds now.
void pressButtonsWithEnter(QWidget *window);

} // namespace bresolan
