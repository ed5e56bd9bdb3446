/*
 * Looks up strerror's text for an errno value, decoded from the local encoding.
 */
#include "base/SystemReason.h"

#include <cstring>

namespace bresolan {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace bresolan
