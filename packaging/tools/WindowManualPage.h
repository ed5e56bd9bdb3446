#pragma once
// The manual page bresolan(1) for the window program, in roff (man macros).
//
// What the window itself knows comes from the window's own code: the entries of the grid's
// context menu with their keys, as the main window builds it (TfrmDatabaseUpdate), where the
// configuration lies (configurationPath), the words of a failed start (openingFailedText) and the
// built-in database name (ConnectionSettings). The keys that no table of the window lists are kept in
// windowKeyTable(), the one list of the window's keys that README's window section follows.
//
// Needs a QApplication (the main window is built, never shown, to read its menu's entries).

#include <QString>

#include <span>

struct WindowKeyEntry
{
    const char *keys;  // "Alt+Down, F4"
    const char *where; // "in a date field"; empty when anywhere in the main window
    const char *what;  // one sentence
};

std::span<const WindowKeyEntry> windowKeyTable();

// `programFolder` is the installed program's folder (/opt/bresolan/bin).
QString windowManualPage(const QString &programFolder);
