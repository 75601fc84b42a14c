// The date and time pickers typed into as a user types, through the toolkit's input (clicks on the
// field's window, keys to the window with the focus) inside a modal dialog: a click selects the
// part under the pointer, digits replace it and move on when it is full, Left and Right move
// between the parts, Up and Down step the part round its range, and a date that cannot be is not
// taken. What the dialog reads (DTM_GETSYSTEMTIME) is what the field shows, also while a part is
// still being typed.

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/qt_test_support.h"

#include <platform/dialogs.h>

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTemplate = 510;
constexpr int kDate = 19, kTime = 20;

const char kText[] = R"(dialog 510 "Pickers" 300 120
datepicker 19 "" 8 8 160 26
timepicker 20 "" 8 44 120 26
defbutton 1 "OK" 120 84 80 26
button 2 "Cancel" 210 84 80 26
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
    const Typing cases[] = {
        {"a date typed from its year",
         kDate,
         dec15,
         {ClickPart(kDate, 0), Keys("20240102")},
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
         {ClickPart(kDate, 2), Key(Qt::Key_Left), Keys("7"), Keys("4"), Key(Qt::Key_Left),
          Key(Qt::Key_Left), Key(Qt::Key_Right), Key(Qt::Key_Left), Keys("1999")},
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
        {"a time typed from its hour",
         kTime,
         dec15,
         {ClickPart(kTime, 0), Keys("235958")},
         "23:59:58",
         {0, 0, 0, 0, 23, 59, 58},
         "23:59:58"},
        {"a digit no other can follow fills the part",
         kTime,
         dec15,
         {ClickPart(kTime, 1), Keys("7"), Key(Qt::Key_Down)},
         "10:07:29",
         {0, 0, 0, 0, 10, 7, 29},
         "10:07:29"},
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

} // namespace
