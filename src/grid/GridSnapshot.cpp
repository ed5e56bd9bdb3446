/*
 * Builds the grid's font, with a sans-serif hint as fallback.
 */
#include "grid/GridSnapshot.h"

namespace bresolan {

QFont gridFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace bresolan
