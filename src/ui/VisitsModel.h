#pragma once
// The Visits window's list as a Qt item model over a VisitLineStore: the columns Prov ID,
// Provider Name, Billed, Rendered, Medicaid, then the archive's columns; the lines in the list's
// own order until the user sorts by a header; a filter for All / Rendered / Billed / Medicaid.
// Texts are made only for the cells that are painted, so a hundred thousand lines scroll freely.

#include "audit/VisitLineStore.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace bresolan {

class VisitsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Filter { All, Rendered, Billed, Medicaid };
    static constexpr int kFixedColumns = 5;

    explicit VisitsModel(std::shared_ptr<const VisitLineStore> store, QObject *parent = nullptr);

    const VisitLineStore &store() const { return *m_store; }

    void setFilter(Filter filter);
    Filter filter() const { return m_filter; }
    // The store's line shown in `row`.
    int lineAt(int row) const { return m_shown[std::size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Stable: equal values keep the list's order. Numbers sort as numbers, the rest as text.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString text(int line, int column) const;
    void rebuild();

    std::shared_ptr<const VisitLineStore> m_store;
    Filter m_filter = Filter::All;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<int> m_shown; // store lines, filtered and sorted
};

} // namespace bresolan
