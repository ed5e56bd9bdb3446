#pragma once
// The results grid's context menu: the entries that look further into the grid's figures and keep
// them as evidence. Each entry calls a handler of the window and has a key of its own that works
// anywhere in the window (shown in the menu). The menu opens on a right click on the data area,
// and from the keyboard with Shift+F10 or the Menu key wherever the focus is; then, when it
// closes, the focus goes back to the control that had it. Each entry has a letter of its own
// (underlined) that chooses it while the menu is open.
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

struct GridMenuHandlers
{
    std::function<void()> showVisits;      // "Show Visits..." (the current row)
    std::function<void()> showAllVisits;   // "Show Visits for All Providers"
    std::function<void()> explainShares;   // "Explain Shares" (the current row's exact shares)
    std::function<void()> findBestWindow;  // "Find Best Window..."
    std::function<void()> saveAuditPack;   // "Save Audit Pack..."
    std::function<void()> verifyAuditPack; // "Verify Audit Pack..."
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

    // Owned by `view`; its keys work anywhere in `window` (the view's own window when none is given).
    GridContextMenu(QAbstractItemView *view, const GridMenuHandlers &handlers, QWidget *window = nullptr);

    // An entry's text without its Alt key's mark and the dots ("Find Best Window").
    static QString plainText(const QString &text);

    // Adds an entry at the end (a separator first when `group` is set); its key is shown in the
    // menu and works in the whole window.
    QAction *addEntry(const QString &text, const QString &name, const QKeySequence &keys, Needs needs,
                      const std::function<void()> &handler, bool group = false);

    // Opens the menu from the keyboard: the grid takes the focus (the first row becomes current
    // when none is), the menu opens under the current row with its first usable entry active.
    void openFromKeyboard();

    QAction *actShowVisits;
    QAction *actShowAllVisits;
    QAction *actExplainShares;
    QAction *actFindBestWindow;
    QAction *actSaveAuditPack;
    QAction *actVerifyAuditPack;
    QAction *actBusyNote; // the disabled first line that says what the server is doing

private:
    // Enables each entry by what it needs; `menuOpen`: the server's entries also wait for the server.
    void updateEntries(bool menuOpen);
    void openAt(const QPoint &viewportPoint);
    QString busyActivity() const;

    QAbstractItemView *m_view;
    QWidget *m_window;
    QPointer<QWidget> m_returnFocus; // the control that had the focus when the keyboard opened the menu
    GridMenuHandlers m_handlers;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(GridContextMenu::Needs)

} // namespace bresolan
