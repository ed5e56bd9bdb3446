#pragma once
// The results grid's context menu: the entries that look further into the grid's figures and keep
// them as evidence. The menu knows none of them: each controller adds its own (addEntry), with its
// text and Alt letter (underlined, chooses it while the menu is open), a key of its own that works
// anywhere in the window (shown in the menu), what it needs and what it does. The menu opens on a
// right click on the data area, and from the keyboard with Shift+F10 or the Menu key wherever the
// focus is; then, when it closes, the focus goes back to the control that had it.
//
// Entries say what they need: a current row, any row, or the server. While the server is busy
// with other work, the menu shows what it is doing and its server entries are disabled; a key
// pressed meanwhile reaches the `refused` handler, which tells the user why nothing starts.

#include <QFlags>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include <functional>

class QAbstractItemView;

namespace bresolan {

// What the menu asks of its window.
struct GridMenuState
{
    // What the server is doing now ("Counting visits..."); empty while it is idle.
    std::function<QString()> busyActivity;
    // An entry that needs the server was asked for while it is busy; `entry` is its text.
    std::function<void(const QString &entry)> refused;
};

class GridContextMenu : public QMenu
{
public:
    enum Need { NeedsNothing = 0, NeedsCurrentRow = 1, NeedsRows = 2, NeedsServer = 4 };
    Q_DECLARE_FLAGS(Needs, Need)

    struct Entry
    {
        QString text = {};      // with the Alt letter's mark: "Show &Visits..."
        QString name = {};      // the action's object name: "actShowVisits"
        QKeySequence keys = {}; // none: the menu and its letter only
        Needs needs = NeedsNothing;
        std::function<void()> handler = {};
        QString description = {}; // what it does, in sentences (the manual page's text for it)
        bool group = false;  // a separator before it
        bool onRow = false;  // also Enter in the grid and a double-click on a row
    };

    // Owned by `view`; its keys work anywhere in `window` (the view's own window when none is given).
    GridContextMenu(QAbstractItemView *view, GridMenuState state, QWidget *window = nullptr);

    // An entry's text without its Alt key's mark and the dots ("Find Best Window").
    static QString plainText(const QString &text);

    // Adds an entry at the end; its key is shown in the menu and works in the whole window.
    QAction *addEntry(const Entry &entry);
    // The entry of that object name, null when there is none.
    QAction *entry(QStringView name) const;

    // Opens the menu from the keyboard: the grid takes the focus (the first row becomes current
    // when none is), the menu opens under the current row with its first usable entry active.
    void openFromKeyboard();

    QAction *actBusyNote; // the disabled first line that says what the server is doing

private:
    // Enables each entry by what it needs; `menuOpen`: the server's entries also wait for the server.
    void updateEntries(bool menuOpen);
    void openAt(const QPoint &viewportPoint);
    QString busyActivity() const;

    QAbstractItemView *m_view;
    QWidget *m_window;
    QPointer<QWidget> m_returnFocus; // the control that had the focus when the keyboard opened the menu
    GridMenuState m_state;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(GridContextMenu::Needs)

} // namespace bresolan
