/*
 * Keeps the fetched rows unchanged and derives from them a list of visible row indices and the
 * column sums, which every read goes through. rebuild recomputes both when the rows change, when
 * the filter changes (through its changed callback), and when sortChanged is called after editing
 * sort(). Cell texts, bands and footer texts are worked out on demand from the visible rows and
 * the stored sums. snapshot gathers them in a chosen column order for output.
 */
#include "grid/ResultsTable.h"

#include "stats/MedicaidShare.h"

#include <algorithm>

namespace bresolan {

namespace {

// Three-way comparison used by the sort. Names compare case-insensitively, share columns by their
// full double values rather than the truncated fieldNumber, and all other columns by fieldNumber.
// So shares of 19.4 and 19.9 still differ here.
int compareRows(const VisitRow &a, const VisitRow &b, GridField field)
{
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (field) {
    case GridField::SigName: return QString::compare(a.sigName, b.sigName, Qt::CaseInsensitive);
    case GridField::PctRender: return order(a.pctRender, b.pctRender);
    case GridField::PctBilled: return order(a.pctBilled, b.pctBilled);
    default: return order(fieldNumber(a, field), fieldNumber(b, field));
    }
}

// Gives the index into m_sums: the enum's position, 0 to 7, one per column.
std::size_t slot(GridField field)
{
    return static_cast<std::size_t>(field);
}

} // namespace

ResultsTable::ResultsTable()
{
    // Binds the filter to this table, so any filter change filters and sorts the rows again.
    m_filter.changed = [this] { rebuild(); };
}

ResultsTable::ResultsTable(const ResultsTable &other)
{
    *this = other;
}

ResultsTable &ResultsTable::operator=(const ResultsTable &other)
{
    m_rows = other.m_rows;
    m_visible = other.m_visible;
    m_filter = other.m_filter;
    m_sort = other.m_sort;
    m_decimal = other.m_decimal;
    std::copy(std::begin(other.m_sums), std::end(other.m_sums), std::begin(m_sums));
    // The callback must be rebound after copying the filter, because the copied lambda still
    // points at `other`. Without this, filter changes on the copy would rebuild the original.
    m_filter.changed = [this] { rebuild(); };
    return *this;
}

void ResultsTable::setRows(std::vector<VisitRow> rows)
{
    m_rows = std::move(rows);
    rebuild();
}

void ResultsTable::rebuild()
{
    m_visible.clear();
    // Sums restart at zero. Only the four count slots are added to below; the other slots stay
    // zero.
    std::fill(std::begin(m_sums), std::end(m_sums), 0);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const VisitRow &row = m_rows[i];
        if (!m_filter.accepts(row))
            continue;
        // m_visible holds indices into m_rows in server order; m_rows itself is never reordered.
        m_visible.push_back(i);
        for (GridField f : {GridField::TotalRender, GridField::McRender, GridField::TotalBilled, GridField::McBilled})
            m_sums[slot(f)] += fieldNumber(row, f);
    }
    const QList<SortKey> &keys = m_sort.keys();
    if (!keys.isEmpty()) {
        // Keys are tried in order until one differs. For example, with keys [name ascending, Total
        // Render descending], rows with equal names put the larger total first. Rows equal under
        // every key keep server order because the sort is stable.
        std::stable_sort(m_visible.begin(), m_visible.end(), [&](std::size_t l, std::size_t r) {
            for (const SortKey &key : keys) {
                const int c = compareRows(m_rows[l], m_rows[r], key.field);
                if (c != 0)
                    return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
            }
            return false;
        });
    }
}

QString ResultsTable::cellText(int visibleIndex, GridField field) const
{
    const VisitRow &row = visibleRow(visibleIndex);
    switch (field) {
    case GridField::SigName: return row.sigName;
    case GridField::PctRender: return shareDisplayText(row.pctRender, m_decimal);
    case GridField::PctBilled: return shareDisplayText(row.pctBilled, m_decimal);
    default: return QString::number(fieldNumber(row, field));
    }
}

std::optional<ShareBand> ResultsTable::cellBand(int visibleIndex, GridField field) const
{
    const VisitRow &row = visibleRow(visibleIndex);
    if (field == GridField::PctRender)
        return shareBand(row.pctRender);
    if (field == GridField::PctBilled)
        return shareBand(row.pctBilled);
    return std::nullopt;
}

std::optional<qint64> ResultsTable::footerSum(GridField field) const
{
    // Only count columns get a sum, and none at all when no row is visible, so an empty grid shows
    // a blank footer rather than zeros.
    if (m_visible.empty() || !gridColumn(field).summed)
        return std::nullopt;
    return m_sums[slot(field)];
}

QString ResultsTable::footerText(GridField field) const
{
    if (m_visible.empty())
        return {};
    switch (field) {
    case GridField::PctRender:
        // The share footers come from the summed MCD and total counts, not from the rows' own
        // share values.
        return footerShareText(m_sums[slot(GridField::McRender)], m_sums[slot(GridField::TotalRender)], m_decimal);
    case GridField::PctBilled:
        return footerShareText(m_sums[slot(GridField::McBilled)], m_sums[slot(GridField::TotalBilled)], m_decimal);
    default:
        if (const auto sum = footerSum(field))
            return footerSumText(*sum);
        return {};
    }
}

QList<ResultsTable::ColumnLayout> ResultsTable::defaultLayout()
{
    QList<ColumnLayout> layout;
    // Every column, in table order, with its default width.
    for (const GridColumnSpec &column : gridColumns())
        layout.append({column.field, column.width});
    return layout;
}

GridSnapshot ResultsTable::snapshot(const QList<ColumnLayout> &columns, int screenDpi) const
{
    GridSnapshot s;
    s.font = gridFont();
    s.screenDpi = screenDpi;
    // Caption, alignment and banding come from the column table; only order and width come from
    // the layout. Each footer list gets one entry per layout column, so footers line up with their
    // columns.
    for (const ColumnLayout &c : columns) {
        const GridColumnSpec &column = gridColumn(c.field);
        s.columns.append({c.field, QString::fromLatin1(column.caption), c.width, column.alignment, column.banded});
        s.footerTexts.append(footerText(c.field));
        s.footerSums.append(footerSum(c.field));
    }
    s.rows.reserve(visibleCount());
    for (int r = 0; r < visibleCount(); ++r) {
        QList<SnapshotCell> cells;
        cells.reserve(columns.size());
        for (const ColumnLayout &c : columns)
            cells.append({cellText(r, c.field), cellBand(r, c.field)});
        s.rows.append(std::move(cells));
    }
    return s;
}

} // namespace bresolan
