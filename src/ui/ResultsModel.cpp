/*
 * Presents a ResultsTable as a Qt table model whose rows are the table's visible rows and whose
 * columns are the entries of gridColumns(), with the share columns also given band colours,
 * tooltips and accessible descriptions built from their Medicaid and total counts. Edits reach the
 * table through change(), suspend()/resume() or sortByHeader(). Each wraps its edit in a model
 * reset or a layout change so attached views stay consistent. suspend() opens a reset that only
 * resume() closes; change() in between edits the table without a reset of its own.
 */
#include "ui/ResultsModel.h"

#include "stats/ShareExplanation.h"

#include <QHash>

namespace bresolan {

std::optional<QColor> cellBackground(const ResultsTable &table, int visibleRow, GridField field)
{
    if (const auto band = table.cellBand(visibleRow, field))
        return bandColour(*band);
    return std::nullopt;
}

namespace {

QString describeShare(qint64 medicaid, qint64 total, const std::optional<ShareBand> &band, QChar decimalSeparator)
{
    if (!band)
        return {};
    // The band sets the threshold named in the words: From30 gives 30, From20 gives 20, and every
    // other band gives 0.
    const int floor = *band == ShareBand::From30 ? 30 : *band == ShareBand::From20 ? 20 : 0;
    return shareDescription(medicaid, total, floor, decimalSeparator);
}

} // namespace

QString shareCellDescription(const ResultsTable &table, int visibleRow, GridField field)
{
    const auto band = table.cellBand(visibleRow, field);
    const VisitRow &row = table.visibleRow(visibleRow);
    const bool rendered = field == GridField::PctRender;
    return describeShare(rendered ? row.mcRender : row.mcBilled, rendered ? row.totalRender : row.totalBilled, band,
                         table.decimalSeparator());
}

QString shareDescriptionFor(qint64 medicaid, qint64 total, const std::optional<ShareBand> &band)
{
    const QString point = QLocale::system().decimalPoint();
    // The system decimal point is used when it has a first character; if it is empty, '.' is used
    // instead.
    return describeShare(medicaid, total, band, point.isEmpty() ? QLatin1Char('.') : point.at(0));
}

ResultsModel::ResultsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_table.setLocale(QLocale::system());
}

GridField ResultsModel::fieldAt(int column)
{
    // A column here is a position in gridColumns(), the default order, not the header's visual
    // order.
    return gridColumns().at(static_cast<std::size_t>(column)).field;
}

int ResultsModel::columnOf(GridField field)
{
    const auto &columns = gridColumns();
    // This is a linear scan over the column list; a field with no column gives -1.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == field)
            return static_cast<int>(i);
    return -1;
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat: any valid parent has no rows or columns.
    return parent.isValid() ? 0 : m_table.visibleCount();
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(gridColumns().size());
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects invalid, out-of-range and child indexes, so the row and column used below
    // are in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridField field = fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return m_table.cellText(index.row(), field);
    case Qt::TextAlignmentRole:
        return int(gridColumn(field).alignment);
    case Qt::BackgroundRole:
        if (const auto colour = cellBackground(m_table, index.row(), field))
            return *colour;
        return {};
    // Only the two share columns have tooltips; each explains its own Medicaid and total pair,
    // together with the text the cell shows.
    case Qt::ToolTipRole: {
        const VisitRow &row = m_table.visibleRow(index.row());
        if (field == GridField::PctRender)
            return shareExplanation(row.mcRender, row.totalRender, m_table.cellText(index.row(), field),
                                    m_table.decimalSeparator());
        if (field == GridField::PctBilled)
            return shareExplanation(row.mcBilled, row.totalBilled, m_table.cellText(index.row(), field),
                                    m_table.decimalSeparator());
        return {};
    }
    case Qt::AccessibleDescriptionRole:
        // The colour's meaning in words, with the exact share the rounded text may hide.
        return shareCellDescription(m_table, index.row(), field);
    case Qt::ForegroundRole:
        // The bands are light colours: their text stays dark whatever the palette.
        if (gridColumn(field).banded)
            return GridLook::text();
        return {};
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The rows are headed by their provider (the header is hidden; a screen reader reads it).
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 && section < rowCount()) {
        const VisitRow &row = m_table.visibleRow(section);
        return QStringLiteral("%1 %2").arg(row.addrId).arg(row.sigName);
    }
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(gridColumns().at(static_cast<std::size_t>(section)).caption);
    case Qt::TextAlignmentRole:
        // Captions are centred and may wrap onto several lines.
        return int(Qt::AlignCenter | Qt::TextWordWrap);
    default:
        return {};
    }
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

namespace {

// Ends a model reset however the scope is left.
class ResetGuard
{
public:
    // The destructor runs the stored callback, so endResetModel() still runs when the edit throws
    // and the reset stays paired.
    explicit ResetGuard(const std::function<void()> &end) : m_end(end) {}
    ~ResetGuard() { m_end(); }
    ResetGuard(const ResetGuard &) = delete;
    ResetGuard &operator=(const ResetGuard &) = delete;

private:
    std::function<void()> m_end;
};

} // namespace

void ResultsModel::change(const std::function<void(ResultsTable &)> &edit)
{
    // While suspended, the reset opened by suspend() is still open, so the edit goes straight to
    // the table; views see it when resume() ends the reset.
    if (m_suspended) {
        edit(m_table);
        return;
    }
    beginResetModel();
    ResetGuard guard([this] { endResetModel(); });
    edit(m_table);
}

void ResultsModel::suspend()
{
    if (m_suspended)
        return;
    // A second suspend() returns early, so only one beginResetModel() is waiting for resume()'s
    // endResetModel().
    beginResetModel();
    m_suspended = true;
}

void ResultsModel::resume(std::vector<VisitRow> rows)
{
    // resume() without a prior suspend() opens its own reset, so the endResetModel() below always
    // has a matching begin.
    const bool wasSuspended = m_suspended;
    if (!wasSuspended)
        beginResetModel();
    m_table.setRows(std::move(rows));
    m_suspended = false;
    endResetModel();
}

void ResultsModel::sortByHeader(int column, Qt::KeyboardModifiers modifiers)
{
    if (column < 0 || column >= columnCount())
        return;
    // A layout change fits here because sorting keeps the same rows and only reorders them, which
    // lets views keep their current row and selection.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Keep every persistent index (the current and selected row) on its provider's row.
    const QModelIndexList before = persistentIndexList();
    // Before sorting, each persistent index is tied to the address of the VisitRow it shows.
    std::vector<const VisitRow *> rowsBefore;
    rowsBefore.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex &index : before)
        rowsBefore.push_back(&m_table.visibleRow(index.row()));

    m_table.sort().click(fieldAt(column), modifiers);
    m_table.sortChanged();

    // Each row's address is mapped to its new position. For example, a persistent index that was
    // on row 4 moves to row 2 if that VisitRow now shows third, and it keeps its column.
    QHash<const VisitRow *, int> newRow;
    for (int r = 0; r < m_table.visibleCount(); ++r)
        newRow.insert(&m_table.visibleRow(r), r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(newRow.value(rowsBefore[static_cast<std::size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);

    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::optional<Qt::SortOrder> ResultsModel::sortOrder(int column) const
{
    if (column < 0 || column >= columnCount())
        return std::nullopt;
    // The table hands out its sort state for changing only; reading it changes nothing.
    return const_cast<ResultsTable &>(m_table).sort().orderOf(fieldAt(column));
}

QString ResultsModel::footerText(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return m_table.footerText(fieldAt(column));
}

QString ResultsModel::footerToolTip(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    const GridField field = fieldAt(column);
    // Only the share columns give a footer explanation.
    if (field != GridField::PctRender && field != GridField::PctBilled)
        return {};
    const bool rendered = field == GridField::PctRender;
    const auto medicaid = m_table.footerSum(rendered ? GridField::McRender : GridField::McBilled);
    const auto total = m_table.footerSum(rendered ? GridField::TotalRender : GridField::TotalBilled);
    // If either footer sum is missing, the footer is blank, so no explanation is given.
    if (!medicaid || !total)
        return {};
    return shareExplanation(*medicaid, *total, m_table.footerText(field), m_table.decimalSeparator());
}

} // namespace bresolan
