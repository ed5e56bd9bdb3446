#pragma once
// Text from outside (a pack, a file name, a server's answer) made safe to print on one line.

#include <QString>

namespace bresolan {

enum class Unprintable {
    // Every control character (C0, DEL, C1, line and paragraph separators, and the invisible
    // format characters such as U+200B and the bidirectional overrides) written as an escape
    // ("\n", "\t", "\x1b", "\u202e"); every other character, a backslash too, as it is.
    Escaped,
    // Each control character (C0, DEL, C1) as "?"; every other character as it is.
    ControlsAsQuestionMarks,
    // Each character outside printable ASCII as "?".
    AsciiOnly,
};

QString printableText(const QString &text, Unprintable shown = Unprintable::Escaped);

} // namespace bresolan
