#pragma once
// What assistive technology reads where Qt's own interfaces fall short: our windows report the
// role of a frame (a plain top-level widget reads as a filler), and the grid's footer reads as a
// group named "Totals" with one text per figure ("Total Render: 1234"), in the columns' order.
// installAccessibility() is called by each window before it is shown; calling it again does
// nothing.

class QAbstractItemView;
class QLabel;
class QString;
class QWidget;

namespace bresolan {

void installAccessibility();

// Marks `window` as one of ours: it reads with the role of a frame.
void markAsFrame(QWidget *window);

// Marks `container` as a group of the controls in it (a plain frame inside a window would read
// as a window of its own).
void markAsGroup(QWidget *container);

// Marks `label` as a live status line (busy states, notes): it reads with the role of an alert,
// which a screen reader speaks when it appears; announceLive() tells it the text changed.
void markAsLive(QLabel *label);
// Tells assistive technology that the live line `label` shows (or now says) its text: where this
// Qt has announcements, the text is also announced as such.
// `speak`: false for a change a reader need not interrupt for (a counter of seconds).
void announceLive(QLabel *label, bool speak = true);

// Announces `text` from `window` where nothing on screen says it (an export that succeeded): a
// live line of the window that takes no room and is never seen holds the text.
void announce(QWidget *window, const QString &text);

// Tells assistive technology that `view`'s current cell has the focus (nothing when it has none).
void reportCurrentCellFocused(QAbstractItemView *view);

} // namespace bresolan
