#include "GridContextMenu.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>

GridContextMenu::GridContextMenu(QAbstractScrollArea *view, const GridMenuHandlers &handlers) : QMenu(view)
{
    setObjectName(QStringLiteral("mnuGrid"));
    actShowVisits = addAction(QStringLiteral("Show Visits..."));
    actShowVisits->setObjectName(QStringLiteral("actShowVisits"));
    connect(actShowVisits, &QAction::triggered, this, handlers.showVisits);
    actShowAllVisits = addAction(QStringLiteral("Show Visits for All Providers"));
    actShowAllVisits->setObjectName(QStringLiteral("actShowAllVisits"));
    connect(actShowAllVisits, &QAction::triggered, this, handlers.showAllVisits);
    addSeparator();
    actFindBestWindow = addAction(QStringLiteral("Find Best 90-Day Window..."));
    actFindBestWindow->setObjectName(QStringLiteral("actFindBestWindow"));
    connect(actFindBestWindow, &QAction::triggered, this, handlers.findBestWindow);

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
