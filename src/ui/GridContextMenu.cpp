#include "GridContextMenu.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>

GridContextMenu::GridContextMenu(QAbstractScrollArea *view, const GridMenuHandlers &handlers) : QMenu(view)
{
    setObjectName(QStringLiteral("mnuGrid"));
    const auto entry = [this](const char *text, const char *name, const std::function<void()> &handler) {
        QAction *action = addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    actShowVisits = entry("Show Visits...", "actShowVisits", handlers.showVisits);
    actShowAllVisits = entry("Show Visits for All Providers", "actShowAllVisits", handlers.showAllVisits);
    addSeparator();
    actFindBestWindow = entry("Find Best 90-Day Window...", "actFindBestWindow", handlers.findBestWindow);
    addSeparator();
    actSaveAuditPack = entry("Save Audit Pack...", "actSaveAuditPack", handlers.saveAuditPack);
    actVerifyAuditPack = entry("Verify Audit Pack...", "actVerifyAuditPack", handlers.verifyAuditPack);

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
        // A right click on a row makes it the current row, as a left click would.
        if (auto *items = qobject_cast<QAbstractItemView *>(view)) {
            const QModelIndex index = items->indexAt(at);
            if (index.isValid())
                items->setCurrentIndex(index);
            actShowVisits->setEnabled(items->currentIndex().isValid());
            actShowAllVisits->setEnabled(items->model() && items->model()->rowCount() > 0);
        }
        popup(view->viewport()->mapToGlobal(at));
    });
}
