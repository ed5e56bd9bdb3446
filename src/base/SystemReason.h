#pragma once
// The system's words for an errno value ("No space left on device"), in the user's language.

#include <QString>

QString systemReason(int error);
