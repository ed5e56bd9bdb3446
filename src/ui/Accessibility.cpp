/*
 * Installs one Qt accessibility factory that gives custom interfaces to the grid footer and to
 * widgets tagged by dynamic properties. The markAs functions install the factory and set a
 * property. Qt consults the factory when it builds a widget's interface: it checks the footer type
 * first, then the frame, group and live properties. The footer interface exposes one child per
 * visible non-blank column; each child is created on demand, registered with Qt by id, and freed
 * when the footer's interface is destroyed. announce and announceLive send name-change, alert and,
 * on newer Qt, announcement events. reportCurrentCellFocused sends a focus event for the view's
 * current cell.
 */
#include "ui/Accessibility.h"

#include "ui/GridFooter.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace bresolan {

namespace {

// The property names set by the mark functions and read by factory(); the two sides must use the
// same strings.
const char *const kFrameProperty = "bresolanFrame";
const char *const kLiveProperty = "bresolanLive";
const char *const kGroupProperty = "bresolanGroup";

// One figure of the footer: a text whose name is the column's caption and the figure.
class FooterCellAccessible : public QAccessibleInterface
{
public:
    // m_logical is a logical column index, which does not change when columns are moved, so each
    // interface follows its column.
    FooterCellAccessible(GridFooter *footer, int logical) : m_footer(footer), m_logical(logical) {}

    // The QPointer becomes null when the footer is deleted, so the interface turns invalid; every
    // method checks it first.
    bool isValid() const override { return m_footer; }
    // The interface has no object, so Qt cannot look it up from one; it is reached only through
    // the footer's child().
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_footer ? m_footer->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_footer.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::Role role() const override { return QAccessible::StaticText; }

    QString text(QAccessible::Text t) const override
    {
        if (!m_footer)
            return {};
        // With caption "Total Render" and cell text "1234", the name reads "Total Render: 1234".
        if (t == QAccessible::Name)
            return QStringLiteral("%1: %2").arg(caption(), m_footer->cellText(m_logical));
        if (t == QAccessible::Description)
            return m_footer->cellToolTip(m_logical);
        return {};
    }

    QRect rect() const override
    {
        if (!m_footer)
            return {};
        // cellRect is in footer coordinates; it is mapped to screen coordinates, as rect() must
        // return.
        const QRect cell = m_footer->cellRect(m_logical);
        return QRect(m_footer->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !m_footer || !m_footer->isVisible();
        return s;
    }

    int logical() const { return m_logical; }

private:
    QString caption() const
    {
        const QHeaderView *header = m_footer->header();
        // The caption is empty when the header has no model.
        return header->model() ? header->model()->headerData(m_logical, Qt::Horizontal).toString() : QString();
    }

    QPointer<GridFooter> m_footer;
    int m_logical;
};

// The footer: a group of the figures it shows (blank cells are left out).
class FooterAccessible : public QAccessibleWidget
{
public:
    explicit FooterAccessible(GridFooter *footer) : QAccessibleWidget(footer, QAccessible::Grouping) {}
    // Cell interfaces live in Qt's registry by id; deleting them here removes them together with
    // the footer's interface.
    ~FooterAccessible() override
    {
        for (const QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Totals");
        // The description is replaced only when no cell shows a figure; otherwise the widget's own
        // description is used.
        if (t == QAccessible::Description && cells().empty())
            return QStringLiteral("No totals: the grid has no rows");
        return QAccessibleWidget::text(t);
    }

    // childCount, child and indexOfChild all recompute cells(), so a child index holds only until
    // columns move or texts change.
    int childCount() const override { return int(cells().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const std::vector<int> shown = cells();
        if (index < 0 || index >= int(shown.size()))
            return nullptr;
        return cellInterface(shown[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Interfaces of another type, or of a column that is no longer shown, give -1.
        const auto *cell = dynamic_cast<const FooterCellAccessible *>(child);
        if (!cell)
            return -1;
        const std::vector<int> shown = cells();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == cell->logical())
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // A linear hit test: x and y are screen coordinates, as is each child's rect().
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

private:
    GridFooter *footer() const { return static_cast<GridFooter *>(widget()); }

    // The logical columns whose footer shows a figure, in the order the user sees them.
    std::vector<int> cells() const
    {
        std::vector<int> shown;
        const QHeaderView *header = footer()->header();
        // Going through visual positions and mapping each to its logical index gives the order on
        // screen. If visual 0 is logical 2, column 2 comes first.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical) && !footer()->cellText(logical).isEmpty())
                shown.push_back(logical);
        }
        return shown;
    }

    QAccessibleInterface *cellInterface(int logical) const
    {
        // The vector is indexed by logical column and grown on demand, with 0 meaning not yet
        // registered. It is mutable because child() is const.
        if (logical >= int(m_ids.size()))
            m_ids.resize(std::size_t(logical) + 1, 0);
        QAccessible::Id &id = m_ids[std::size_t(logical)];
        // Each column's interface is registered once and reused, so repeated queries return the
        // same interface.
        if (!id)
            id = QAccessible::registerAccessibleInterface(new FooterCellAccessible(footer(), logical));
        return QAccessible::accessibleInterface(id);
    }

    mutable std::vector<QAccessible::Id> m_ids;
};

// A live status line: an alert whose name is the text it shows.
class LiveLineAccessible : public QAccessibleWidget
{
public:
    explicit LiveLineAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Returning nullptr lets Qt use its default interface. The footer check comes before the property
// checks, so a tagged footer still gets the footer interface.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (auto *footer = dynamic_cast<GridFooter *>(widget))
        return new FooterAccessible(footer);
    // The frame property counts only on top-level widgets; on a child widget it is ignored.
    if (widget->isWindow() && widget->property(kFrameProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (widget->property(kGroupProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (auto *label = qobject_cast<QLabel *>(widget); label && label->property(kLiveProperty).toBool())
        return new LiveLineAccessible(label);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    // The static's initialiser runs once, so repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void markAsGroup(QWidget *container)
{
    installAccessibility();
    container->setProperty(kGroupProperty, true);
}

void markAsLive(QLabel *label)
{
    installAccessibility();
    label->setProperty(kLiveProperty, true);
}

void announceLive(QLabel *label, bool speak)
{
    // Nothing is sent when no assistive technology is active.
    if (!label || !QAccessible::isActive())
        return;
    // Sent even when speak is false, so the reader's copy of the name follows the text.
    QAccessibleEvent changed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    if (!speak)
        return;
    // The alert is sent only for a visible label; the announcement below is sent either way.
    if (label->isVisible()) {
        QAccessibleEvent alert(label, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(label, label->text());
    QAccessible::updateAccessibility(&announcement);
#endif
}

void announce(QWidget *window, const QString &text)
{
    if (!window)
        return;
    // One line per window, found by object name among its direct children and created on first
    // use; later calls reuse it and replace its text.
    auto *line = window->findChild<QLabel *>(QStringLiteral("liveAnnouncement"), Qt::FindDirectChildrenOnly);
    if (!line) {
        line = new QLabel(window);
        line->setObjectName(QStringLiteral("liveAnnouncement"));
        line->setGeometry(0, 0, 0, 0); // no room, nothing painted: the window looks as before
        markAsLive(line);
        // Shown so that isVisible() is true and announceLive sends the alert.
        line->show();
    }
    line->setText(text);
    announceLive(line);
}

void reportCurrentCellFocused(QAbstractItemView *view)
{
    if (!view || !QAccessible::isActive())
        return;
    const QModelIndex current = view->currentIndex();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    // Nothing happens when the view has no current index or its interface is not a table.
    if (!current.isValid() || !table || !table->tableInterface())
        return;
    QAccessibleInterface *cell = table->tableInterface()->cellAt(current.row(), current.column());
    // The event's child is the cell's index among the table's children, not a row or column; a
    // cell that is not found sends no event.
    const int child = cell ? table->indexOfChild(cell) : -1;
    if (child < 0)
        return;
    QAccessibleEvent focused(view, QAccessible::Focus);
    focused.setChild(child);
    QAccessible::updateAccessibility(&focused);
}

// The property counts only while the widget is a window.
void markAsFrame(QWidget *window)
{
    installAccessibility();
    window->setProperty(kFrameProperty, true);
}

} // namespace bresolan
