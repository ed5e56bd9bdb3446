#pragma once
// TfrmDatabaseUpdate: the program's one window. It holds the date range, the four buttons, the
// results grid and the status bar, and wires each handler to the code that does the work. Every
// handler is an error boundary: failures are shown by the default error report and never reach
// the event loop. Each capability of the grid's context menu is a controller of its own that
// owns its dialogs, tasks and remembered folder (VisitsController, BestWindowController,
// AuditPackController, BackupController), adds its own entries to the menu and sees the window
// only as a GridWindow. A new menu entry is one controller's addEntries and its handler.
//
// The server's work (the start-up attach, every refresh's statement) runs on a worker thread
// through a ServerTaskRunner: the window keeps painting, Esc cancels a running statement, and
// closing never waits for the server for more than half a second. A refresh therefore ends after its
// handler has returned; serverTasks().isBusy() tells whether one is still running.

#include "db/DatabaseConnection.h"
#include "startup/StartupSequence.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"
#include "ui/AuditPackDialogs.h"
#include "ui/BackupDialogs.h"
#include "ui/ErrorDialogs.h"
#include "ui/GridWindow.h"
#include "ui/PracticeSession.h"
#include "ui/ServerTaskRunner.h"
#include "ui/SpreadsheetExporter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;
class QUrl;

namespace bresolan {

class AuditPackController;
class BackupController;
class BestWindowController;
class BestWindowDialog;
class DateField;
class GridContextMenu;
class ReportPrinter;
class ResultsGridView;
class ResultsModel;
class VisitsController;

class TfrmDatabaseUpdate : public QWidget, public GridWindow
{
    Q_OBJECT
    // Shared with the running server task; declared first, for conMain and qryAT refer into it.
    std::shared_ptr<PracticeSession> m_session = std::make_shared<PracticeSession>();

public:
    // programFolder: where telvosetup.ini is looked for; dialogs: the message boxes (the real
    // ones when none is given).
    explicit TfrmDatabaseUpdate(QString programFolder = QCoreApplication::applicationDirPath(),
                                std::unique_ptr<ErrorDialogs> dialogs = {}, QWidget *parent = nullptr);
    ~TfrmDatabaseUpdate() override;

    // Client-area pixels at 96 dpi to pixels on this screen.
    int scaled(int pixels) const;

    // The print preview's component, made at the first print and kept for the run, so that
    // page-setup changes stay.
    ReportPrinter &dxComponentPrinter1();

    // Test seam: the save dialog of the export and of the Visits windows.
    void setSaveDialog(SaveDialog dialog);

    // Test seam: the folder dialogs and the verification's window of the audit-pack entries.
    void setAuditPackDialogs(AuditPackDialogs dialogs);

    // Test seam: the file dialog of the backup entries.
    void setBackupDialogs(BackupDialogs dialogs);

    // Test seam: what hands the help address to the browser.
    void setHelpOpener(std::function<bool(const QUrl &)> opener) { m_helpOpener = std::move(opener); }

    // What the controllers see of the window (GridWindow).
    QWidget *widget() override { return this; }
    // The window's message boxes (the controllers' dialogs show their messages through them).
    ErrorDialogs &dialogs() override { return *m_dialogs; }
    const ResultsTable &figures() const override;
    int shownRowCount() const override;
    std::optional<int> currentShownRow() const override;
    QString startDateText() const override;
    QString endDateText() const override;
    std::optional<QDate> endDate() const override;
    void refreshFor(const QDate &start, const QDate &end) override;

    // Runs the server's work off the window's thread (see ServerTaskRunner.h).
    ServerTaskRunner &serverTasks() { return *m_server; }

    // The components, named as the system names them. conMain and qryAT are the worker's while a
    // server task runs: read them only when serverTasks() is idle.
    DatabaseConnection &conMain = m_session->conMain;
    VisitQuery &qryAT = m_session->qryAT;
    ResultsModel *dsAT;
    ResultsGridView *grdAT;
    QTableView *viewAT;
    QLabel *lblDateRange;
    DateField *edtStartDate;
    QLabel *lblTo;
    DateField *edtEndDate;
    QPushButton *btnRefresh;
    QPushButton *bPrintGrid;
    QPushButton *bExport;
    QPushButton *btnHelp;
    QStatusBar *statusBar;
    GridContextMenu *mnuGrid; // the grid's context menu

    // The best-window dialog once it has been opened (it stays for the run), else null.
    BestWindowDialog *bestWindowDialog() const;

    // The date texts of the grid's last refresh: the dates of the figures it shows.
    QString gridStartText() const override { return m_gridStartText; }
    QString gridEndText() const override { return m_gridEndText; }

public slots:
    // The start-up sequence, on the first activation only: open the practice database (a failure
    // shows "Error opening database."), install the grid's row filter, refresh.
    void FormActivate();
    // Re-runs qryAT for the two date fields' texts and reloads the grid once. The busy pointer,
    // the suspended view and the closed result come at once; the statement runs on the worker;
    // the grid is rebuilt and a failure reported (a cancelled run reports nothing) when it ends.
    // Does nothing while a server task runs.
    void RefreshResults();
    void btnRefreshClick();
    void bPrintGridClick();
    void bExportClick();
    void btnHelpClick();

public:
    // The window of the last backup opened from this one while it is open, else null.
    TfrmDatabaseUpdate *backupWindow() const;
    // Makes this window show the figures of `copy` (before it is shown): its start-up opens the
    // copy, its title names the backup, and a pack written here records `source`.
    void showRestoredCopy(std::shared_ptr<RestoredCopy> copy, std::optional<PackBackupSource> source);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    // Accessible names, descriptions and the labels' fields.
    void nameControls();
    // Runs a handler's work and shows any failure in the default error report.
    void guarded(const std::function<void()> &work);
    RefreshHooks refreshHooks();
    // The controllers of the grid's context menu, each with its dialogs, tasks and folder, and
    // their entries in the menu.
    void buildControllers();

    QString m_programFolder;
    std::unique_ptr<ErrorDialogs> m_dialogs;
    StartupSequence m_startup;
    std::unique_ptr<ReportPrinter> m_printer;
    SpreadsheetExporter SaveDlg; // keeps the file type of the last successful export
    std::function<bool(const QUrl &)> m_helpOpener;
    std::unique_ptr<ServerTaskRunner> m_server;
    bool m_refreshing = false; // between beginRefresh and endRefresh
    QString m_gridStartText, m_gridEndText; // the date texts of the grid's last refresh
    std::unique_ptr<VisitsController> m_visits;
    std::unique_ptr<BestWindowController> m_bestWindow;
    std::unique_ptr<AuditPackController> m_packs;
    std::unique_ptr<BackupController> m_backups;
};

} // namespace bresolan
