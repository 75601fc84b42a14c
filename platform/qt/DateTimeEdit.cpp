#include "DateTimeEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

namespace plat::qt {
namespace {

// The years the date picker offers: from the first year of a SYSTEMTIME, four digits each.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 9999;

bool IsSeparator(QChar c) {
    return c == u'-' || c == u'/' || c == u'.' || c == u':' || c == u',' || c == u' ';
}

} // namespace

DateTimeEdit::DateTimeEdit(Kind kind) : m_kind(kind) {
    setDisplayFormat(kind == Kind::Time ? "HH:mm:ss" : "yyyy-MM-dd");
    setCalendarPopup(kind == Kind::Date);
    if (kind == Kind::Date)
        setDateRange(QDate(kFirstYear, 1, 1), QDate(kLastYear, 12, 31));
    setDateTime(QDateTime::currentDateTime());
    lineEdit()->installEventFilter(this);
    // A value from the calendar or the program replaces what was being typed.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_taking)
            m_typed.clear();
    });
}

void DateTimeEdit::FrameCalendar() {
    // The drop-down (the calendar's window) is made here, once, as the spin box would make it for
    // the press; it lays the calendar out edge to edge, and a margin of the frame's width keeps
    // every row of it inside the frame.
    QCalendarWidget* calendar = calendarWidget();
    QWidget* dropDown = calendar ? calendar->parentWidget() : nullptr;
    if (!dropDown || !dropDown->layout())
        return;
    dropDown->layout()->setContentsMargins(kCalendarFrame, kCalendarFrame, kCalendarFrame,
                                           kCalendarFrame);
    dropDown->installEventFilter(this);
    m_calendarDropDown = dropDown;
}

int DateTimeEdit::Width(int part) const {
    return m_kind == Kind::Date && part == 0 ? 4 : 2;
}

int DateTimeEdit::Value(int part) const {
    const QDateTime t = dateTime();
    if (m_kind == Kind::Date)
        return part == 0 ? t.date().year() : part == 1 ? t.date().month() : t.date().day();
    return part == 0 ? t.time().hour() : part == 1 ? t.time().minute() : t.time().second();
}

int DateTimeEdit::Lowest(int part) const {
    if (m_kind == Kind::Time)
        return 0;
    return part == 0 ? minimumDate().year() : 1;
}

int DateTimeEdit::Highest(int part) const {
    if (m_kind == Kind::Time)
        return part == 0 ? 23 : 59;
    if (part == 0)
        return maximumDate().year();
    if (part == 1)
        return 12;
    return QDate(Value(0), Value(1), 1).daysInMonth();
}

int DateTimeEdit::Widest(int part) const {
    return m_kind == Kind::Date && part == 2 ? 31 : Highest(part);
}

void DateTimeEdit::Take(int part, int value) {
    const QDateTime t = dateTime();
    QDate date = t.date();
    QTime time = t.time();
    if (m_kind == Kind::Date) {
        const int year = part == 0 ? value : date.year();
        const int month = part == 1 ? value : date.month();
        const int day = part == 2 ? value : date.day();
        date = QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth()));
    } else {
        time = QTime(part == 0 ? value : time.hour(), part == 1 ? value : time.minute(),
                     part == 2 ? value : time.second());
    }
    m_taking = true;
    setDateTime(QDateTime(date, time));
    m_taking = false;
}

void DateTimeEdit::Refuse() {
    QApplication::beep();
}

void DateTimeEdit::Settle() {
    if (m_typed.isEmpty())
        return;
    const int value = m_typed.toInt();
    m_typed.clear();
    if (value >= Lowest(m_part) && value <= Highest(m_part))
        Take(m_part, value);
    else
        Refuse();
    ShowPart();
}

bool DateTimeEdit::Holds(const QDate& date) const {
    return m_kind == Kind::Time || (date >= minimumDate() && date <= maximumDate());
}

void DateTimeEdit::Show(const QDateTime& value) {
    m_typed.clear();
    m_taking = true;
    setDateTime(value);
    m_taking = false;
    if (hasFocus())
        ShowPart();
}

void DateTimeEdit::TypeDigit(int digit) {
    const QString typed = m_typed + QChar(u'0' + digit);
    const int value = typed.toInt();
    // Full: as many digits as the part shows, or none could follow without passing the highest
    // the part holds in any month (a 3 in February may begin a 30 the month refuses: the day
    // then stays as it was, not a 3 that was never meant). A full part is taken and stays
    // selected: the next digit begins it afresh, and the user moves on (Right, a separator).
    if (typed.size() < Width(m_part) && value * 10 <= Widest(m_part)) {
        m_typed = typed;
        ShowPart();
        return;
    }
    m_typed.clear();
    if (value < Lowest(m_part) || value > Highest(m_part))
        Refuse();
    else
        Take(m_part, value);
    ShowPart();
}

void DateTimeEdit::MoveTo(int part) {
    Settle();
    m_part = std::clamp(part, 0, kParts - 1);
    ShowPart();
}

int DateTimeEdit::PartAt(int position) const {
    const QString text = lineEdit()->text();
    int part = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isDigit())
            continue;
        if (position <= i)
            return part;
        part = std::min(part + 1, kParts - 1);
    }
    return part;
}

void DateTimeEdit::ShowPart() {
    const QChar separator = m_kind == Kind::Date ? u'-' : u':';
    QString text;
    int start = 0, length = 0;
    for (int part = 0; part < kParts; ++part) {
        if (part)
            text += separator;
        const QString shown = part == m_part && !m_typed.isEmpty()
                                  ? m_typed
                                  : QString("%1").arg(Value(part), Width(part), 10, QChar(u'0'));
        if (part == m_part) {
            start = static_cast<int>(text.size());
            length = static_cast<int>(shown.size());
        }
        text += shown;
    }
    // Written past the spin box, which would read the digits being typed as a value.
    QLineEdit* edit = lineEdit();
    const QSignalBlocker block(edit);
    if (edit->text() != text)
        edit->setText(text);
    if (hasFocus())
        edit->setSelection(start, length);
    else
        edit->deselect(); // a field without the focus shows no selected part
}

void DateTimeEdit::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        if (key == Qt::Key_C && modifiers == Qt::ControlModifier)
            QDateTimeEdit::keyPressEvent(event); // copy
        else
            event->ignore(); // no pasting or cutting into the parts; shortcuts go on
        return;
    }
    event->accept();
    const QString text = event->text();
    if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') {
        TypeDigit(text[0].unicode() - u'0');
        return;
    }
    switch (key) {
    case Qt::Key_Left:
        MoveTo(m_part - 1);
        return;
    case Qt::Key_Right:
        MoveTo(m_part + 1);
        return;
    case Qt::Key_Home:
        MoveTo(0);
        return;
    case Qt::Key_End:
        MoveTo(kParts - 1);
        return;
    case Qt::Key_Up:
        stepBy(1);
        return;
    case Qt::Key_Down:
        stepBy(-1);
        return;
    case Qt::Key_Backspace:
        if (!m_typed.isEmpty()) {
            m_typed.chop(1);
            ShowPart();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        Settle();
        QDateTimeEdit::keyPressEvent(event);
        if (hasFocus())
            ShowPart(); // the spin box selects the whole text
        return;
    default:
        break;
    }
    if (text.size() == 1 && IsSeparator(text[0]))
        MoveTo(m_part + 1);
    // Any other key changes nothing: the parts hold digits only.
}

void DateTimeEdit::mousePressEvent(QMouseEvent* event) {
    // The line takes the presses on the parts (eventFilter): what comes here may open the
    // calendar. It is made at the first such press, as the spin box makes it, not with the field:
    // a drop-down made with the field took no keys on an X display.
    if (m_kind == Kind::Date && !m_calendarDropDown)
        FrameCalendar();
    QDateTimeEdit::mousePressEvent(event);
}

void DateTimeEdit::focusInEvent(QFocusEvent* event) {
    QDateTimeEdit::focusInEvent(event);
    ShowPart(); // the part selected last, as the field was left
}

void DateTimeEdit::focusOutEvent(QFocusEvent* event) {
    Settle();
    QDateTimeEdit::focusOutEvent(event);
    const QSignalBlocker block(lineEdit());
    lineEdit()->deselect(); // the spin box selects its section again, and a window leaving keeps it
}

bool DateTimeEdit::focusNextPrevChild(bool next) {
    Settle();
    return QWidget::focusNextPrevChild(next); // Tab leaves the field, not its part
}

bool DateTimeEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_calendarDropDown) {
        if (event->type() == QEvent::Paint) { // the frame, under the calendar laid inside it
            QPainter painter(m_calendarDropDown);
            painter.setPen(m_calendarDropDown->palette().color(QPalette::Shadow));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(m_calendarDropDown->rect().adjusted(0, 0, -1, -1));
        }
        return false;
    }
    if (watched != lineEdit())
        return QDateTimeEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const int part = PartAt(lineEdit()->cursorPositionAt(mouse->position().toPoint()));
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        MoveTo(part);
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // No selection by dragging: a part is selected whole.
        return static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton ||
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::KeyPress: // a key handed to the line itself
        if (m_forwarding)
            return false;
        m_forwarding = true;
        keyPressEvent(static_cast<QKeyEvent*>(event));
        m_forwarding = false;
        return true;
    default:
        return false;
    }
}

void DateTimeEdit::stepBy(int steps) {
    Settle();
    const int lowest = Lowest(m_part), highest = Highest(m_part);
    int value = Value(m_part) + steps;
    if (m_kind == Kind::Date && m_part == 0) {
        value = std::clamp(value, lowest, highest);
    } else { // round the part's range, the other parts kept
        const int span = highest - lowest + 1;
        value = lowest + ((value - lowest) % span + span) % span;
    }
    Take(m_part, value);
    ShowPart();
}

QValidator::State DateTimeEdit::validate(QString& input, int& position) const {
    // Digits being typed stay as typed: the spin box would complete a day that no digit can follow
    // in this month ("3" in February shown as "03"), while a 30 may be on its way.
    if (!m_typed.isEmpty())
        return QValidator::Intermediate;
    return QDateTimeEdit::validate(input, position);
}

QAbstractSpinBox::StepEnabled DateTimeEdit::stepEnabled() const {
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

} // namespace plat::qt
