#pragma once
// Where the window's own windows open: beside the main window, so that both stay in sight.

class QWidget;

namespace bresolan {

enum class FitRoom {
    Keep,   // the window keeps its size
    Shrink, // the window may become smaller, down to its smallest useful size, to fit beside
};

// Moves the top-level `window` beside `anchor`: to its right when the screen has room there, else
// to its left, else below, else above it; where none has room, wherever of those it covers the
// least of the anchor. With FitRoom::Shrink, a window too big for every side first takes the room
// to the right, left or below where its smallest size (its minimum size hint) fits there.
// Always inside the screen's available area. Before the window is first shown its frame is taken
// to be the anchor's.
void placeBeside(QWidget *window, const QWidget *anchor, FitRoom fit = FitRoom::Keep);

} // namespace bresolan
