#pragma once
// The name of a temporary file or folder made beside its target.

#include <QByteArray>

namespace bresolan {

// ".~bresolan-<kind><8 random hex digits><ending>": hidden (a leading dot), marked as this
// program's, random so that two writers in one folder do not meet, and of a fixed length, so that
// it fits wherever the target's own name fits. Callers still create it exclusively and try again
// when it exists.
QByteArray hiddenRandomName(const char *kind = "", const char *ending = "");

} // namespace bresolan
