/*
 * Holds a list of not-equal conditions and an on/off switch, and reports changes through the
 * changed callback. Each mutator calls notify, which fires at once outside a batch. Inside a
 * batch, the call is held until endUpdate closes the outermost batch. accepts is the test applied
 * to each row when the view filters.
 */
#include "grid/RowFilter.h"

#include <algorithm>

namespace bresolan {

void RowFilter::endUpdate()
{
    // The count is lowered only while positive, so an unmatched endUpdate does nothing. Nested
    // batches fire changed once, when the last batch ends and something changed.
    if (m_updating > 0 && --m_updating == 0 && m_dirty) {
        m_dirty = false;
        if (changed)
            changed();
    }
}

void RowFilter::notify()
{
    m_dirty = true;
    if (m_updating == 0) {
        m_dirty = false;
        if (changed)
            changed();
    }
}

void RowFilter::removeConditionsFor(GridField field)
{
    std::erase_if(m_conditions, [field](const FilterCondition &c) { return c.field == field; });
    notify();
}

void RowFilter::addNotEqual(GridField field, qint64 value)
{
    m_conditions.push_back({field, value});
    notify();
}

void RowFilter::setActive(bool active)
{
    m_active = active;
    notify();
}

bool RowFilter::accepts(const VisitRow &row) const
{
    // An inactive filter passes every row. An active filter with no conditions also passes every
    // row, since all_of over an empty list is true.
    if (!m_active)
        return true;
    return std::all_of(m_conditions.begin(), m_conditions.end(),
                       [&row](const FilterCondition &c) { return fieldNumber(row, c.field) != c.notEqualTo; });
}

void installRenderedVisitFilter(RowFilter &filter)
{
    // The batch turns three changes into one changed call. Removing first stops repeated installs
    // from piling up duplicate conditions.
    FilterBatch batch(filter);
    filter.removeConditionsFor(GridField::TotalRender);
    filter.addNotEqual(GridField::TotalRender, 0);
    filter.setActive(true);
}

qint64 fieldNumber(const VisitRow &row, GridField field)
{
    switch (field) {
    case GridField::AddrId: return row.addrId;
    case GridField::SigName: return 0;
    case GridField::TotalRender: return row.totalRender;
    case GridField::McRender: return row.mcRender;
    // Shares are truncated toward zero, so 19.96 yields 19; names yield 0.
    case GridField::PctRender: return static_cast<qint64>(row.pctRender);
    case GridField::TotalBilled: return row.totalBilled;
    case GridField::McBilled: return row.mcBilled;
    case GridField::PctBilled: return static_cast<qint64>(row.pctBilled);
    }
    return 0;
}

} // namespace bresolan
