// The date and time pickers typed into as a user types, through the toolkit's input (clicks on the
// field's window, keys to the window with the focus) inside a modal dialog: a click selects the
// part under the pointer, digits replace it (a full part is taken and stays selected: more digits
// begin it afresh), Left and Right (or a separator) move between the parts, Up and Down step the
// part round its range, and a date that cannot be is not taken. What the dialog reads
// (DTM_GETSYSTEMTIME) is what the field shows, also while a part is still being typed.

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/dialog_picture.h"
#include "platform/qt/qt_test_support.h"
#include "support/ScreenPath.h"

#include <platform/dialogs.h>
#include <platform/qt_display.h>

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kTemplate = 510;
constexpr int kDate = 19, kTime = 20, kList = 21;

const char kText[] = R"(dialog 510 "Pickers" 300 120
datepicker 19 "" 8 8 160 26
timepicker 20 "" 8 44 120 26
defbutton 1 "OK" 120 84 80 26
button 2 "Cancel" 210 84 80 26
)";

// A date field with a list under it, as the search dialog has them.
const char kCalendarText[] = R"(dialog 511 "Calendar" 360 330
datepicker 19 "" 120 68 216 24
listview 21 "" 120 170 216 100
defbutton 1 "OK" 160 292 90 26
button 2 "Cancel" 260 292 90 26
)";

INT_PTR CALLBACK Plain(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

QDateTimeEdit* EditOf(HWND dialog, int id) {
    auto* adapter = plat::qt::AdapterOf(GetDlgItem(dialog, id));
    return adapter ? dynamic_cast<QDateTimeEdit*>(adapter->Widget()) : nullptr;
}

QString Shown(HWND dialog, int id) {
    QDateTimeEdit* edit = EditOf(dialog, id);
    auto* line = edit ? edit->findChild<QLineEdit*>() : nullptr;
    return line ? line->text() : QString();
}

// A click on the part (0 the first) of a picker, where the field shows it.
qttest::KeyPress ClickPart(int id, int part) {
    return [id, part] {
        QDateTimeEdit* edit = EditOf(GetActiveWindow(), id);
        ASSERT_TRUE(edit);
        auto* line = edit->findChild<QLineEdit*>();
        const QString text = line->text();
        int start = 0;
        for (int i = 0, seen = 0; i < text.size() && seen < part; ++i)
            if (!text[i].isDigit() && ++seen == part)
                start = i + 1;
        // Just right of the part's first character.
        int x = 0;
        while (x < line->width() && line->cursorPositionAt(QPoint(x, line->height() / 2)) <= start)
            ++x;
        const QPoint at = line->mapTo(edit, QPoint(x + 1, line->height() / 2));
        QTest::mouseClick(edit->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    };
}

qttest::KeyPress Keys(const char* keys) {
    return [keys] {
        for (const char* k = keys; *k; ++k)
            if (QWindow* focus = QGuiApplication::focusWindow())
                QTest::keyClick(focus, *k);
    };
}

qttest::KeyPress Key(Qt::Key key) {
    return [key] {
        if (QWindow* focus = QGuiApplication::focusWindow())
            QTest::keyClick(focus, key);
    };
}

// A character typed with Shift held, as on a keyboard that has it on a shifted key: the Shift's
// own press and release come around it.
qttest::KeyPress Shifted(char c) {
    return [c] {
        if (QWindow* focus = QGuiApplication::focusWindow()) {
            QTest::keyPress(focus, Qt::Key_Shift);
            QTest::keyClick(focus, c, Qt::ShiftModifier);
            QTest::keyRelease(focus, Qt::Key_Shift, Qt::ShiftModifier);
        }
    };
}

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        m_folder = std::filesystem::temp_directory_path() / ("pickers-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "510.dlg") << kText;
        plat::SetDialogTemplateFolder(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
};

struct Typing {
    const char* what;
    int picker;
    SYSTEMTIME start;
    std::vector<qttest::KeyPress> input;
    QString shown;     // what the field shows after the input
    SYSTEMTIME read;   // what the dialog reads then (date or time, as the picker holds)
    QString shownRead; // and what the field shows after that
};

TEST_F(DatePickerTest, TypedPartByPart) {
    const SYSTEMTIME dec15{2026, 12, 2, 15, 10, 20, 30, 0};
    const SYSTEMTIME feb1{2023, 2, 3, 1, 0, 0, 0, 0};
    const SYSTEMTIME leap{2024, 2, 4, 29, 0, 0, 0, 0};
    const SYSTEMTIME apr28{2024, 4, 0, 28, 0, 0, 0, 0};
    const Typing cases[] = {
        {"a date typed from its year, a Right after each part",
         kDate,
         dec15,
         {ClickPart(kDate, 0), Keys("2024"), Key(Qt::Key_Right), Keys("01"), Key(Qt::Key_Right),
          Keys("02")},
         "2024-01-02",
         {2024, 1, 0, 2},
         "2024-01-02"},
        {"a click on the day selects the day",
         kDate,
         dec15,
         {ClickPart(kDate, 2), Keys("05")},
         "2026-12-05",
         {2026, 12, 0, 5},
         "2026-12-05"},
        {"Left and Right move between the parts",
         kDate,
         dec15,
         {ClickPart(kDate, 2), Key(Qt::Key_Left), Keys("7"), Key(Qt::Key_Right), Keys("4"),
          Key(Qt::Key_Left), Key(Qt::Key_Left), Key(Qt::Key_Right), Key(Qt::Key_Left),
          Keys("1999")},
         "1999-07-04",
         {1999, 7, 0, 4},
         "1999-07-04"},
        {"the date typed with its separators",
         kDate,
         dec15,
         {ClickPart(kDate, 0), Keys("2024-1-2")},
         "2024-01-2",
         {2024, 1, 0, 2},
         "2024-01-02"},
        {"Up and Down step the part round its range",
         kDate,
         dec15,
         {ClickPart(kDate, 1), Key(Qt::Key_Up), Key(Qt::Key_Up), Key(Qt::Key_Right),
          Key(Qt::Key_Down)},
         "2026-02-14",
         {2026, 2, 0, 14},
         "2026-02-14"},
        {"a day the month does not have is refused",
         kDate,
         feb1,
         {ClickPart(kDate, 2), Keys("29")},
         "2023-02-01",
         {2023, 2, 0, 1},
         "2023-02-01"},
        {"a day the month does not have, begun with a digit other months' days begin with, "
         "leaves the day as it was",
         kDate,
         feb1,
         {ClickPart(kDate, 2), Keys("30")},
         "2023-02-01",
         {2023, 2, 0, 1},
         "2023-02-01"},
        {"a digit that begins a day of another month waits for the next",
         kDate,
         feb1,
         {ClickPart(kDate, 2), Keys("3")},
         "2023-02-3",
         {2023, 2, 0, 3},
         "2023-02-03"},
        {"a month past December is refused",
         kDate,
         dec15,
         {ClickPart(kDate, 1), Keys("13")},
         "2026-12-15",
         {2026, 12, 0, 15},
         "2026-12-15"},
        {"a year before the calendar's is refused",
         kDate,
         dec15,
         {ClickPart(kDate, 0), Keys("0005")},
         "2026-12-15",
         {2026, 12, 0, 15},
         "2026-12-15"},
        {"a shorter month brings the day down",
         kDate,
         leap,
         {ClickPart(kDate, 0), Keys("2023")},
         "2023-02-28",
         {2023, 2, 0, 28},
         "2023-02-28"},
        {"a day being typed is read as shown",
         kDate,
         dec15,
         {ClickPart(kDate, 2), Keys("3")},
         "2026-12-3",
         {2026, 12, 0, 3},
         "2026-12-03"},
        {"a Right after a full part lands on the next part, once",
         kDate,
         apr28,
         {ClickPart(kDate, 0), Keys("2024"), Key(Qt::Key_Right), Keys("01"), Key(Qt::Key_Right),
          Keys("02")},
         "2024-01-02",
         {2024, 1, 0, 2},
         "2024-01-02"},
        {"two Rights after a full part move two parts",
         kDate,
         apr28,
         {ClickPart(kDate, 0), Keys("2025"), Key(Qt::Key_Right), Key(Qt::Key_Right), Keys("7")},
         "2025-04-07",
         {2025, 4, 0, 7},
         "2025-04-07"},
        {"a Right after a part typed but not full moves on",
         kDate,
         apr28,
         {ClickPart(kDate, 1), Keys("1"), Key(Qt::Key_Right), Keys("5")},
         "2024-01-05",
         {2024, 1, 0, 5},
         "2024-01-05"},
        {"a full part does not move on by itself: the next digits begin it afresh",
         kDate,
         apr28,
         {ClickPart(kDate, 0), Keys("2024"), Keys("1999")},
         "1999-04-28",
         {1999, 4, 0, 28},
         "1999-04-28"},
        {"digits typed afresh into a full year are refused as a year, not taken as a month",
         kDate,
         apr28,
         {ClickPart(kDate, 0), Keys("2024"), Keys("05")},
         "05-04-28",
         {2024, 4, 0, 28},
         "2024-04-28"},
        {"a Left after a full part goes to the part before it",
         kDate,
         apr28,
         {ClickPart(kDate, 1), Keys("12"), Key(Qt::Key_Left), Keys("2023")},
         "2023-12-28",
         {2023, 12, 0, 28},
         "2023-12-28"},
        {"a key between a full part and the Right leaves the Right its move",
         kDate,
         apr28,
         {ClickPart(kDate, 0), Keys("2023"), Key(Qt::Key_Backspace), Key(Qt::Key_Right), Keys("9")},
         "2023-09-28",
         {2023, 9, 0, 28},
         "2023-09-28"},
        {"a time typed part by part with Right after each",
         kTime,
         dec15,
         {ClickPart(kTime, 0), Keys("08"), Key(Qt::Key_Right), Keys("30"), Key(Qt::Key_Right),
          Keys("05")},
         "08:30:05",
         {0, 0, 0, 0, 8, 30, 5},
         "08:30:05"},
        {"a separator typed with Shift after a full part moves to the next part, once",
         kTime,
         dec15,
         {ClickPart(kTime, 0), Keys("08"), Shifted(':'), Keys("45")},
         "08:45:30",
         {0, 0, 0, 0, 8, 45, 30},
         "08:45:30"},
        {"a time typed with its separators",
         kTime,
         dec15,
         {ClickPart(kTime, 0), Keys("23:59:58")},
         "23:59:58",
         {0, 0, 0, 0, 23, 59, 58},
         "23:59:58"},
        {"a digit no other can follow fills the part, which stays selected",
         kTime,
         dec15,
         {ClickPart(kTime, 1), Keys("7"), Key(Qt::Key_Down)},
         "10:06:30",
         {0, 0, 0, 0, 10, 6, 30},
         "10:06:30"},
        {"a full hour stays selected: a digit more begins it afresh",
         kTime,
         dec15,
         {ClickPart(kTime, 0), Keys("23"), Keys("5"), Key(Qt::Key_Right), Keys("9")},
         "05:09:30",
         {0, 0, 0, 0, 5, 9, 30},
         "05:09:30"},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown, shownRead;
        SYSTEMTIME read{};
        size_t looks = 0;
        qttest::DialogKeyScript script(c.input, [&](HWND dialog) {
            if (looks++ == 0) {
                SendDlgItemMessageW(dialog, c.picker, DTM_SETSYSTEMTIME, GDT_VALID,
                                    reinterpret_cast<LPARAM>(&c.start));
                return;
            }
            if (looks <= c.input.size())
                return;
            shown = Shown(dialog, c.picker);
            SendDlgItemMessageW(dialog, c.picker, DTM_GETSYSTEMTIME, 0,
                                reinterpret_cast<LPARAM>(&read));
            shownRead = Shown(dialog, c.picker);
        });
        script.Start();
        EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), nullptr, Plain, 0),
                  IDCANCEL);
        EXPECT_EQ(shown.toStdString(), c.shown.toStdString());
        EXPECT_EQ(shownRead.toStdString(), c.shownRead.toStdString());
        if (c.picker == kDate) {
            EXPECT_EQ(read.wYear, c.read.wYear);
            EXPECT_EQ(read.wMonth, c.read.wMonth);
            EXPECT_EQ(read.wDay, c.read.wDay);
        } else {
            EXPECT_EQ(read.wHour, c.read.wHour);
            EXPECT_EQ(read.wMinute, c.read.wMinute);
            EXPECT_EQ(read.wSecond, c.read.wSecond);
        }
    }
}

// The drop-down calendar, opened with a click on the field's arrow in a dialog whose list lies
// under it (as the search dialog's does), for August 2026: it begins on a Saturday and has 31 days,
// so its last days fill a sixth week whether weeks begin on Sunday or on Monday. The calendar is
// closed by its frame: the screen shows, at the drop-down's place, the calendar's own picture with
// its frame all round (nothing of the list shows through), and each of its seven rows (the day
// names and six weeks) lies inside the frame, each at least a line of its text high. A picture of
// the dialog with the calendar open is saved for looking at.
TEST_F(DatePickerTest, TheDropDownCalendarShowsItsSixWeeksInItsFrame) {
    std::ofstream(m_folder / "511.dlg") << kCalendarText;
    for (const wchar_t* language : {L"en", L"zh_CN"}) {
        const std::string name = QString::fromWCharArray(language).toStdString();
        SCOPED_TRACE(name);
        ASSERT_TRUE(plat::SetToolkitLanguage(language));
        HWND dialog = nullptr;
        QWidget* popup = nullptr;
        QImage shown, drawn, picture;
        QRgb frame = 0;
        QRect onScreen, screenArea;
        std::vector<QRect> rows; // in the drop-down's coordinates
        int textHeight = 0;
        int waits = 0;
        int unsettled = 0; // looks at the screen before it showed the drop-down's own picture
        auto later = [](const std::function<void()>& next) {
            QTimer::singleShot(10, [next] { next(); });
        };
        // Both live as long as the dialog: each may look again a turn later.
        std::function<void()> look;
        std::function<void()> open = [&] {
            dialog = GetActiveWindow();
            QDateTimeEdit* edit = dialog ? EditOf(dialog, kDate) : nullptr;
            if ((!edit || !edit->windowHandle() || !edit->windowHandle()->isExposed()) &&
                ++waits < 300)
                return later(open);
            if (!edit) { // the test fails on the calendar it did not see
                if (dialog)
                    EndDialog(dialog, IDCANCEL);
                return;
            }
            const SYSTEMTIME august{2026, 8, 0, 15, 0, 0, 0, 0};
            SendDlgItemMessageW(dialog, kDate, DTM_SETSYSTEMTIME, GDT_VALID,
                                reinterpret_cast<LPARAM>(&august));
            QStyleOptionComboBox option;
            option.initFrom(edit);
            option.editable = true;
            option.subControls = QStyle::SC_All;
            const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxArrow, edit);
            QTest::mouseClick(edit->windowHandle(), Qt::LeftButton, Qt::NoModifier, arrow.center());
            popup = edit->calendarWidget() ? edit->calendarWidget()->window() : nullptr;
            waits = 0;
            look = [&] {
                if ((!popup || !popup->windowHandle() || !popup->windowHandle()->isExposed()) &&
                    ++waits < 300)
                    return later(look);
                if (popup && popup->isVisible()) {
                    QCoreApplication::processEvents();
                    onScreen = popup->frameGeometry();
                    screenArea = popup->screen()->geometry();
                    shown = popup->screen()
                                ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(),
                                             onScreen.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
                    drawn = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    // The drop-down paints again as it becomes active (its day in the active
                    // colour), and that paint may reach the screen a turn of the loop after its
                    // own picture shows it (later on a loaded machine): the screen is read again
                    // until it shows the drop-down's own picture, for a while.
                    if (shown != drawn && ++unsettled < 300)
                        return later(look);
                    frame = popup->palette().color(QPalette::Shadow).rgb();
                    auto* view = popup->findChild<QTableView*>();
                    if (view) {
                        textHeight = QFontMetrics(view->font()).height();
                        for (int row = 0; row < view->model()->rowCount(); ++row) {
                            const QPoint top = view->viewport()->mapTo(
                                popup, QPoint(0, view->rowViewportPosition(row)));
                            rows.emplace_back(top.x(), top.y(), view->viewport()->width(),
                                              view->rowHeight(row));
                        }
                    }
                    picture = qttest::DialogPicture(dialog, {kDate, kList, IDOK, IDCANCEL});
                    QPainter painter(&picture);
                    RECT r;
                    GetWindowRect(dialog, &r);
                    painter.drawImage(onScreen.topLeft() - QPoint(r.left, r.top), shown);
                    painter.end();
                    popup->hide();
                }
                EndDialog(dialog, IDCANCEL);
            };
            later(look);
        };
        later(open);
        EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(511), nullptr, Plain, 0), IDCANCEL);
        ASSERT_TRUE(popup && !shown.isNull()) << "the calendar did not drop down";
        EXPECT_TRUE(picture.save(QString::fromStdString(
            testsupport::ScreenPath("date-picker-calendar-" + name + ".png"))));
        EXPECT_TRUE(screenArea.contains(onScreen)) << "the drop-down is not on the screen";
        EXPECT_EQ(shown, drawn) << "the screen does not show the whole calendar (read " << unsettled
                                << " times)";
        // Its frame, all round.
        int unframed = 0;
        for (int x = 0; x < drawn.width(); ++x)
            unframed +=
                (drawn.pixel(x, 0) != frame) + (drawn.pixel(x, drawn.height() - 1) != frame);
        for (int y = 0; y < drawn.height(); ++y)
            unframed += (drawn.pixel(0, y) != frame) + (drawn.pixel(drawn.width() - 1, y) != frame);
        EXPECT_EQ(unframed, 0) << "pixels of the drop-down's edge that are not its frame";
        // The day names and six weeks, each whole inside the frame.
        ASSERT_EQ(rows.size(), 7u);
        const QRect inside = QRect(QPoint(0, 0), drawn.size()).adjusted(1, 1, -1, -1);
        for (size_t row = 0; row < rows.size(); ++row) {
            EXPECT_TRUE(inside.contains(rows[row])) << "row " << row;
            EXPECT_GE(rows[row].height(), textHeight) << "row " << row;
        }
    }
    ASSERT_TRUE(plat::SetToolkitLanguage(L""));
}

} // namespace
