/*
 * Builds a month page: two month buttons around the month's name above a table of days that the
 * model fills. m_selected is the one chosen day, and every move from a key, a month button or a
 * click goes through setSelectedDate, which turns the model to that month and makes the day the
 * table's current cell. Enter, Space or a click emit picked. Cell and row sizes follow the table's
 * font and are set again when it changes.
 */
#include "ui/DayCalendar.h"

#include "ui/FocusedCellView.h"
#include "ui/MonthDaysModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace bresolan {

namespace {

// A flat arrow button that never takes the focus; its tooltip also names the key that does the
// same from the days, as in "Previous month (Page Up)".
QToolButton *monthButton(Qt::ArrowType arrow, const QString &name, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // the keys move the months from the days
    button->setAccessibleName(name);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(name, key));
    return button;
}

} // namespace

DayCalendar::DayCalendar(const QLocale &locale, QWidget *parent)
    : QWidget(parent)
    , m_locale(locale)
    , m_model(new MonthDaysModel(locale, this))
    , m_previous(monthButton(Qt::LeftArrow, QStringLiteral("Previous month"), QStringLiteral("Page Up"), this))
    , m_monthName(new QLabel(this))
    , m_next(monthButton(Qt::RightArrow, QStringLiteral("Next month"), QStringLiteral("Page Down"), this))
    , m_days(new FocusedCellView<QTableView>(this))
{
    m_monthName->setAlignment(Qt::AlignCenter);
    auto *monthLine = new QHBoxLayout; // owned by the layout below
    monthLine->addWidget(m_previous);
    monthLine->addWidget(m_monthName, 1);
    monthLine->addWidget(m_next);
    auto *layout = new QVBoxLayout(this); // owned by this widget
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(monthLine);
    layout->addWidget(m_days);

    // The model has to be set before setSelectedDate runs below, since the table has no selection
    // model until then.
    m_days->setModel(m_model);
    m_days->setAccessibleName(QStringLiteral("Calendar"));
    m_days->setAccessibleDescription(QStringLiteral(
        "Arrows move by a day or a week, Page Up and Page Down by a month, Ctrl with them by a year; "
        "Enter picks the day, Escape closes"));
    m_days->setSelectionMode(QAbstractItemView::SingleSelection);
    m_days->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_days->setShowGrid(false);
    m_days->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_days->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_days->verticalHeader()->hide();
    m_days->horizontalHeader()->setSectionsClickable(false);
    m_days->horizontalHeader()->setHighlightSections(false);
    // Fixed sections with a minimum of 1 keep exactly the sizes fitToFont sets, and the user
    // cannot drag them.
    for (QHeaderView *header : {m_days->horizontalHeader(), m_days->verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
    }
    // The filter sees the table's keys first, so arrows and page keys move through dayForKey
    // instead of the table's own navigation.
    m_days->installEventFilter(this);
    fitToFont();

    connect(m_days, &QTableView::clicked, this, [this](const QModelIndex &index) {
        const QDate date = m_model->dateAt(index);
        // A cell the model maps to no date picks nothing.
        if (!date.isValid())
            return;
        setSelectedDate(date);
        emit picked(date);
    });
    // addMonths moves a day the new month lacks to that month's last day; a 31st moved into a
    // 30-day month lands on the 30th.
    connect(m_previous, &QToolButton::clicked, this, [this] { setSelectedDate(m_selected.addMonths(-1)); });
    connect(m_next, &QToolButton::clicked, this, [this] { setSelectedDate(m_selected.addMonths(1)); });
    // Starting on today gives m_selected a valid date before any key or button adds to it.
    setSelectedDate(QDate::currentDate());
}

void DayCalendar::setSelectedDate(const QDate &date)
{
    // Ignoring an invalid date keeps m_selected valid for the keys and buttons that add to it.
    if (!date.isValid())
        return;
    m_selected = date;
    m_model->showMonthOf(date);
    m_monthName->setText(QStringLiteral("%1 %2").arg(m_locale.standaloneMonthName(date.month()),
                                                     QString::number(date.year())));
    // Current and selected: while the table has the focus, a reader says the day.
    m_days->selectionModel()->setCurrentIndex(m_model->indexOf(date), QItemSelectionModel::ClearAndSelect);
}

QDate DayCalendar::dayForKey(int key, Qt::KeyboardModifiers modifiers) const
{
    // With Ctrl, Page Up and Page Down move twelve months instead of one.
    const int years = (modifiers & Qt::ControlModifier) ? 12 : 1;
    switch (key) {
    case Qt::Key_Left:
        return m_selected.addDays(-1);
    case Qt::Key_Right:
        return m_selected.addDays(1);
    case Qt::Key_Up:
        return m_selected.addDays(-7);
    case Qt::Key_Down:
        return m_selected.addDays(7);
    case Qt::Key_PageUp:
        return m_selected.addMonths(-years);
    case Qt::Key_PageDown:
        return m_selected.addMonths(years);
    case Qt::Key_Home:
        return QDate(m_selected.year(), m_selected.month(), 1);
    case Qt::Key_End:
        return QDate(m_selected.year(), m_selected.month(), m_selected.daysInMonth());
    default:
        return {};
    }
}

bool DayCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_days || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // These keys pick the chosen day without moving it, and returning true keeps them from the
    // table.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
        emit picked(m_selected);
        return true;
    }
    if (const QDate day = dayForKey(key->key(), key->modifiers()); day.isValid()) {
        setSelectedDate(day);
        return true;
    }
    // Escape and the rest go on: the table ignores them, and a popup closes on Escape.
    return false;
}

void DayCalendar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToFont();
}

void DayCalendar::fitToFont()
{
    const QFontMetrics metrics = m_days->fontMetrics();
    // A cell is as wide as the widest of a two-digit day and every header name, plus two average
    // characters of margin.
    int cell = metrics.horizontalAdvance(QStringLiteral("88"));
    for (int column = 0; column < MonthDaysModel::kDays; ++column)
        cell = qMax(cell, metrics.horizontalAdvance(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    cell += 2 * metrics.averageCharWidth();
    // Rows are one and a half lines tall: a font 16 pixels high gives rows of 16 + 8 = 24 pixels.
    const int row = metrics.height() + metrics.height() / 2;
    m_days->horizontalHeader()->setDefaultSectionSize(cell);
    m_days->verticalHeader()->setDefaultSectionSize(row);
    // The table is fixed to its columns, its header and the week rows plus the frame on both
    // sides, so with scroll bars off no day is cut.
    const int frame = 2 * m_days->frameWidth();
    m_days->setFixedSize(MonthDaysModel::kDays * cell + frame,
                         m_days->horizontalHeader()->sizeHint().height() + MonthDaysModel::kWeeks * row + frame);
}

} // namespace bresolan
