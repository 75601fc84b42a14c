// The edit behind the date and time pickers: it takes the keyboard part by part, as a desktop
// date field does. A click selects the part (year, month, day; hour, minute, second) under the
// pointer; Left and Right move between the parts (Home and End to the first and the last), and so
// does a separator typed (to the next part); digits typed replace the selected part. A part is
// full when it has as many digits as it shows or no further digit could make a value of the part
// in any month: it is taken then and stays selected, so the next digit begins it afresh (it does
// not move on by itself: the user moves on). Up and Down step the part round its range. A date that
// cannot be is never taken: a day the month does not have is refused (the day stays as it was), and
// a month or year whose month is shorter brings the day down to its last. While a part is being
// typed the field shows the digits typed; they are taken (or the part shows its value again) once
// the part is left, the field loses the focus or the program reads the value, so what the program
// reads is what the field shows. The date field's drop-down calendar has a frame all round (a line
// of the palette's shadow colour), as the window system's drop-down calendar has its border: it
// closes the calendar's last week off from the dialog under it.
#pragma once

#include <QDateTimeEdit>
#include <QString>

namespace plat::qt {

class DateTimeEdit final : public QDateTimeEdit {
public:
    enum class Kind { Date, Time };
    explicit DateTimeEdit(Kind kind);

    // Ends the typing of a part: the digits typed are taken when they make a possible value, else
    // the part shows its value again.
    void Settle();
    // Whether the field can show the date (a time field shows any day's time).
    bool Holds(const QDate& date) const;
    // Shows a value the program sets (the digits being typed are dropped).
    void Show(const QDateTime& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& position) const override;

private:
    static constexpr int kParts = 3;
    static constexpr int kCalendarFrame = 1; // the drop-down calendar's frame, in pixels

    int Width(int part) const;
    int Value(int part) const;
    int Lowest(int part) const;
    int Highest(int part) const;
    // The highest value of the part in any month: the day's is 31, whatever the month.
    int Widest(int part) const;
    // Sets a part to `value` (within its range); the day comes down to the month's last.
    void Take(int part, int value);
    void TypeDigit(int digit);
    void MoveTo(int part);
    int PartAt(int position) const;
    // Writes the text (the digits being typed in place of their part's value) and selects the
    // current part.
    void ShowPart();
    void Refuse();
    // Makes the drop-down calendar and gives it its frame.
    void FrameCalendar();

    const Kind m_kind;
    int m_part = 0;
    QString m_typed;           // the digits typed into the current part so far
    bool m_taking = false;     // a value change of our own
    bool m_forwarding = false; // a key the line was handed, on its way here and back to the line
    QWidget* m_calendarDropDown = nullptr; // the calendar's window (a child of this field)
};

} // namespace plat::qt
