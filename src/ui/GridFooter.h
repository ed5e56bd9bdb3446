#pragma once
// The footer row under the grid's data: one cell under each visible column, right-aligned text,
// following the header's column widths, order and horizontal scrolling.

#include <QWidget>

#include <functional>

class QHeaderView;

namespace bresolan {

class GridFooter : public QWidget
{
public:
    // `text` gives the footer text of a column by its logical index.
    GridFooter(QHeaderView &header, std::function<QString(int)> text, QWidget *parent = nullptr);

    // `tip` gives the tooltip of a column's footer cell by its logical index (none: no tooltips).
    void setToolTips(std::function<QString(int)> tip) { m_tip = std::move(tip); }

    QHeaderView *header() const { return &m_header; }
    QString cellText(int logicalColumn) const;
    QString cellToolTip(int logicalColumn) const;
    int columnAt(int x) const; // logical index of the cell under x, -1 for none
    QRect cellRect(int logicalColumn) const; // in this widget; empty for a hidden column

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QHeaderView &m_header;
    std::function<QString(int)> m_text;
    std::function<QString(int)> m_tip;
};

} // namespace bresolan
