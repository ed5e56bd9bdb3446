#include "GridContextMenu.h"

#include <QAbstractScrollArea>

GridContextMenu::GridContextMenu(QAbstractScrollArea *view, const GridMenuHandlers &handlers) : QMenu(view)
{
    setObjectName(QStringLiteral("mnuGrid"));
    actFindBestWindow = addAction(QStringLiteral("Find Best 90-Day Window..."));
    actFindBestWindow->setObjectName(QStringLiteral("actFindBestWindow"));
    connect(actFindBestWindow, &QAction::triggered, this, handlers.findBestWindow);

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &at) { popup(view->viewport()->mapToGlobal(at)); });
}
