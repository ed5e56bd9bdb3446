#include "ui/qelUpdater.h"

#include "db/CopyReach.h"
#include "stats/PracticeTables.h"

#include "base/BresolanError.h"
#include "grid/GridSnapshot.h"
#include "grid/RowFilter.h"
#include "help/QelUtil.h"
#include "report/ReportTexts.h"
#include "startup/ErrorReport.h"
#include "stats/RefreshResults.h"
#include "ui/Accessibility.h"
#include "ui/AuditPackController.h"
#include "ui/BackupController.h"
#include "ui/BestWindowController.h"
#include "ui/DateField.h"
#include "ui/ErrorDialogs.h"
#include "ui/Glyphs.h"
#include "ui/GridContextMenu.h"
#include "ui/ReportPrinter.h"
#include "ui/ResultsGridView.h"
#include "ui/ResultsModel.h"
#include "ui/TerminationSignals.h"
#include "ui/VisitsController.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>

#include <optional>

namespace bresolan {

namespace {

// Client area at 96 dpi.
constexpr int kClientWidth = 459;
constexpr int kClientHeight = 324;

QPushButton *glyphButton(QWidget *parent, const char *name, const QIcon &glyph, const char *hint)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(glyph);
    button->setToolTip(QString::fromLatin1(hint));
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TfrmDatabaseUpdate::TfrmDatabaseUpdate(QString programFolder, std::unique_ptr<ErrorDialogs> dialogs, QWidget *parent)
    : QWidget(parent)
    , m_programFolder(std::move(programFolder))
    , m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<MessageBoxDialogs>(this))
{
    setObjectName(QStringLiteral("frmDatabaseUpdate"));
    setWindowTitle(QStringLiteral("Bresolan"));
    setWindowIcon(Glyphs::window());
    setFont(gridFont());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);

    markAsFrame(this);
    buildControls();
    m_server = std::make_unique<ServerTaskRunner>(this, grdAT, QList<QWidget *>{btnRefresh, bPrintGrid, bExport},
                                                  [session = m_session] {
                                                      {
                                                          const std::lock_guard<std::mutex> lock(session->copyConnectionMutex);
                                                          // An attach in progress cannot be cancelled: then
                                                          // the restore's stop request stops the task after it.
                                                          if (session->copyConnection && session->copyConnection->cancelOperation())
                                                              return true;
                                                      }
                                                      if (session->restoring) {
                                                          session->stopRestore = true;
                                                          return true;
                                                      }
                                                      return session->conMain.cancelOperation();
                                                  });
    buildControllers();

    const QSize client(scaled(kClientWidth), scaled(kClientHeight));
    const QScreen *screen = this->screen();
    setGeometry(screen ? QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, client, screen->availableGeometry())
                       : QRect(QPoint(0, 0), client));
}

TfrmDatabaseUpdate::~TfrmDatabaseUpdate()
{
    // A running task is cancelled, waited for briefly, or abandoned with its own share of the
    // session; its completion never runs, so the refresh's pointer is put back here.
    m_server.reset();
    if (m_refreshing)
        refreshHooks().showDefaultPointer();
}

int TfrmDatabaseUpdate::scaled(int pixels) const
{
    return qRound(pixels * logicalDpiX() / 96.0);
}

void TfrmDatabaseUpdate::buildControls()
{
    dsAT = new ResultsModel(this);

    lblDateRange = new QLabel(QStringLiteral("Date range:"), this);
    lblDateRange->setObjectName(QStringLiteral("lblDateRange"));
    edtStartDate = new DateField(this);
    edtStartDate->setObjectName(QStringLiteral("edtStartDate"));
    edtStartDate->setDate(QDate(2010, 10, 1));
    lblTo = new QLabel(QStringLiteral("to:"), this);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    edtEndDate = new DateField(this);
    edtEndDate->setObjectName(QStringLiteral("edtEndDate"));
    edtEndDate->setDate(QDate(2010, 12, 31));

    btnRefresh = glyphButton(this, "btnRefresh", Glyphs::refresh(),
                             "Refresh the results below for the specified date range");
    btnRefresh->setText(QStringLiteral("Refresh"));
    bPrintGrid = glyphButton(this, "bPrintGrid", Glyphs::print(), "Print grid");
    bExport = glyphButton(this, "bExport", Glyphs::exportFile(), "Save grid data to spreadsheet");
    btnHelp = glyphButton(this, "btnHelp", Glyphs::help(), "Help");

    grdAT = new ResultsGridView(*dsAT, this);
    viewAT = grdAT->view();

    statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));

    // Beside the buttons: the grid's context menu; its entries come from the controllers.
    GridMenuState menu;
    menu.busyActivity = [this] { return m_server ? m_server->activity() : QString(); };
    menu.refused = [this](const QString &entry) {
        m_server->showNote(QStringLiteral("%1 did not start: choose it again when this has ended.").arg(entry));
    };
    mnuGrid = new GridContextMenu(viewAT, menu, this);
    grdAT->installMovingKeys(this);

    // Fixed places in the client area (96 dpi), anchored left and top.
    // The labels (left 6 and 163, top 5, their own size) are as tall as the date fields beside
    // them and centre their text, so that both lines of text stand on one baseline.
    const int line = edtStartDate->sizeHint().height();
    lblDateRange->setGeometry(scaled(6), scaled(4), lblDateRange->sizeHint().width(), line);
    edtStartDate->setGeometry(scaled(69), scaled(4), scaled(90), line);
    lblTo->setGeometry(scaled(163), scaled(4), lblTo->sizeHint().width(), line);
    edtEndDate->setGeometry(scaled(180), scaled(4), scaled(90), line);
    btnRefresh->setGeometry(scaled(274), scaled(3), scaled(75), scaled(24));
    bPrintGrid->setGeometry(scaled(366), scaled(3), scaled(24), scaled(24));
    bExport->setGeometry(scaled(392), scaled(3), scaled(24), scaled(24));
    btnHelp->setGeometry(scaled(418), scaled(3), scaled(24), scaled(24));
    for (QPushButton *button : {btnRefresh, bPrintGrid, bExport, btnHelp})
        button->setIconSize(QSize(scaled(16), scaled(16)));

    nameControls();

    setTabOrder(edtStartDate, edtEndDate);
    setTabOrder(edtEndDate, btnRefresh);
    setTabOrder(btnRefresh, bPrintGrid);
    setTabOrder(bPrintGrid, bExport);
    setTabOrder(bExport, btnHelp);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDatabaseUpdate::btnRefreshClick);
    connect(bPrintGrid, &QPushButton::clicked, this, &TfrmDatabaseUpdate::bPrintGridClick);
    connect(bExport, &QPushButton::clicked, this, &TfrmDatabaseUpdate::bExportClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmDatabaseUpdate::btnHelpClick);
}

void TfrmDatabaseUpdate::nameControls()
{
    // What assistive technology reads; nothing here changes what the window shows.
    lblDateRange->setBuddy(edtStartDate);
    lblTo->setBuddy(edtEndDate);
    edtStartDate->setAccessibleName(QStringLiteral("Start date"));
    edtEndDate->setAccessibleName(QStringLiteral("End date"));
    btnRefresh->setAccessibleName(QStringLiteral("Refresh"));
    bPrintGrid->setAccessibleName(QStringLiteral("Print"));
    bExport->setAccessibleName(QStringLiteral("Export"));
    btnHelp->setAccessibleName(QStringLiteral("Help"));
    for (QPushButton *button : {btnRefresh, bPrintGrid, bExport, btnHelp})
        button->setAccessibleDescription(button->toolTip());
    statusBar->setAccessibleName(QStringLiteral("Status bar"));
}

void TfrmDatabaseUpdate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid keeps 4, 30, 5 and 23 pixels to the left, top, right and bottom edges; the
    // status bar is docked at the bottom.
    const int barHeight = scaled(22);
    statusBar->setGeometry(0, height() - barHeight, width(), barHeight);
    grdAT->setGeometry(scaled(4), scaled(30), qMax(0, width() - scaled(4) - scaled(5)),
                       qMax(0, height() - scaled(30) - scaled(23)));
}

bool TfrmDatabaseUpdate::event(QEvent *event)
{
    // FormActivate is bound to the activation. Showing the window queues it as well, for
    // desktops that show a window without activating it (an X server without a window
    // manager); only the first call does anything.
    if (event->type() == QEvent::WindowActivate || (event->type() == QEvent::Show && !event->spontaneous()))
        QMetaObject::invokeMethod(this, &TfrmDatabaseUpdate::FormActivate, Qt::QueuedConnection);
    return QWidget::event(event);
}

void TfrmDatabaseUpdate::closeEvent(QCloseEvent *event)
{
    // Closing stops the server's work: the statement is cancelled, and the window goes at once.
    m_server->cancel();
    m_bestWindow->hide();
    QWidget::closeEvent(event);
}

void TfrmDatabaseUpdate::guarded(const std::function<void()> &work)
{
    std::optional<QString> failure;
    try {
        work();
    } catch (const BresolanError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // The work may have made the client library's first call, which takes over SIGTERM/SIGINT.
    TerminationSignals::reassert();
    if (failure)
        m_dialogs->showErrorReport(errorReportText(*failure));
}

void TfrmDatabaseUpdate::FormActivate()
{
    if (!m_startup.takeFirstActivation())
        return;
    // The guarded block (its attach cannot be cancelled) runs on the worker; the row filter and
    // the first refresh follow when it has ended.
    auto failure = std::make_shared<std::optional<QString>>();
    ServerTask task;
    task.activity = QStringLiteral("Opening the database...");
    // A copy of a backup is opened without its triggers, and the checks of what the statements
    // reach can be cancelled: Esc works there. The practice's own attach cannot be cancelled.
    task.cancellable = m_session->restoredCopy != nullptr;
    task.work = [session = m_session, failure, config = configurationPath(m_programFolder)] {
        if (session->restoredCopy) {
            struct Reassert
            {
                ~Reassert() { TerminationSignals::reassert(); }
            } reassert;
            try {
                session->restoredCopy->attach(session->conMain, practiceTables());
            } catch (const CopyRefused &e) {
                throw BresolanError(e.textFor(session->restoredCopy->backupFile()));
            }
            return;
        }
        *failure = openPracticeDatabase(session->conMain, config);
        // The attach may have been the client library's first call, which takes over SIGTERM/SIGINT.
        TerminationSignals::reassert();
    };
    task.finished = [this, failure](const ServerTaskOutcome &outcome) {
        if (m_session->restoredCopy && outcome.kind != ServerTaskOutcome::Succeeded) {
            // Nothing of the copy is shown: the window goes, and the copy with it.
            if (outcome.kind == ServerTaskOutcome::Failed)
                guarded([&] { outcome.rethrow(); });
            close();
            return;
        }
        guarded([&] {
            if (outcome.kind != ServerTaskOutcome::Succeeded) {
                try {
                    outcome.rethrow();
                } catch (const BresolanError &e) {
                    *failure = e.message();
                }
            }
            if (*failure)
                m_dialogs->showOpeningFailed(openingFailedDetails(**failure, configurationPath(m_programFolder)));
            dsAT->change([](ResultsTable &table) { installRenderedVisitFilter(table.filter()); });
            RefreshResults();
        });
    };
    m_server->run(std::move(task));
}

RefreshHooks TfrmDatabaseUpdate::refreshHooks()
{
    RefreshHooks hooks;
    hooks.showBusyPointer = [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); };
    hooks.suspendView = [this] {
        dsAT->suspend();
        grdAT->setDimmed(true); // the old rows stay until the new ones come: not to be read as them
    };
    hooks.resumeView = [this] {
        grdAT->setDimmed(false);
        dsAT->resume(qryAT.isOpen() ? qryAT.rows() : std::vector<VisitRow>{});
    };
    hooks.showDefaultPointer = [] {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    };
    return hooks;
}

void TfrmDatabaseUpdate::RefreshResults()
{
    if (m_server->isBusy())
        return;
    const RefreshHooks hooks = refreshHooks();
    // Steps 1, 2 and 4 here; 5 to 7 on the worker; 8 when it ends, whatever happened.
    m_refreshing = true;
    try {
        beginRefresh(qryAT, hooks);
    } catch (...) {
        m_refreshing = false;
        endRefresh(hooks);
        throw;
    }
    ServerTask task;
    task.activity = QStringLiteral("Counting visits...");
    const QString start = edtStartDate->text(), end = edtEndDate->text();
    task.work = [session = m_session, start, end, locale = QLocale::system()] {
        runRefreshStatement(session->qryAT, start, end, locale); // may attach: the client library's first call
        TerminationSignals::reassert();
    };
    task.finished = [this, hooks, start, end](const ServerTaskOutcome &outcome) {
        m_refreshing = false;
        // The figures the grid now shows are those of these texts (none after a failure or cancel).
        m_gridStartText = start;
        m_gridEndText = end;
        grdAT->setEmptyText(outcome.kind == ServerTaskOutcome::Cancelled
                                ? QStringLiteral("The count was cancelled. Press Refresh to count again.")
                                : QString());
        endRefresh(hooks);
        if (outcome.kind == ServerTaskOutcome::Failed)
            guarded([&] { outcome.rethrow(); });
    };
    try {
        m_server->run(std::move(task));
    } catch (...) {
        m_refreshing = false;
        endRefresh(hooks);
        throw;
    }
}

void TfrmDatabaseUpdate::btnRefreshClick()
{
    guarded([this] { RefreshResults(); });
}

ReportPrinter &TfrmDatabaseUpdate::dxComponentPrinter1()
{
    if (!m_printer)
        m_printer = std::make_unique<ReportPrinter>();
    return *m_printer;
}

void TfrmDatabaseUpdate::bPrintGridClick()
{
    // Every row of the grid prints, whatever is selected; the title names the window and the
    // date range as the fields show it.
    guarded([this] {
        dxComponentPrinter1().preview(this, grdAT->snapshot(),
                                      reportTitle(windowTitle(), edtStartDate->text(), edtEndDate->text()));
    });
}

void TfrmDatabaseUpdate::bExportClick()
{
    // What the grid shows, as a workbook or comma-separated text; the proposed name comes from
    // the fields' date values.
    guarded([this] {
        SaveDlg.setDatabaseName(conMain.databaseName());
        const QString written = SaveDlg.exportGrid(this, grdAT->snapshot(), edtStartDate->dateValue(), edtEndDate->dateValue());
        // Nothing on screen says it went well (the status bar stays empty): a screen reader hears it.
        if (!written.isEmpty())
            announce(this, QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(written)));
    });
}

void TfrmDatabaseUpdate::btnHelpClick()
{
    // A failure to open the address is shown with the address itself, to be copied.
    const QUrl failed = ShowContextHelp(m_helpOpener);
    if (!failed.isEmpty())
        m_dialogs->showMessage(this, QStringLiteral("Help"),
                               QStringLiteral("The help could not be opened: no web browser took its address. "
                                              "Copy the address below into a web browser.\n\n%1")
                                   .arg(failed.toString(QUrl::FullyEncoded)));
}

const ResultsTable &TfrmDatabaseUpdate::figures() const
{
    return dsAT->table();
}

int TfrmDatabaseUpdate::shownRowCount() const
{
    return dsAT->rowCount();
}

std::optional<int> TfrmDatabaseUpdate::currentShownRow() const
{
    const QModelIndex current = viewAT->currentIndex();
    return current.isValid() ? std::optional<int>(current.row()) : std::nullopt;
}

QString TfrmDatabaseUpdate::startDateText() const
{
    return edtStartDate->text();
}

QString TfrmDatabaseUpdate::endDateText() const
{
    return edtEndDate->text();
}

std::optional<QDate> TfrmDatabaseUpdate::endDate() const
{
    return edtEndDate->dateValue();
}

void TfrmDatabaseUpdate::refreshFor(const QDate &start, const QDate &end)
{
    edtStartDate->setDate(start);
    edtEndDate->setDate(end);
    // The focus goes to the dates just set, which the count leaves usable (a button it disables
    // would hand the focus on to Help).
    edtStartDate->setFocus(Qt::OtherFocusReason);
    btnRefreshClick();
}

void TfrmDatabaseUpdate::showRestoredCopy(std::shared_ptr<RestoredCopy> copy, std::optional<PackBackupSource> source)
{
    m_session->backupSource = std::move(source);
    setWindowTitle(QStringLiteral("Bresolan — backup %1").arg(QFileInfo(copy->backupFile()).fileName()));
    m_session->restoredCopy = std::move(copy);
    m_backups->hideEntries();
}

void TfrmDatabaseUpdate::setSaveDialog(SaveDialog dialog)
{
    m_visits->setSaveDialog(dialog);
    SaveDlg = SpreadsheetExporter(std::move(dialog));
}

void TfrmDatabaseUpdate::setAuditPackDialogs(AuditPackDialogs dialogs)
{
    m_packs->setDialogs(std::move(dialogs));
}

void TfrmDatabaseUpdate::setBackupDialogs(BackupDialogs dialogs)
{
    m_backups->setDialogs(std::move(dialogs));
}

BestWindowDialog *TfrmDatabaseUpdate::bestWindowDialog() const
{
    return m_bestWindow->dialog();
}

TfrmDatabaseUpdate *TfrmDatabaseUpdate::backupWindow() const
{
    return m_backups->backupWindow();
}

void TfrmDatabaseUpdate::buildControllers()
{
    // Each capability of the grid's context menu is a controller of its own, which sees the
    // window as a GridWindow. Packs and lists share the folder their dialogs open in.
    const ControllerHost host{*this, m_session, *m_server, [this](const std::function<void()> &work) { guarded(work); },
                               m_programFolder};
    auto listFolder = std::make_shared<RememberedFolder>();
    m_visits = std::make_unique<VisitsController>(host, listFolder);
    m_bestWindow = std::make_unique<BestWindowController>(host, listFolder);
    m_packs = std::make_unique<AuditPackController>(host, listFolder);
    m_backups = std::make_unique<BackupController>(
        host, *m_packs, [this](std::shared_ptr<RestoredCopy> copy, std::optional<PackBackupSource> source) {
            // The second window: this window's dates and dialogs, its own database (the copy).
            auto *window = new TfrmDatabaseUpdate(m_programFolder, nullptr, this);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->edtStartDate->setText(edtStartDate->text());
            window->edtEndDate->setText(edtEndDate->text());
            window->setSaveDialog(m_visits->saveDialog());
            window->setAuditPackDialogs(m_packs->dialogs());
            window->showRestoredCopy(std::move(copy), std::move(source));
            return window;
        });
    // The menu's entries, in its order: each controller adds its own.
    m_visits->addEntries(*mnuGrid);
    grdAT->addEntries(*mnuGrid);
    m_bestWindow->addEntries(*mnuGrid);
    m_packs->addEntries(*mnuGrid);
    m_backups->addEntries(*mnuGrid);
}

} // namespace bresolan
