/*
 * Builds a hidden temporary name with eight random hex digits.
 */
#include "base/HiddenName.h"

#include <QRandomGenerator>

#include <cstdio>

namespace bresolan {

QByteArray hiddenRandomName(const char *kind, const char *ending)
{
    char digits[9];
    // "%08x" always writes exactly eight digits; the ninth char holds the terminator.
    std::snprintf(digits, sizeof digits, "%08x", unsigned(QRandomGenerator::global()->generate()));
    return QByteArray(".~bresolan-") + kind + digits + ending;
}

} // namespace bresolan
