#pragma once
// A table view (QTableView or a class derived from it) that tells assistive technology its
// current cell has the focus only while the view has the keyboard focus, and once more just
// after the view takes it. Qt 6.4's tables report the current cell as focused whenever it
// changes, also while the view is hidden or another control has the focus: a reader then jumps
// to the calendar of a date field nobody opened, or to a list before its window is there. And
// the view's own focus comes after its cell's, so a reader's last word was the table, not the
// cell the arrows act on.

#include "ui/Accessibility.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QMetaObject>

namespace bresolan {

template <class TableView>
class FocusedCellView : public TableView
{
public:
    using TableView::TableView;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        // QTableView's own override does nothing but the unconditional report.
        QAbstractItemView::currentChanged(current, previous); // NOLINT(bugprone-parent-virtual-call)
        if (this->hasFocus())
            reportCurrentCellFocused(this);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        TableView::focusInEvent(event);
        // The view's own focus is reported when this returns: the cell's comes after it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (this->hasFocus())
                    reportCurrentCellFocused(this);
            },
            Qt::QueuedConnection);
    }
};

} // namespace bresolan
