#pragma once
// What assistive technology reads where Qt's own interfaces fall short: our windows report the
// role of a frame (a plain top-level widget reads as a filler), and the grid's footer reads as a
// group named "Totals" with one text per figure ("Total Render: 1234"), in the columns' order.
// installAccessibility() is called by each window before it is shown; calling it again does
// nothing.

class QWidget;

namespace bresolan {

void installAccessibility();

// Marks `window` as one of ours: it reads with the role of a frame.
void markAsFrame(QWidget *window);

} // namespace bresolan
