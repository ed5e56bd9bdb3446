/*
 * Presents a VisitLineStore as a flat table model whose rows are a filtered, optionally sorted
 * list of the store's line numbers. rebuild recomputes that list from the current filter, sort
 * column and sort order; setFilter and sort are the only entry points that change it. setFilter
 * resets the model, while sort keeps the views' persistent indexes on the same store lines across
 * the reorder. Cell texts are computed on demand by text from the store, so the model holds only
 * line numbers, never copies of values.
 */
#include "ui/VisitsModel.h"

#include <algorithm>
#include <optional>

namespace bresolan {

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

// With no sort column set yet (-1), rebuild leaves the rows in the store's own line order.
VisitsModel::VisitsModel(std::shared_ptr<const VisitLineStore> store, QObject *parent)
    : QAbstractTableModel(parent), m_store(std::move(store))
{
    rebuild();
}

void VisitsModel::setFilter(Filter filter)
{
    // Choosing the same filter again returns before the reset, so views keep their selection and
    // scroll position.
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    rebuild();
    endResetModel();
}

// Filtering runs first, then sorting by the remembered column, so a new filter keeps the current
// sort.
void VisitsModel::rebuild()
{
    m_shown.clear();
    const int lines = m_store->lineCount();
    m_shown.reserve(std::size_t(lines));
    for (int line = 0; line < lines; ++line) {
        const bool keep = m_filter == Filter::All || (m_filter == Filter::Rendered && m_store->rendered(line))
                          || (m_filter == Filter::Billed && m_store->billed(line))
                          || (m_filter == Filter::Medicaid && m_store->medicaid(line) != MedicaidCarrier::No);
        if (keep)
            m_shown.push_back(line);
    }
    // A column of -1, as after the header's sort indicator is cleared, leaves the filtered lines
    // in store order.
    if (m_sortColumn < 0 || m_sortColumn >= columnCount())
        return;

    // Each shown line's key once: a number where every text of the column is one, else the text.
    const std::size_t n = m_shown.size();
    std::vector<QString> texts(n);
    std::vector<double> numbers;
    bool numeric = true;
    for (std::size_t i = 0; i < n; ++i) {
        texts[i] = text(m_shown[i], m_sortColumn);
        if (numeric && !texts[i].isEmpty()) {
            bool ok = false;
            const double number = texts[i].toDouble(&ok);
            numeric = ok;
            if (ok) {
                numbers.resize(n);
                numbers[i] = number;
            }
        }
    }
    numeric = numeric && !numbers.empty();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // Empty texts sort first, ascending.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Descending swaps the operands instead of inverting the result, so ties stay in list
        // order in both directions. Empties move with it: ascending they come first, descending
        // they come last.
        std::size_t first = a, second = b;
        if (descending)
            std::swap(first, second);
        const bool emptyFirst = texts[first].isEmpty(), emptySecond = texts[second].isEmpty();
        if (emptyFirst || emptySecond)
            return emptyFirst && !emptySecond;
        if (numeric)
            return numbers[first] < numbers[second];
        return QString::compare(texts[first], texts[second], Qt::CaseInsensitive) < 0;
    });
    std::vector<int> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = m_shown[order[i]];
    m_shown = std::move(sorted);
}

int VisitsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int VisitsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kFixedColumns + static_cast<int>(m_store->columnNames().size());
}

// Columns 0 to 4 are the fixed ones; column 5 onwards is the store's column 0 onwards.
QString VisitsModel::text(int line, int column) const
{
    switch (column) {
    case 0:
        return QString::number(m_store->addrId(line));
    case 1:
        return m_store->sigName(line);
    case 2:
        return yesNo(m_store->billed(line));
    case 3:
        return yesNo(m_store->rendered(line));
    case 4:
        return medicaidCarrierText(m_store->medicaid(line));
    default:
        return m_store->value(line, column - kFixedColumns);
    }
}

QVariant VisitsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return text(lineAt(index.row()), index.column());
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant VisitsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and out-of-range sections get the base class's default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const fixed[kFixedColumns] = {"Prov ID", "Provider Name", "Billed", "Rendered", "Medicaid"};
    if (section < kFixedColumns)
        return QString::fromLatin1(fixed[section]);
    return m_store->columnNames().at(section - kFixedColumns);
}

Qt::ItemFlags VisitsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void VisitsModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_sortColumn = column;
    m_sortOrder = order;
    // The store lines behind the persistent indexes must be read before rebuild replaces m_shown.
    // The filter is unchanged here, so each of those lines is still shown, only at a new row.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> linesBefore;
    for (const QModelIndex &index : before)
        linesBefore.push_back(lineAt(index.row()));
    rebuild();
    std::vector<int> rowOfLine(std::size_t(m_store->lineCount()), -1);
    for (std::size_t r = 0; r < m_shown.size(); ++r)
        rowOfLine[std::size_t(m_shown[r])] = int(r);
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOfLine[std::size_t(linesBefore[std::size_t(i)])], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace bresolan
