#pragma once
// The system's words for an errno value ("No space left on device"), in the user's language.

#include <QString>

namespace bresolan {

QString systemReason(int error);

} // namespace bresolan
