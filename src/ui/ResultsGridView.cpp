#include "ui/ResultsGridView.h"

#include "ui/GridContextMenu.h"

#include "ui/Accessibility.h"
#include "ui/GridFooter.h"
#include "ui/ResultsModel.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

#include <functional>

namespace bresolan {

namespace {

// Room at the top of each header section for the sort arrow, so that an arrow never takes
// width from a caption.
constexpr int kArrowStrip = 5;

// The column header: captions centred and wrapped, the row as tall as the tallest caption, the
// sort arrows of every sorted column, and the modifiers held at the last click.
class GridHeader : public QHeaderView
{
public:
    explicit GridHeader(const ResultsModel &model, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_model(model)
    {
        setSectionsClickable(true);
        setSectionsMovable(true);
        setSectionResizeMode(QHeaderView::Interactive);
        setHighlightSections(false);
        setSortIndicatorShown(false);
        setTextElideMode(Qt::ElideNone);
        setDefaultAlignment(Qt::AlignCenter);
        setStretchLastSection(false);
    }

    Qt::KeyboardModifiers clickModifiers() const { return m_modifiers; }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        int tallest = fontMetrics().height();
        for (int logical = 0; logical < count(); ++logical) {
            if (isSectionHidden(logical))
                continue;
            const QRect text = fontMetrics().boundingRect(QRect(0, 0, qMax(1, sectionSize(logical) - 2 * margin), 10000),
                                                          Qt::AlignCenter | Qt::TextWordWrap, caption(logical));
            tallest = qMax(tallest, text.height());
        }
        size.setHeight(tallest + 2 * margin + kArrowStrip + 1);
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeaderV2 option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, logical);
        option.rect = rect;
        option.sortIndicator = QStyleOptionHeader::None;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
        QStyleOptionHeaderV2 label = option;
        label.rect = rect.adjusted(margin, margin + kArrowStrip, -margin, -margin);
        label.textAlignment = Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap);
        label.textElideMode = Qt::ElideNone;
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);

        if (const auto order = m_model.sortOrder(logical))
            drawSortArrow(painter, rect, *order);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_modifiers = event->modifiers();
        QHeaderView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_modifiers = event->modifiers();
        QHeaderView::mouseReleaseEvent(event);
    }

private:
    QString caption(int logical) const
    {
        return model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    }

    // A small triangle centred at the top: pointing up for ascending, down for descending.
    void drawSortArrow(QPainter *painter, const QRect &rect, Qt::SortOrder order) const
    {
        const qreal cx = rect.center().x() + 0.5;
        const qreal top = rect.top() + 1.5;
        const qreal bottom = top + 3.5;
        QPolygonF arrow;
        if (order == Qt::AscendingOrder)
            arrow << QPointF(cx - 3.5, bottom) << QPointF(cx + 3.5, bottom) << QPointF(cx, top);
        else
            arrow << QPointF(cx - 3.5, top) << QPointF(cx + 3.5, top) << QPointF(cx, bottom);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(arrow);
        painter->restore();
    }

    const ResultsModel &m_model;
    Qt::KeyboardModifiers m_modifiers;
};

// Paints the whole row as one: no focus frame around a cell, and the selection only while the
// grid has the input focus (otherwise the colour bands show through).
class FocusedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        if (!option->widget || !option->widget->hasFocus())
            option->state &= ~QStyle::State_Selected;
    }
};

// The view paints a selected row's panel (the highlight behind every cell) before the delegate
// runs; without the input focus that panel is painted as for an unselected row, so that the
// row looks exactly like the others, colour bands included.
class RowPanelStyle : public QProxyStyle
{
public:
    // Over a copy of the application's style (the proxy owns its base).
    RowPanelStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelItemViewRow && (option->state & State_Selected) && widget && !widget->hasFocus()) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
                QStyleOptionViewItem unselected(*item);
                unselected.state &= ~State_Selected;
                QProxyStyle::drawPrimitive(element, &unselected, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// viewAT: the table under the header.
class GridTableView : public QTableView
{
public:
    using QTableView::QTableView;

    std::function<void()> geometriesUpdated;
    std::function<QString()> emptyText;

    // No incremental search: typed letters move nothing (the moving keys still work).
    void keyboardSearch(const QString &) override {}

protected:
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        if (geometriesUpdated)
            geometriesUpdated();
    }

    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() == 0) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap,
                             emptyText ? emptyText() : ResultsGridView::noDataText());
        } else if (!hasFocus()) {
            outlineCurrentRow();
        }
    }

    // Without the input focus the current row keeps its bands; a frame in the highlight colour
    // shows which provider the keys and the menu's entries act on.
    void outlineCurrentRow()
    {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return;
        const QRect cell = visualRect(current);
        const int right = horizontalHeader()->length() - horizontalHeader()->offset();
        const QRect row(-horizontalHeader()->offset(), cell.top(), right + horizontalHeader()->offset(), cell.height());
        QPainter painter(viewport());
        const int width = qMax(1, qRound(logicalDpiX() / 96.0 * 2));
        QPen pen(palette().color(QPalette::Highlight), width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(row).adjusted(width / 2.0, width / 2.0, -width / 2.0 - 1, -width / 2.0 - 1));
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QTableView::focusInEvent(event);
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QTableView::focusOutEvent(event);
        viewport()->update();
    }
};

// A pane in the colour of the data area, half see-through, laid over what is about to change.
class Veil : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor colour = palette().color(QPalette::Base);
        colour.setAlpha(190);
        painter.fillRect(rect(), colour);
    }
};

} // namespace

QString ResultsGridView::noDataText()
{
    return QStringLiteral("<No data to display>");
}

ResultsGridView::ResultsGridView(ResultsModel &model, QWidget *parent)
    : QFrame(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("grdAT"));
    // A group of the table and its footer, which reads as a group of totals (marked before
    // anything asks for this widget's interface).
    markAsGroup(this);
    setAccessibleName(QStringLiteral("Results"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    const double scale = logicalDpiX() / 96.0;

    auto *view = new GridTableView(this);
    m_view = view;
    m_view->setObjectName(QStringLiteral("viewAT"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setModel(&model);
    auto *header = new GridHeader(model, m_view);
    m_view->setHorizontalHeader(header);
    m_view->setItemDelegate(new FocusedRowDelegate(m_view));
    auto *rowPanelStyle = new RowPanelStyle; // owned by the view, which alone uses it
    rowPanelStyle->setParent(m_view);
    m_view->setStyle(rowPanelStyle);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setMinimumSectionSize(1);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + qRound(4 * scale));
    m_view->setCornerButtonEnabled(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setTabKeyNavigation(false);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideNone); // clipped at the cell edge, as the printed report does
    m_view->setShowGrid(true);
    m_view->setSortingEnabled(false); // sorting goes through the results table, see below
    m_view->setFocusPolicy(Qt::ClickFocus);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int column = 0; column < model.columnCount(); ++column)
        header->resizeSection(column, qRound(gridColumn(ResultsModel::fieldAt(column)).width * scale));

    connect(header, &QHeaderView::sectionClicked, this,
            [this, header](int logical) { m_model.sortByHeader(logical, header->clickModifiers()); });

    m_footer = new GridFooter(*header, [this](int logical) { return m_model.footerText(logical); }, this);
    m_footer->setToolTips([this](int logical) { return m_model.footerToolTip(logical); });

    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->hide();
    QScrollBar *inner = m_view->horizontalScrollBar();
    view->geometriesUpdated = [this] { followInnerScrollBar(); };
    connect(inner, &QScrollBar::rangeChanged, this, [this] { followInnerScrollBar(); });
    connect(inner, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(inner, &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));

    view->emptyText = [this] { return emptyText(); };
    m_veil = new Veil(this);
    m_veil->setObjectName(QStringLiteral("gridVeil"));
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_veil->hide();

    connect(&model, &QAbstractItemModel::modelReset, m_footer, qOverload<>(&QWidget::update));
    connect(&model, &QAbstractItemModel::layoutChanged, m_footer, qOverload<>(&QWidget::update));
    // Every command works from the moment rows show: the first row is current after each reload.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model.rowCount() > 0)
            setCurrentRow(0);
        describeState();
    });
    // A sort keeps the provider current; it stays in view.
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_view->currentIndex().isValid())
            m_view->scrollTo(m_view->currentIndex());
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, m_view->viewport(),
            qOverload<>(&QWidget::update));

    m_view->setAccessibleName(QStringLiteral("Visits by provider"));
    describeState();
}

int ResultsGridView::currentRow() const
{
    return m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
}

void ResultsGridView::setCurrentRow(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
    const QModelIndex index = m_model.index(row, column);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
    m_view->viewport()->update();
}

void ResultsGridView::moveCurrentRow(Move move)
{
    const int rows = m_model.rowCount();
    if (rows == 0)
        return;
    const int current = qMax(0, currentRow());
    const int rowHeight = qMax(1, m_view->verticalHeader()->defaultSectionSize());
    const int page = qMax(1, m_view->viewport()->height() / rowHeight - 1);
    int target = current;
    switch (move) {
    case Move::Up: target = current - 1; break;
    case Move::Down: target = current + 1; break;
    case Move::PageUp: target = current - page; break;
    case Move::PageDown: target = current + page; break;
    case Move::First: target = 0; break;
    case Move::Last: target = rows - 1; break;
    }
    // The grid takes the focus first, so that the move is reported to assistive technology as
    // the focused cell, and the row shows in the selection colours.
    m_view->setFocus(Qt::ShortcutFocusReason);
    setCurrentRow(qBound(0, target, rows - 1));
}

void ResultsGridView::installMovingKeys(QWidget *window)
{
    const struct
    {
        Qt::Key key;
        Move move;
    } keys[] = {{Qt::Key_Up, Move::Up},         {Qt::Key_Down, Move::Down},
                {Qt::Key_PageUp, Move::PageUp}, {Qt::Key_PageDown, Move::PageDown},
                {Qt::Key_Home, Move::First},     {Qt::Key_End, Move::Last}};
    for (const auto &k : keys) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | k.key), window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        const Move move = k.move;
        connect(shortcut, &QShortcut::activated, this, [this, move] { moveCurrentRow(move); });
    }
}

QString ResultsGridView::currentRowExplanation() const
{
    const int row = currentRow();
    if (row < 0)
        return {};
    QStringList lines;
    lines << m_model.headerData(row, Qt::Vertical).toString();
    for (const GridField field : {GridField::PctRender, GridField::PctBilled}) {
        const int column = ResultsModel::columnOf(field);
        const QModelIndex index = m_model.index(row, column);
        lines << QStringLiteral("%1 %2: %3")
                     .arg(m_model.headerData(column, Qt::Horizontal).toString(), index.data().toString(),
                          index.data(Qt::AccessibleDescriptionRole).toString());
        lines << index.data(Qt::ToolTipRole).toString();
    }
    return lines.join(u'\n');
}

void ResultsGridView::explainCurrentRow()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QRect cell = m_view->visualRect(m_model.index(row, ResultsModel::columnOf(GridField::PctRender)));
    QToolTip::showText(m_view->viewport()->mapToGlobal(cell.bottomLeft()), currentRowExplanation(), m_view->viewport(),
                       cell);
}

void ResultsGridView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeChildren();
}

void ResultsGridView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    m_view->viewport()->update();
    describeState();
}

void ResultsGridView::describeState()
{
    // What the data area shows besides the rows, for a reader who cannot see the veil or the words.
    QString state;
    if (isDimmed())
        state = QStringLiteral("Out of date: a new count is running, and these rows will be replaced.");
    else if (m_model.rowCount() == 0)
        state = emptyText();
    if (m_view->accessibleDescription() != state)
        m_view->setAccessibleDescription(state);
}

QString ResultsGridView::emptyText() const
{
    return m_emptyText.isEmpty() ? noDataText() : m_emptyText;
}

void ResultsGridView::setDimmed(bool dimmed)
{
    m_veil->setGeometry(contentsRect());
    m_veil->setVisible(dimmed);
    describeState();
}

bool ResultsGridView::isDimmed() const
{
    return !m_veil->isHidden();
}

QHeaderView *ResultsGridView::header() const
{
    return m_view->horizontalHeader();
}

void ResultsGridView::followInnerScrollBar()
{
    const QScrollBar *inner = m_view->horizontalScrollBar();
    m_scrollBar->setSingleStep(inner->singleStep());
    m_scrollBar->setPageStep(inner->pageStep());
    m_scrollBar->setRange(inner->minimum(), inner->maximum());
    m_scrollBar->setValue(inner->value());
    if (m_scrollBar->isHidden() == columnsOverflow())
        placeChildren();
    m_footer->update();
}

bool ResultsGridView::columnsOverflow() const
{
    const QScrollBar *inner = m_view->horizontalScrollBar();
    return inner->maximum() > inner->minimum();
}

void ResultsGridView::placeChildren()
{
    // Resizing the view below changes its own scroll ranges, which calls back here.
    if (m_placing)
        return;
    const QScopedValueRollback placing(m_placing, true);
    const QRect area = contentsRect();
    const int footerHeight = m_footer->sizeHint().height();
    const int barHeight = m_scrollBar->sizeHint().height();
    // Whether the columns overflow depends on the data area's width, which the vertical scroll
    // bar narrows, which depends on the data area's height, which the horizontal bar takes
    // from. Place for what the view reports now until both agree: the second pass does.
    for (int pass = 0; pass < 3; ++pass) {
        const bool showBar = columnsOverflow();
        const int viewHeight = qMax(0, area.height() - footerHeight - (showBar ? barHeight : 0));
        m_view->setGeometry(area.left(), area.top(), area.width(), viewHeight);
        m_footer->setGeometry(area.left(), area.top() + viewHeight, area.width(), footerHeight);
        m_scrollBar->setGeometry(area.left(), area.top() + viewHeight + footerHeight, area.width(), barHeight);
        m_scrollBar->setVisible(showBar);
        if (columnsOverflow() == showBar)
            break;
    }
    m_veil->setGeometry(area);
    m_footer->update();
}

QList<ResultsTable::ColumnLayout> ResultsGridView::columnLayout() const
{
    QList<ResultsTable::ColumnLayout> columns;
    const QHeaderView *h = header();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!h->isSectionHidden(logical))
            columns.append({ResultsModel::fieldAt(logical), h->sectionSize(logical)});
    }
    return columns;
}

GridSnapshot ResultsGridView::snapshot() const
{
    return m_model.table().snapshot(columnLayout(), logicalDpiX());
}

void ResultsGridView::addEntries(GridContextMenu &menu)
{
    // The tooltips of the share cells, for the keyboard: works while the server is busy too.
    menu.addEntry({
        .text = QStringLiteral("E&xplain Shares"),
        .name = QStringLiteral("actExplainShares"),
        .keys = QKeySequence(Qt::CTRL | Qt::Key_I),
        .needs = GridContextMenu::NeedsCurrentRow,
        .handler = [this] { explainCurrentRow(); },
        .description = QStringLiteral(
            "Shows the current row's exact Medicaid shares and how far each is from 20 % and 30 %, as the share "
            "cells' tooltips do."),
    });
}

} // namespace bresolan
