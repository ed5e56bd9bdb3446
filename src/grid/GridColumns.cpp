/*
 * Holds the fixed table of the eight grid columns and answers lookups into it. It also maps a
 * share percentage to one of three colour bands, and each band to its colour. In each entry,
 * `summed` marks the four count columns whose footer is a sum, `banded` marks the two share
 * columns, and `width` is the default width in pixels.
 */
#include "grid/GridColumns.h"

namespace bresolan {

namespace {

constexpr Qt::Alignment kNumber = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kText = Qt::AlignLeft | Qt::AlignVCenter;

// Entries are in display order and each GridField appears exactly once, which the lookup in
// gridColumn depends on.
const std::array<GridColumnSpec, 8> kColumns = {{
    {GridField::AddrId, "viewATADDR_ID", "Prov ID", 40, kNumber, false, false},
    {GridField::SigName, "viewATSIGNAME", "Provider Name", 120, kText, false, false},
    {GridField::TotalRender, "viewATTOTAL_RENDER", "Total Render", 45, kNumber, false, true},
    {GridField::McRender, "viewATMC_RENDER", "MCD Render", 45, kNumber, false, true},
    {GridField::PctRender, "viewATPCT_RENDER", "% MCD Render", 45, kNumber, true, false},
    {GridField::TotalBilled, "viewATTOTAL_BILLED", "Total Billed", 45, kNumber, false, true},
    {GridField::McBilled, "viewATMC_BILLED", "MCD Billed", 45, kNumber, false, true},
    {GridField::PctBilled, "viewATPCT_BILLED", "% MCD Billed", 45, kNumber, true, false},
}};

} // namespace

const std::array<GridColumnSpec, 8> &gridColumns()
{
    return kColumns;
}

const GridColumnSpec &gridColumn(GridField field)
{
    for (const GridColumnSpec &column : kColumns)
        if (column.field == field)
            return column;
    return kColumns.front(); // unreachable: every field has its column
}

ShareBand shareBand(double share)
{
    // The thresholds are tested from the top: 30.0 gives From30, 29.99 gives From20 and 19.96
    // gives Below20. A NaN fails both tests and lands in Below20.
    if (share >= 30)
        return ShareBand::From30;
    if (share >= 20)
        return ShareBand::From20;
    return ShareBand::Below20;
}

QColor bandColour(ShareBand band)
{
    switch (band) {
    case ShareBand::From30: return QColor(128, 255, 128);
    case ShareBand::From20: return QColor(255, 255, 128);
    // Below20 falls through to the final return, which also catches any value outside the enum.
    case ShareBand::Below20: break;
    }
    return QColor(255, 128, 128);
}

} // namespace bresolan
