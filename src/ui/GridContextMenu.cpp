/*
 * Builds a grid's context menu and keeps each entry's enabled state in step with the view. Every
 * entry records in a property what it needs (a current row, any rows, an idle server), and
 * updateEntries enables it by that whenever the model, the current row or the menu's visibility
 * changes. The menu opens from a right click, or from Shift+F10 and the Menu key anywhere in the
 * window; entry shortcuts sit on the window so they work while it is closed. While the busy
 * callback reports an activity, a disabled note heads the open menu and server entries are
 * refused.
 */
#include "ui/GridContextMenu.h"

#include "ui/FocusReturn.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QShortcut>

namespace bresolan {

GridContextMenu::GridContextMenu(QAbstractItemView *view, GridMenuState state, QWidget *window)
    : QMenu(view), m_view(view), m_window(window ? window : view->window()), m_state(std::move(state))
{
    // From here on `window` is the resolved window, which is the view's own when none was given.
    window = m_window;
    setObjectName(QStringLiteral("mnuGrid"));
    // A popup takes the desktop's font unless told otherwise; the menu belongs to the window.
    setFont(window->font());

    // A disabled, hidden entry at the top; updateEntries shows it with the busy activity while the
    // menu is open.
    actBusyNote = addAction(QString());
    actBusyNote->setObjectName(QStringLiteral("actBusyNote"));
    actBusyNote->setEnabled(false);
    actBusyNote->setVisible(false);

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A right click on a row makes it the current row, as a left click would.
        const QModelIndex index = m_view->indexAt(at);
        if (index.isValid())
            m_view->setCurrentIndex(index);
        openAt(at);
    });
    // The grid takes no Tab focus: its menu's keys work from every control of the window.
    for (const QKeySequence &keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto *shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &GridContextMenu::openFromKeyboard);
    }
    connect(this, &QMenu::aboutToHide, this, [this] {
        updateEntries(false);
        // Opened from the keyboard: the focus goes back to where it was before the grid took it,
        // so that the entry's command starts from there and the focus returns there after it.
        if (QWidget *origin = m_returnFocus.data()) {
            m_returnFocus = nullptr;
            returnFocusTo(origin);
        }
    });
    if (const QAbstractItemModel *model = m_view->model()) {
        const auto update = [this] { updateEntries(isVisible()); };
        connect(model, &QAbstractItemModel::modelReset, this, update);
        connect(model, &QAbstractItemModel::layoutChanged, this, update);
        connect(model, &QAbstractItemModel::rowsInserted, this, update);
        connect(model, &QAbstractItemModel::rowsRemoved, this, update);
    }
    if (m_view->selectionModel())
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { updateEntries(isVisible()); });
    updateEntries(false);
}

QAction *GridContextMenu::addEntry(const Entry &entry)
{
    if (entry.group)
        addSeparator();
    QAction *action = addAction(entry.text);
    action->setObjectName(entry.name);
    action->setWhatsThis(entry.description);
    action->setProperty("needs", int(entry.needs));
    if (!entry.keys.isEmpty()) {
        action->setShortcut(entry.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        m_window->addAction(action); // the key works while the menu is closed
    }
    connect(action, &QAction::triggered, this, [this, text = entry.text, needs = entry.needs, handler = entry.handler] {
        // A shortcut can fire a server entry while the menu is closed, and a closed menu leaves
        // server entries enabled, so the busy check is repeated here; the refusal gets the text
        // without "..." and "&".
        if ((needs & NeedsServer) && !busyActivity().isEmpty()) {
            if (m_state.refused)
                m_state.refused(plainText(text));
            return;
        }
        if (handler)
            handler();
    });
    // Row entries also run on a double click or Return/Enter in the view, which call the handler
    // directly.
    if (entry.onRow) {
        connect(m_view, &QAbstractItemView::doubleClicked, this, [handler = entry.handler] { handler(); });
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto *enter = new QShortcut(QKeySequence(key), m_view, nullptr, nullptr, Qt::WidgetShortcut);
            connect(enter, &QShortcut::activated, this, [handler = entry.handler] { handler(); });
        }
    }
    updateEntries(isVisible());
    return action;
}

QAction *GridContextMenu::entry(QStringView name) const
{
    for (QAction *action : actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

QString GridContextMenu::plainText(const QString &text)
{
    // "&Export..." becomes "Export", for instance.
    return QString(text).remove(QStringLiteral("...")).remove(u'&');
}

QString GridContextMenu::busyActivity() const
{
    return m_state.busyActivity ? m_state.busyActivity() : QString();
}

void GridContextMenu::updateEntries(bool menuOpen)
{
    const bool hasRows = m_view->model() && m_view->model()->rowCount() > 0;
    const bool hasCurrent = m_view->currentIndex().isValid();
    // The busy callback is asked only while the menu is open; when it is closed the activity stays
    // empty and no server entry is disabled for it.
    const QString activity = menuOpen ? busyActivity() : QString();
    for (QAction *action : actions()) {
        const QVariant property = action->property("needs");
        // Separators and the busy note have no needs property and are left as they are.
        if (!property.isValid())
            continue;
        const Needs needs = Needs::fromInt(property.toInt());
        bool usable = true;
        if ((needs & NeedsCurrentRow) && !hasCurrent)
            usable = false;
        if ((needs & NeedsRows) && !hasRows)
            usable = false;
        if ((needs & NeedsServer) && !activity.isEmpty())
            usable = false;
        action->setEnabled(usable);
    }
    actBusyNote->setText(activity.isEmpty() ? QString()
                                            : QStringLiteral("Busy: %1 (wait for it, or press Esc to cancel)")
                                                  .arg(QString(activity).remove(QStringLiteral("..."))));
    actBusyNote->setVisible(!activity.isEmpty());
}

void GridContextMenu::openAt(const QPoint &viewportPoint)
{
    updateEntries(true);
    popup(m_view->viewport()->mapToGlobal(viewportPoint));
}

void GridContextMenu::openFromKeyboard()
{
    if (isVisible())
        return;
    QWidget *focused = QApplication::focusWidget();
    // Only a control of this window other than the grid is remembered, and aboutToHide gives the
    // focus back to it.
    m_returnFocus = focused && focused != m_view && m_window->isAncestorOf(focused) ? focused : nullptr;
    m_view->setFocus(Qt::ShortcutFocusReason);
    // When there are rows but no current one, the first row becomes current so that row entries
    // have a target.
    if (!m_view->currentIndex().isValid() && m_view->model() && m_view->model()->rowCount() > 0)
        m_view->setCurrentIndex(m_view->model()->index(0, 0));
    QPoint at(0, 0);
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid()) {
        m_view->scrollTo(current); // the entries act on this row: it shows
        const QRect row = m_view->visualRect(current);
        // The menu opens below the current row when any of it lies in the viewport, and otherwise
        // at the viewport's top-left corner.
        if (m_view->viewport()->rect().intersects(row))
            at = QPoint(qMax(0, row.left()), row.bottom());
    }
    openAt(at);
    // Highlights the first usable entry, skipping separators and the disabled busy note.
    for (QAction *action : actions()) {
        if (action->isEnabled() && action->isVisible() && !action->isSeparator()) {
            setActiveAction(action);
            break;
        }
    }
}

} // namespace bresolan
