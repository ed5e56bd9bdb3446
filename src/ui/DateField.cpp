/*
 * A line edit for one date: a drop-down button in its right edge opens a popup DayCalendar, and a
 * picked day is written back as text. Typing and picking both go through the text in the system
 * locale's short-date form; setDate writes it and dateValue reads it. Ctrl keys that the window
 * uses as commands pass to the window instead of editing the text.
 */
#include "ui/DateField.h"

#include "base/BresolanError.h"
#include "stats/DateText.h"
#include "ui/DayCalendar.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace bresolan {

DateField::DateField(QWidget *parent)
    : QLineEdit(parent)
    , m_locale(QLocale::system())
    , m_button(new QToolButton(this))
    , m_popup(new QFrame(this, Qt::Popup))
    , m_calendar(new DayCalendar(m_locale, m_popup))
{
    m_button->setArrowType(Qt::DownArrow);
    // The button takes no focus, so Tab goes straight from field to field.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setAutoRaise(true);
    m_button->setAccessibleName(QStringLiteral("Open calendar"));
    connect(m_button, &QToolButton::clicked, this, &DateField::showCalendar);

    m_popup->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(m_popup); // owned by the popup
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_calendar);
    connect(m_calendar, &DayCalendar::picked, this, &DateField::pick);
}

void DateField::setDate(const QDate &date)
{
    // The text is the only store of the date; there is no separate date value.
    setText(formatShortDate(date, m_locale));
}

std::optional<QDate> DateField::dateValue() const
{
    // Empty or unreadable text, including text that makes parseDateText throw, gives no date.
    try {
        if (const auto value = parseDateText(text(), m_locale))
            return value->date();
    } catch (const BresolanError &) {
        // not a date: the field has no date value
    }
    return std::nullopt;
}

void DateField::showCalendar()
{
    // Without a readable date in the field, the calendar opens on today.
    m_calendar->setSelectedDate(dateValue().value_or(QDate::currentDate()));
    m_popup->setFont(font()); // a window of its own: it does not take the field's font by itself
    m_popup->setAccessibleName(accessibleName().isEmpty() ? QStringLiteral("Calendar")
                                                          : QStringLiteral("Calendar for %1").arg(accessibleName()));
    m_popup->adjustSize();
    // The popup opens just below the field's bottom-left corner.
    QPoint at = mapToGlobal(QPoint(0, height()));
    m_popup->move(at);
    m_popup->show();
    m_calendar->days()->setFocus(Qt::PopupFocusReason);
}

bool DateField::isCalendarVisible() const
{
    return m_popup->isVisible();
}

void DateField::pick(const QDate &date)
{
    m_popup->hide();
    setDate(date);
    // After a pick the whole date is selected, so typing replaces it.
    selectAll();
    setFocus(Qt::PopupFocusReason);
}

namespace {

// Whether `window` has an enabled command (an action or a shortcut of the window) on `keys`.
bool windowHasCommand(const QWidget *window, const QKeySequence &keys)
{
    for (const QAction *action : window->actions())
        if (action->isEnabled() && action->shortcuts().contains(keys))
            return true;
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>())
        if (shortcut->isEnabled() && shortcut->context() != Qt::WidgetShortcut && shortcut->keys().contains(keys))
            return true;
    return false;
}

} // namespace

bool DateField::event(QEvent *event)
{
    // The window's commands come before the line's own editing keys (Ctrl+D would delete a
    // character, Ctrl+Home move the caret): the field declines the key, and the command runs.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & Qt::ControlModifier)
            && windowHasCommand(window(), QKeySequence(key->keyCombination()))) {
            // Ignoring the override event while returning true lets the shortcut handle the key
            // instead of the line edit.
            event->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}

int DateField::frameWidth() const
{
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
}

int DateField::buttonWidthFor(int fieldHeight) const
{
    const int frame = frameWidth();
    // The button is as wide as the field's inner height, but no wider than 16 pixels plus the
    // frames: with a 2-pixel frame, a 24-pixel field gives min(20, 20) = 20 and a 20-pixel field
    // gives 16.
    return qMin(fieldHeight - 2 * frame, 16 + 2 * frame);
}

QSize DateField::minimumSizeHint() const
{
    const QSize line = QLineEdit::minimumSizeHint();
    const int frame = frameWidth();
    const int buttonWidth = buttonWidthFor(line.height());
    // Two-digit months and days: the widest a short date gets.
    const int text = fontMetrics().horizontalAdvance(formatShortDate(QDate(2000, 12, 28), m_locale));
    // The hint is wide enough for the widest short date, plus the button, both frames and 8 pixels
    // of room.
    return {qMax(line.width(), text + buttonWidth + 2 * frame + 8), line.height()};
}

void DateField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int frame = frameWidth();
    const int side = height() - 2 * frame;
    const int buttonWidth = buttonWidthFor(height());
    m_button->setGeometry(width() - frame - buttonWidth, frame, buttonWidth, side);
    // The right text margin keeps the typed text from running under the button.
    setTextMargins(0, 0, buttonWidth, 0);
}

void DateField::keyPressEvent(QKeyEvent *event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    // Alt+Down, or F4 with no modifier, opens the calendar from the keyboard; other keys edit as
    // usual.
    if (altDown || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace bresolan
