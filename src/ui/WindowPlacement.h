#pragma once
// Where the window's own windows open: beside the main window, so that both stay in sight.

class QWidget;

// Moves the top-level `window` beside `anchor`: to its right when the screen has room there, else
// to its left, else below, else above it; where none has room, wherever of those it covers the
// least of the anchor. Always inside the screen's available area. Before the window is first shown its frame is taken to be the
// anchor's.
void placeBeside(QWidget *window, const QWidget *anchor);
