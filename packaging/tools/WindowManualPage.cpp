/*
 * Builds the window program's manual page as roff source. windowManualPage appends the sections in
 * a fixed order and fills them from the program's own code: the version, the configuration path,
 * the built-in database name, the text shown when opening fails, the entries of the grid's context
 * menu and the kKeys table, which windowKeyTable also hands out. The helpers roff, line, bold,
 * section and paragraphs escape and wrap text. Almost all prose goes through roff(); literals
 * already written as roff, and section titles, are appended as they are.
 */
#include "WindowManualPage.h"

#include "base/ProgramVersion.h"
#include "db/ConnectionSettings.h"
#include "startup/StartupSequence.h"
#include "ui/GridContextMenu.h"
#include "ui/qelUpdater.h"

#include <QAction>
#include <QKeySequence>
#include <QStringList>

using namespace bresolan;

namespace {

// Each entry has keys, where and what. An empty where means the keys work anywhere in the window.
// keysSection joins keys and where with one space to make the entry's term, so "Enter" with "in
// the grid" becomes "Enter in the grid".
constexpr WindowKeyEntry kKeys[] = {
    {"Tab, Shift+Tab", "",
     "Move between the date fields and the buttons. The grid is not a stop; click a row to give it the "
     "focus."},
    {"Alt+Down, F4", "in a date field", "Opens the calendar."},
    {"Up, Down, Page Up, Page Down, Home, End", "in the grid", "Move the current row."},
    {"Enter", "in the grid", "Opens the Visits window for the current row, as a double-click on it does."},
    {"Shift+F10, Menu", "", "Open the grid's context menu from anywhere in the window (the first row becomes "
     "current when none is)."},
    {"Esc", "while an overlay says what the server is doing",
     "Stops the count (the grid then says it was cancelled; no error is shown), the best-window search or "
     "the audit pack being written."},
    {"Esc", "while the best-window dialog searches or a visit list is read",
     "Stops it: a stopped search leaves the dialog and its inputs as they were and says it was cancelled; a "
     "stopped visit list opens no window, and a notice says it was cancelled."},
    {"Esc", "while a pack is verified or a backup restored",
     "Stops it: no verdict and no window; a notice says it was cancelled."},
    {"Esc", "in the Visits window, the best-window dialog or the print preview", "Closes it."},
    {"Alt+letter", "",
     "The underlined letter of a context-menu entry chooses it while the menu is open; in the Visits window "
     "and the best-window dialog, the underlined letter of a label or button goes to that field or presses "
     "that button."},
    {"Alt+P", "in the Visits window",
     "Goes to the provider selector: Down opens its list of the grid's rows and All Providers, and Enter "
     "lists the visits of the one chosen, in a window in this one's place."},
    {"Enter", "on a button of the Visits window, the best-window dialog or the print preview",
     "Presses it, as Space does."},
    {"Ctrl+P", "in the print preview", "Prints, as its print button does. Tab reaches every button of its toolbar."},
};

// Text as roff prints it: backslashes, hyphens (so that names stay ASCII hyphens) and a control
// character at the start of a line made literal.
QString roff(const QString &text)
{
    // Backslashes must be replaced before hyphens. In the other order, the backslash added in
    // front of each hyphen would be doubled again. For example, a-b\c becomes a-b\ec and then
    // a\-b\ec.
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
    // A dot or an apostrophe at the start of a line would make roff read the line as a request.
    // The zero-width \& in front of it makes the character print instead. Only the start of the
    // text is checked.
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// Escapes one piece of text and ends it as one output line.
QString line(const QString &text)
{
    return roff(text) + u'\n';
}

QString bold(const QString &text)
{
    // The quotes keep a term with spaces together as the single argument of .B.
    return QStringLiteral(".B \"") + roff(text) + QStringLiteral("\"\n");
}

QString section(const char *title)
{
    // The title is inserted without roff(), so it is written into the page exactly as the caller
    // passes it.
    return QStringLiteral(".SH %1\n").arg(QLatin1String(title));
}

// .PP goes between texts but not before the first one, because the preceding .SH already starts a
// paragraph. An empty list gives an empty string.
QString paragraphs(std::initializer_list<QString> texts)
{
    QString out;
    bool first = true;
    for (const QString &text : texts) {
        out += (first ? QString() : QStringLiteral(".PP\n")) + line(text);
        first = false;
    }
    return out;
}

// PortableText gives the shortcut's names in their locale-independent form. An action with several
// shortcuts lists all of them, separated by commas. An action with none gives an empty string.
QString keysOf(const QAction *action)
{
    QStringList keys;
    for (const QKeySequence &key : action->shortcuts())
        keys << key.toString(QKeySequence::PortableText);
    return keys.join(QStringLiteral(", "));
}

// The grid's context menu as the window builds it, each entry with its own description.
QString contextMenuSection()
{
    // The window is constructed only so that its menu is built exactly as the running program
    // builds it.
    const TfrmDatabaseUpdate window; // never shown: it opens no database
    const GridContextMenu &menu = *window.mnuGrid;
    QString out = section("CONTEXT MENU");
    out += line(QStringLiteral("A right click on the grid (or the keys under KEYS) opens its context menu, which "
                               "holds the windows and commands added beside the main window's four buttons:"));
    for (const QAction *action : menu.actions()) {
        // Separators and entries without text are skipped, so they produce no .TP item.
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        // Removes the & that marks the mnemonic letter, so &Visits becomes Visits.
        QString term = QString(action->text()).remove(u'&');
        // Any keys follow the name in parentheses, for example "Visits (Ctrl+V)". An entry without
        // keys keeps just its name.
        if (const QString keys = keysOf(action); !keys.isEmpty())
            term += QStringLiteral(" (") + keys + u')';
        // .TP makes the bold term the item's tag. The whatsThis text that follows becomes the
        // indented body; an entry without one gets a tag alone.
        out += QStringLiteral(".TP\n") + bold(term);
        if (const QString what = action->whatsThis(); !what.isEmpty()) // the entry's own description
            out += line(what);
    }
    out += QStringLiteral(".PP\n") +
           line(QStringLiteral("While the server works for one of them, the main window stays usable and Esc stops "
                               "the work. While the server is busy, the menu's first line says with what, and the "
                               "entries that need the server wait; their keys then start nothing, and the overlay "
                               "says so."));
    return out;
}

QString keysSection()
{
    QString out = section("KEYS");
    for (const WindowKeyEntry &key : kKeys) {
        QString term = QString::fromUtf8(key.keys);
        // An empty where points at its terminating zero, so nothing is appended to the term.
        if (*key.where)
            term += u' ' + QString::fromUtf8(key.where);
        out += QStringLiteral(".TP\n") + bold(term) + line(QString::fromUtf8(key.what));
    }
    out += QStringLiteral(".PP\n") +
           line(QStringLiteral("The keys of the context menu's entries are shown beside them in the menu and under "
                               "CONTEXT MENU above."));
    return out;
}

} // namespace

// kKeys has static storage, so the span stays valid for the caller as long as the program runs.
std::span<const WindowKeyEntry> windowKeyTable()
{
    return kKeys;
}

QString windowManualPage(const QString &programFolder)
{
    // The same path is used in DATABASE and in FILES, where the .example file name is also derived
    // from it.
    const QString configuration = configurationPath(programFolder);
    // A default-constructed ConnectionSettings supplies the name the window falls back to.
    const QString builtInName = ConnectionSettings().databaseName();

    // In the output this line begins with .\" which roff treats as a comment, so it is never shown
    // on the page.
    QString page = QStringLiteral(".\\\" Made at build time by packaging/tools/WindowManualPage.cpp from the window's "
                                  "own code; change that file.\n");
    // The date field of .TH is left empty; the version goes into the footer field.
    page += QStringLiteral(".TH BRESOLAN 1 \"\" \"Bresolan %1\" \"User Commands\"\n").arg(programVersion());
    // .nh turns hyphenation off and .ad l sets the text flush left.
    page += QStringLiteral(".nh\n.ad l\n");
    page += section("NAME") +
            QStringLiteral("bresolan \\- Medicaid visit shares per provider from the practice database, in a window\n");
    page += section("SYNOPSIS") + bold(QStringLiteral("bresolan"));

    page += section("DESCRIPTION") +
            paragraphs({
                QStringLiteral("bresolan shows, for each provider and a chosen date range, how many office and "
                               "preventive visits were billed under and rendered by that provider, how many of "
                               "those were Medicaid visits, and the Medicaid share in percent, coloured by the "
                               "20 % and 30 % thresholds; the last line holds the totals. It reads the practice's "
                               "billing archive and never writes to it."),
                QStringLiteral("The window holds the two date fields, Refresh, which counts again for the dates, "
                               "Print, which shows the grid's printed report in a print preview, Export, which "
                               "saves the grid as an Excel 97-2003 workbook or as comma-separated text, and Help, "
                               "which opens the online help search. The server does the counting, which on a "
                               "large archive takes seconds to minutes; meanwhile an overlay on the grid says "
                               "what the server is doing and for how long, and the window stays usable."),
                QStringLiteral("The program takes no arguments and no options; any given are ignored."),
            });

    // The configuration path and the opening-failure text pass through roff() inside paragraphs.
    // The C++ literal for \\server\path therefore appears in the page source as \e\eserver\epath
    // and prints with its backslashes.
    page += section("DATABASE") +
            paragraphs({
                QStringLiteral("When the window first opens, it reads the configuration file ") + configuration +
                    QStringLiteral(", in the folder of the real program file, also when started through the "
                                   "link /usr/bin/bresolan. Its section [IB], key NetPathMed, names the database "
                                   "folder including the server's final folder separator, e.g. "
                                   "dbserver:c:\\gdbmed\\; the database is that value followed directly by "
                                   "medical.gdb."),
                QStringLiteral("The forms are server:path (TCP/IP), \\\\server\\path, server@path, or a local "
                               "path, which the client library opens in-process, without a server; a server on "
                               "another port than 3050 is named server/port:path. The program attaches with the "
                               "user name (SYSDBA unless the installer chose another) and the password chosen "
                               "when it was built."),
                QStringLiteral("When the file or the value is missing or the database cannot be opened, the "
                               "window says \"") +
                    openingFailedText() + QStringLiteral("\" and then tries the built-in name ") + builtInName +
                    u'.',
            });

    // The context menu section has to come before KEYS, because the text closing KEYS refers to
    // "CONTEXT MENU above".
    page += contextMenuSection();
    page += keysSection();

    page += section("EXIT STATUS");
    // Each exit status is a .TP item: the bold number is the tag and the line that follows is its
    // text.
    page += QStringLiteral(".TP\n") + bold(QStringLiteral("0")) +
            line(QStringLiteral("The window was closed, by the user or by SIGTERM or SIGINT, which close it as the "
                                "user would. A count still running is stopped, and the program ends within two "
                                "seconds even while it waits for a server that does not answer. Failures while it "
                                "runs (a database that cannot be opened, a failed count, a file that cannot be "
                                "written) are shown in a message box and do not end the program."));
    page += QStringLiteral(".TP\n") + bold(QStringLiteral("134")) +
            line(QStringLiteral("No display could be opened (DISPLAY or WAYLAND_DISPLAY unset or not reachable): the "
                                "graphics library says so on standard error and aborts the program (SIGABRT). "
                                "bresolan-report gives the same figures without a display."));

    page += section("ENVIRONMENT") +
            paragraphs({QStringLiteral("LC_ALL, LC_TIME, LANG: the regional settings, which give the date fields' "
                                       "short date format and the dates in the printed report's title.")});

    page += section("FILES");
    // bold() escapes the path, so hyphens in a folder name stay plain ASCII hyphens.
    page += QStringLiteral(".TP\n") + bold(configuration) +
            line(QStringLiteral("The configuration, the user's own file: the package never installs, changes or "
                                "removes it, also not when it is upgraded or purged."));
    page += QStringLiteral(".TP\n") + bold(configuration + QStringLiteral(".example")) +
            line(QStringLiteral("An example to copy to it."));

    // Appended without roff() so that the \fB, \fR and \- escapes keep working as roff rather than
    // being printed.
    page += section("SEE ALSO") + QStringLiteral("\\fBbresolan\\-report\\fR(1) gives the same figures, the visits "
                                                 "behind them, the best window and audit packs on the command "
                                                 "line, and reads the same configuration file.\n");
    return page;
}
