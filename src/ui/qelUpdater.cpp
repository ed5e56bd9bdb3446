#include "qelUpdater.h"

#include "AuditPackTasks.h"
#include "BestWindowDialog.h"
#include "BestWindowTable.h"
#include "BresolanError.h"
#include "DateField.h"
#include "ErrorDialogs.h"
#include "ErrorReport.h"
#include "Glyphs.h"
#include "GridContextMenu.h"
#include "ShareExplanation.h"
#include "VisitListQuery.h"
#include "VisitsWindow.h"
#include "WindowPlacement.h"
#include "MedicaidShare.h"
#include "PackSigningConfig.h"
#include "DateText.h"
#include "ExportNames.h"
#include "QelUtil.h"
#include "GridSnapshot.h"
#include "RefreshResults.h"
#include "ReportPrinter.h"
#include "ReportTexts.h"
#include "ResultsGridView.h"
#include "ResultsModel.h"
#include "RowFilter.h"
#include "TerminationSignals.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>

#include <optional>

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

    buildControls();
    m_server = std::make_unique<ServerTaskRunner>(this, grdAT, QList<QWidget *>{btnRefresh, bPrintGrid, bExport},
                                                  [session = m_session] {
                                                      {
                                                          const std::lock_guard<std::mutex> lock(session->copyConnectionMutex);
                                                          if (session->copyConnection)
                                                              return session->copyConnection->cancelOperation();
                                                      }
                                                      if (session->restoring) {
                                                          session->stopRestore = true;
                                                          return true;
                                                      }
                                                      return session->conMain.cancelOperation();
                                                  });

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

    // Beside the buttons: the visits behind a row and the best window, from the grid itself.
    GridMenuHandlers menu;
    menu.showVisits = [this] { actShowVisitsClick(); };
    menu.showAllVisits = [this] { actShowAllVisitsClick(); };
    menu.findBestWindow = [this] { actFindBestWindowClick(); };
    menu.saveAuditPack = [this] { actSaveAuditPackClick(); };
    menu.verifyAuditPack = [this] { actVerifyAuditPackClick(); };
    menu.busyActivity = [this] { return m_server ? m_server->activity() : QString(); };
    menu.refused = [this](const QString &entry) {
        m_server->showNote(QStringLiteral("%1 did not start: choose it again when this has ended.").arg(entry));
    };
    mnuGrid = new GridContextMenu(viewAT, menu, this);
    m_actShowBackupFigures = mnuGrid->addEntry(QStringLiteral("Show Figures from a Backup..."),
                                               QStringLiteral("actShowBackupFigures"), QKeySequence(),
                                               GridContextMenu::NeedsServer, [this] { actShowBackupFiguresClick(); }, true);
    m_actVerifyPackBackup = mnuGrid->addEntry(QStringLiteral("Verify Audit Pack Against a Backup..."),
                                              QStringLiteral("actVerifyAuditPackBackup"), QKeySequence(),
                                              GridContextMenu::NeedsServer, [this] { actVerifyAuditPackBackupClick(); });
    connect(viewAT, &QAbstractItemView::doubleClicked, this, [this] { actShowVisitsClick(); });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *enter = new QShortcut(QKeySequence(key), viewAT, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { actShowVisitsClick(); });
    }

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
    task.cancellable = false;
    task.work = [session = m_session, failure, config = configurationPath(m_programFolder)] {
        if (session->restoredCopy) {
            try {
                session->conMain.setDatabaseName(session->restoredCopy->databaseName());
                session->conMain.connect();
            } catch (const BresolanError &e) {
                *failure = e.message();
            }
        } else {
            *failure = openPracticeDatabase(session->conMain, config);
        }
        // The attach may have been the client library's first call, which takes over SIGTERM/SIGINT.
        TerminationSignals::reassert();
    };
    task.finished = [this, failure](const ServerTaskOutcome &outcome) {
        guarded([&] {
            if (outcome.kind != ServerTaskOutcome::Succeeded) {
                try {
                    outcome.rethrow();
                } catch (const BresolanError &e) {
                    *failure = e.message();
                }
            }
            if (*failure)
                m_dialogs->showOpeningFailed(**failure);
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

void TfrmDatabaseUpdate::actFindBestWindowClick()
{
    if (!m_bestWindow) {
        const auto finder = [this](const BestWindowDialog::Request &request) {
            if (m_server->isBusy())
                return false;
            auto table = std::make_shared<BestWindowTable>();
            ServerTask task;
            task.activity = QStringLiteral("Finding the best windows...");
            task.work = [session = m_session, request, table, decimal = QLocale::system().decimalPoint().at(0)] {
                *table = findBestWindowTable(session->conMain, request.first, request.last, request.length,
                                             request.basis, false, decimal);
                TerminationSignals::reassert();
            };
            task.finished = [this, table](const ServerTaskOutcome &outcome) {
                const bool found = outcome.kind == ServerTaskOutcome::Succeeded;
                if (m_bestWindow)
                    m_bestWindow->finishFind(found ? std::optional<BestWindowTable>(std::move(*table)) : std::nullopt);
                if (outcome.kind == ServerTaskOutcome::Failed)
                    guarded([&] { outcome.rethrow(); });
            };
            return m_server->run(std::move(task));
        };
        const auto cancel = [this] { m_server->cancel(); };
        const auto showInGrid = [this](const QDate &start, const QDate &end) {
            if (m_server->isBusy())
                return false;
            edtStartDate->setDate(start);
            edtEndDate->setDate(end);
            btnRefreshClick();
            // The grid changes where the user can see it.
            raise();
            activateWindow();
            return true;
        };
        const auto boundary = [this](const std::function<void()> &work) { guarded(work); };
        m_bestWindow = new BestWindowDialog(finder, cancel, showInGrid, boundary, this);
        m_bestWindow->setSaveDialog(rememberingSaveDialog(&SpreadsheetExporter::runFileDialog));
        const auto [first, last] = BestWindowDialog::defaultSpan(edtEndDate->dateValue(), QDate::currentDate());
        m_bestWindow->setSpan(first, last);
    }
    // Reopened, the dialog shows what it showed: its inputs and the table of its last search.
    if (!m_bestWindow->isVisible())
        placeBeside(m_bestWindow, this);
    m_bestWindow->show();
    m_bestWindow->raise();
    m_bestWindow->activateWindow();
    if (!m_bestWindow->isFinding() && m_bestWindow->table().lines.empty())
        m_bestWindow->btnFindClick();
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
        SaveDlg.exportGrid(this, grdAT->snapshot(), edtStartDate->dateValue(), edtEndDate->dateValue());
    });
}

void TfrmDatabaseUpdate::btnHelpClick()
{
    ShowContextHelp(m_helpOpener);
}

void TfrmDatabaseUpdate::actShowVisitsClick()
{
    const QModelIndex current = viewAT->currentIndex();
    if (!current.isValid())
        return;
    showVisits({current.row()}, false);
}

void TfrmDatabaseUpdate::actShowAllVisitsClick()
{
    QList<int> rows;
    for (int r = 0; r < dsAT->rowCount(); ++r)
        rows.append(r);
    if (!rows.isEmpty())
        showVisits(rows, true);
}

void TfrmDatabaseUpdate::showVisits(const QList<int> &rows, bool allRows)
{
    if (m_server->isBusy())
        return;
    guarded([&] {
        // The summary: the grid's own texts for the row, or its footer for every row.
        const ResultsTable &table = dsAT->table();
        const QChar decimal = table.decimalSeparator();
        VisitsSummary summary;
        // The dates of the figures the window explains: the grid's last refresh, not the fields,
        // which may have been edited since.
        summary.startText = m_gridStartText;
        summary.endText = m_gridEndText;
        const auto dateOf = [](const QString &text) -> std::optional<QDate> {
            const std::optional<QDateTime> value = parseDateText(text, QLocale::system());
            return value ? std::optional<QDate>(value->date()) : std::nullopt;
        };
        summary.start = dateOf(summary.startText);
        summary.end = dateOf(summary.endText);
        std::vector<VisitProvider> providers;
        for (const int r : rows) {
            const VisitRow &row = table.visibleRow(r);
            providers.push_back(visitProviderOf(row));
        }
        const auto setTexts = [&summary](const std::function<QString(GridField)> &text) {
            summary.totalRender = text(GridField::TotalRender);
            summary.mcRender = text(GridField::McRender);
            summary.pctRender = text(GridField::PctRender);
            summary.totalBilled = text(GridField::TotalBilled);
            summary.mcBilled = text(GridField::McBilled);
            summary.pctBilled = text(GridField::PctBilled);
        };
        if (allRows) {
            summary.providerName = QStringLiteral("All Providers");
            summary.providerKey = QStringLiteral("All");
            const auto sum = [&](GridField field) { return table.footerSum(field).value_or(0); };
            summary.counts = {sum(GridField::TotalBilled), sum(GridField::McBilled), sum(GridField::TotalRender),
                              sum(GridField::McRender)};
            setTexts([&](GridField field) { return table.footerText(field); });
            // The footer has no band of its own; the summary colours its shares by the same rule.
            summary.renderBand = shareBand(medicaidShare(summary.counts.mcRender, summary.counts.totalRender));
            summary.billedBand = shareBand(medicaidShare(summary.counts.mcBilled, summary.counts.totalBilled));
        } else {
            const int r = rows.first();
            const VisitRow &row = table.visibleRow(r);
            summary.providerName = row.sigName;
            summary.providerKey = QString::number(row.addrId);
            summary.counts = {row.totalBilled, row.mcBilled, row.totalRender, row.mcRender};
            setTexts([&](GridField field) { return table.cellText(r, field); });
            summary.renderBand = table.cellBand(r, GridField::PctRender);
            summary.billedBand = table.cellBand(r, GridField::PctBilled);
        }
        summary.renderExplanation =
            shareExplanation(summary.counts.mcRender, summary.counts.totalRender, summary.pctRender, decimal);
        summary.billedExplanation =
            shareExplanation(summary.counts.mcBilled, summary.counts.totalBilled, summary.pctBilled, decimal);

        struct Result
        {
            std::shared_ptr<VisitLineStore> store;
            QStringList leftOut;
        };
        auto result = std::make_shared<Result>();
        ServerTask task;
        task.activity = QStringLiteral("Listing visits...");
        task.work = [session = m_session, result, providers = std::move(providers), start = summary.startText,
                     end = summary.endText, locale = QLocale::system()] {
            const std::optional<QDateTime> from = parseDateText(start, locale);
            const std::optional<QDateTime> to = parseDateText(end, locale);
            VisitListQuery list(session->conMain);
            list.prepare();
            auto store = std::make_shared<VisitLineStore>(list.columnNames());
            list.read(from, to, providers, [&store](const VisitLine &line) { store->append(line); });
            result->store = std::move(store);
            result->leftOut = list.leftOutColumns();
            TerminationSignals::reassert();
        };
        task.finished = [this, result, summary](const ServerTaskOutcome &outcome) {
            if (outcome.kind == ServerTaskOutcome::Failed)
                guarded([&] { outcome.rethrow(); });
            if (outcome.kind != ServerTaskOutcome::Succeeded)
                return;
            auto *window = new VisitsWindow(summary, result->store, result->leftOut, rememberingSaveDialog(m_visitsSaveDialog),
                                            [this](const std::function<void()> &work) { guarded(work); }, this);
            placeBeside(window, this);
            window->show();
            window->raise();
            window->activateWindow();
        };
        m_server->run(std::move(task));
    });
}

SaveDialog TfrmDatabaseUpdate::rememberingSaveDialog(SaveDialog dialog)
{
    return [this, dialog = std::move(dialog)](QWidget *parent, const SaveDialogRequest &request) {
        SaveDialogRequest inFolder = request;
        inFolder.folder = m_packFolder.isEmpty() ? QDir::homePath() : m_packFolder;
        const SaveDialogAnswer answer = dialog(parent, inFolder);
        if (answer.accepted)
            m_packFolder = QFileInfo(answer.path).absolutePath();
        return answer;
    };
}

void TfrmDatabaseUpdate::actSaveAuditPackClick()
{
    if (m_server->isBusy())
        return;
    guarded([this] {
        // The dates as the refresh reads the fields; the grid's filter (rows with visits rendered).
        PackParameters parameters;
        parameters.locale = QLocale::system();
        // The fields' values as the refresh reads them, a typed time of day included.
        parameters.from = parseDateText(edtStartDate->text(), parameters.locale);
        parameters.to = parseDateText(edtEndDate->text(), parameters.locale);
        const auto day = [](const std::optional<QDateTime> &value) {
            return value ? std::optional<QDate>(value->date()) : std::nullopt;
        };
        const QString start = m_packFolder.isEmpty() ? QDir::homePath() : m_packFolder;
        const QString folder = m_packDialogs.chooseNewPackFolder(
            this, QDir(start).filePath(proposedAuditPackName(day(parameters.from), day(parameters.to))));
        if (folder.isEmpty())
            return;
        m_packFolder = QFileInfo(folder).absolutePath();
        // Signed when telvosetup.ini says how; a key that cannot be used fails here, before any work.
        const PackSigningSettings signing = packSigningSettings(configurationPath(m_programFolder));
        if (signing.signs())
            parameters.sealer = std::make_shared<const ManifestSealer>(signing);
        // The status bar stays empty: the outcome comes in a message of its own.
        ServerTask task = auditPackWriteTask(
            m_session, std::move(parameters), folder,
            [this, folder](const QString &text) {
                if (m_packDialogs.showPackWritten)
                    m_packDialogs.showPackWritten(this, text, folder);
            },
            [this](const std::function<void()> &work) { guarded(work); });
        task.finished = [this, folder, finished = std::move(task.finished)](const ServerTaskOutcome &outcome) {
            if (finished)
                finished(outcome);
            if (outcome.kind == ServerTaskOutcome::Cancelled && m_packDialogs.showPackCancelled)
                m_packDialogs.showPackCancelled(this, folder);
        };
        m_server->run(std::move(task));
    });
}

TrustAnchors TfrmDatabaseUpdate::packTrustAnchors() const
{
    const QString file = packSigningSettings(configurationPath(m_programFolder)).trustFile;
    return file.isEmpty() ? TrustAnchors() : TrustAnchors(file);
}

QString TfrmDatabaseUpdate::choosePackToVerify()
{
    const QString folder = m_packDialogs.choosePackFolder(this, m_packFolder.isEmpty() ? QDir::homePath() : m_packFolder);
    if (!folder.isEmpty())
        m_packFolder = QFileInfo(folder).absolutePath();
    return folder;
}

QString TfrmDatabaseUpdate::chooseBackup()
{
    const QString file = m_backupDialogs.chooseBackupFile(this, m_backupFolder.isEmpty() ? QDir::homePath() : m_backupFolder);
    if (!file.isEmpty())
        m_backupFolder = QFileInfo(file).absolutePath();
    return file;
}

void TfrmDatabaseUpdate::actVerifyAuditPackClick()
{
    if (m_server->isBusy())
        return;
    guarded([this] {
        const QString folder = choosePackToVerify();
        if (folder.isEmpty())
            return;
        m_server->run(auditPackVerifyTask(
            m_session, folder,
            [this](const QString &text, PackVerification::Outcome outcome) {
                m_packDialogs.showVerification(this, text, outcome);
            },
            [this](const std::function<void()> &work) { guarded(work); }, packTrustAnchors()));
    });
}

void TfrmDatabaseUpdate::actVerifyAuditPackBackupClick()
{
    if (m_server->isBusy())
        return;
    guarded([this] {
        const QString folder = choosePackToVerify();
        if (folder.isEmpty())
            return;
        const QString file = chooseBackup();
        if (file.isEmpty())
            return;
        m_session->stopRestore = false;
        m_session->restoring = true;
        ServerTask task = auditPackVerifyBackupTask(
            m_session, folder, file,
            [this](const QString &text, PackVerification::Outcome outcome) {
                m_packDialogs.showVerification(this, text, outcome);
            },
            [this](const std::function<void()> &work) { guarded(work); }, packTrustAnchors());
        task.finished = [this, finished = std::move(task.finished)](const ServerTaskOutcome &outcome) {
            m_session->restoring = false;
            finished(outcome);
        };
        m_server->run(std::move(task));
    });
}

void TfrmDatabaseUpdate::actShowBackupFiguresClick()
{
    if (m_server->isBusy())
        return;
    guarded([this] {
        const QString file = chooseBackup();
        if (file.isEmpty())
            return;
        // The copy is the task's until the window for it opens: should this window close first,
        // the copy goes with the abandoned task.
        auto copy = std::make_shared<std::shared_ptr<RestoredCopy>>();
        m_session->stopRestore = false;
        m_session->restoring = true;
        ServerTask task;
        task.activity = QStringLiteral("Restoring %1...").arg(QFileInfo(file).fileName());
        task.work = [session = m_session, file, copy] {
            RestoreHooks hooks;
            hooks.stop = &session->stopRestore;
            // The services attach may have been the client library's first call.
            hooks.engineLoaded = [] { TerminationSignals::reassert(); };
            *copy = std::make_shared<RestoredCopy>(file, hooks);
        };
        task.finished = [this, file, copy](const ServerTaskOutcome &outcome) {
            m_session->restoring = false;
            if (outcome.kind == ServerTaskOutcome::Cancelled)
                return;
            guarded([&] {
                try {
                    outcome.rethrow();
                } catch (const RestoreStopped &) {
                    return;
                } catch (const BresolanError &e) {
                    throw BresolanError(QStringLiteral("Cannot restore %1: %2").arg(file, e.message()));
                }
                auto *window = new TfrmDatabaseUpdate(m_programFolder, nullptr, this);
                window->setAttribute(Qt::WA_DeleteOnClose);
                window->edtStartDate->setText(edtStartDate->text());
                window->edtEndDate->setText(edtEndDate->text());
                window->setSaveDialog(m_visitsSaveDialog);
                window->showRestoredCopy(std::move(*copy));
                m_backupWindow = window;
                placeBeside(window, this);
                window->show();
            });
        };
        m_server->run(std::move(task));
    });
}

void TfrmDatabaseUpdate::showRestoredCopy(std::shared_ptr<RestoredCopy> copy)
{
    setWindowTitle(QStringLiteral("Bresolan — backup %1").arg(QFileInfo(copy->backupFile()).fileName()));
    m_session->restoredCopy = std::move(copy);
    m_actShowBackupFigures->setVisible(false);
    m_actVerifyPackBackup->setVisible(false);
}
