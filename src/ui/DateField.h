#pragma once
// A date field with a drop-down calendar: a line of text that normally holds one date in the
// user's short date format. It may be emptied and may hold any text; the text is what the
// query reads, the date value what the export's file name takes. A key that the window has a
// command for (Ctrl+D, Ctrl+Home, ...) goes to the command, not to the text.

#include <QDate>
#include <QLineEdit>
#include <QLocale>

#include <optional>

class QFrame;
class QToolButton;

namespace bresolan {

class DayCalendar;

class DateField : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateField(QWidget *parent = nullptr);

    // Writes the date in the short format of the user's regional settings (four-digit year).
    void setDate(const QDate &date);
    // The date the text stands for: none when the text is empty or no date.
    std::optional<QDate> dateValue() const;

    // The drop-down calendar (opened by the button, Alt+Down or F4).
    void showCalendar();
    bool isCalendarVisible() const;
    DayCalendar *calendar() const { return m_calendar; }
    QToolButton *dropDownButton() const { return m_button; }

    // Wide enough for the widest date of the format beside the calendar button, so that a
    // layout never cuts a date short.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pick(const QDate &date);
    int frameWidth() const;
    // The calendar button inside the frame's right edge, for a field this tall.
    int buttonWidthFor(int fieldHeight) const;

    QLocale m_locale;
    QToolButton *m_button;   // child of this field
    QFrame *m_popup;         // child of this field, a popup window
    DayCalendar *m_calendar; // child of the popup
};

} // namespace bresolan
