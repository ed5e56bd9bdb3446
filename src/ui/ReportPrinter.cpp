#include "ui/ReportPrinter.h"

#include "report/ReportRenderer.h"
#include "ui/EnterPressesButtons.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QToolBar>
#include <QToolButton>

#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

#include <exception>
#include <utility>

namespace bresolan {

namespace {

const QString kDocumentName = QStringLiteral("Bresolan");

// The preview widget paints the report through the same printer as a real job, but with its
// recording engine swapped in.
bool isPreviewPass(QPrinter *printer)
{
    const QPaintEngine *engine = printer->paintEngine();
    return engine && engine->type() == QPaintEngine::Picture;
}

// Every button of the preview's toolbar takes the focus by Tab (in the toolbar's order) and Enter
// presses it; Ctrl+P prints, as the print button does.
void reachFromKeyboard(QPrintPreviewDialog &dialog)
{
    for (QToolBar *bar : dialog.findChildren<QToolBar *>())
        for (QToolButton *button : bar->findChildren<QToolButton *>())
            button->setFocusPolicy(Qt::TabFocus);
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction *action : dialog.findChildren<QAction *>()) {
        if (action->text() == print) {
            action->setShortcut(QKeySequence::Print);
            action->setShortcutContext(Qt::WindowShortcut);
            action->setToolTip(QStringLiteral("%1 (%2)").arg(print, QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText)));
        }
    }
    pressButtonsWithEnter(&dialog);
    // The page picture takes the first focus: a screen reader says what it is.
    for (QPrintPreviewWidget *pages : dialog.findChildren<QPrintPreviewWidget *>()) {
        pages->setAccessibleName(QStringLiteral("Pages of the report"));
        for (QGraphicsView *view : pages->findChildren<QGraphicsView *>())
            view->setAccessibleName(QStringLiteral("Pages of the report"));
    }
}

} // namespace

ReportPrinter::ReportPrinter(QLocale locale, Clock clock)
    : m_printer(QPrinter::HighResolution)
    , m_locale(std::move(locale))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_runDialog([](QPrintPreviewDialog &dialog) { return dialog.exec(); })
{
    m_printer.setPageLayout(reportPageLayout());
    m_printer.setFullPage(true);
    m_printer.setDocName(kDocumentName);
}

void ReportPrinter::setDialogRunner(DialogRunner runner)
{
    m_runDialog = std::move(runner);
}

void ReportPrinter::preview(QWidget *parent, const GridSnapshot &grid, const QString &title)
{
    // A page range chosen for an earlier print job must not hide pages of this preview.
    m_printer.setPrintRange(QPrinter::AllPages);
    m_printer.setPageRanges(QPageRanges());

    const QDateTime previewTime = m_clock();
    std::exception_ptr failure;

    QPrintPreviewDialog dialog(&m_printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    reachFromKeyboard(dialog);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *printer) {
        if (failure)
            return;
        // Exceptions stop here: this runs inside the dialog's event handling.
        try {
            const QDateTime printed = isPreviewPass(printer) ? previewTime : m_clock();
            ReportRenderer(grid, title, printed, m_locale).render(*printer);
        } catch (...) {
            failure = std::current_exception();
            // Closed once its event loop runs: the first preview pass happens while the
            // dialog is still being shown.
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    });

    m_runDialog(dialog);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace bresolan
