#pragma once
// Names and texts that come from a pack, made safe to print and checked before they are used:
// a pack is a folder from anywhere, and its manifest may say anything.

#include <QString>

namespace bresolan {

// The text with every control character (C0, DEL, C1, line and paragraph separators, and the
// invisible format characters such as U+200B and the bidirectional overrides) written as an escape ("\n", "\t", "\x1b", "\u202e"), so that it
// prints on one line; every other character, a backslash too, is printed as it is.
QString printableText(const QString &text);

} // namespace bresolan
