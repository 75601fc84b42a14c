// The month calendar in an offscreen host: the grid's first day, month navigation with the arrows
// and the limits, picking days (also through the week column), the Today button, the locale's
// names with their shared start removed, what is drawn, and the date helpers.

#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxDateHelpers.h>
#include <ui/controls/DxMonthPicker.h>

#include <cstdlib>

namespace {

using namespace ZeDiruvu;
using hosttest::BackPixel;
using hosttest::RecordingHost;

// Pinning today keeps every expectation independent of the day the tests run. The time part of
// 10:00 is deliberate ballast: a selection taken from today carries a time, so it has to be
// reduced to its date before it is compared with midnight.
COleDateTime FixedToday() {
    return COleDateTime(2024, 3, 13, 10, 0, 0); // a Wednesday
}

// The picker fills the window from 0,0, so its rectangles serve directly as window coordinates for
// mouse events and pixel reads.
const char kLayout[] = R"(<window width="240" height="200"><body crbg="ffffff">
    <monthpicker id="5" pos="0,0,240,200"/></body></window>)";

struct YearMonth {
    int year, month;
};

class MonthPickerTest : public ::testing::Test {
protected:
    // The date source has to be in place before Create, because the picker built from the layout
    // takes its starting month and selection from it.
    void SetUp() override {
        CDxMonthPicker::SetTodaySource(&FixedToday);
        DxRegisterControls();
        m_host.layout = kLayout;
        HWND hwnd = m_host.Create(nullptr, L"calendar", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
        ASSERT_TRUE(hwnd);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plat::QtWindowOf(hwnd)));
        qttest::PumpPending();
        m_picker = static_cast<CDxMonthPicker*>(m_host.FindChildById(5));
        // The static_cast above checks nothing, so the kind is verified here before a test uses
        // the pointer.
        ASSERT_TRUE(m_picker && m_picker->IsKindOf("monthpicker"));
    }
    void TearDown() override {
        // Google Test runs TearDown even when an assertion in SetUp failed, so there may be no
        // window to destroy.
        if (m_host.m_hWnd)
            DestroyWindow(m_host.m_hWnd);
        qttest::PumpPending();
        // The source is static and would otherwise outlive this fixture and reach later tests.
        CDxMonthPicker::SetTodaySource(nullptr);
    }
    // Pending messages are pumped after the event so that its effect can be checked as soon as the
    // call returns.
    void Press(POINT p) {
        QTest::mousePress(plat::QtWindowOf(m_host.m_hWnd), Qt::LeftButton, Qt::NoModifier,
                          QPoint(p.x, p.y));
        qttest::PumpPending();
    }
    void Release(POINT p) {
        QTest::mouseRelease(plat::QtWindowOf(m_host.m_hWnd), Qt::LeftButton, Qt::NoModifier,
                            QPoint(p.x, p.y));
        qttest::PumpPending();
    }
    void Click(POINT p) {
        Press(p);
        Release(p);
    }
    // The day is always the 1st, so the tests can jump to a month in either direction without
    // caring about its length.
    void Show(YearMonth m) { m_picker->EnsureVisible(COleDateTime(m.year, m.month, 1, 0, 0, 0)); }
    YearMonth Shown() {
        const COleDateTime& first = m_picker->GetFirstShownMonth();
        return {first.GetYear(), first.GetMonth()};
    }
    COleDateTime Selected() {
        COleDateTime date;
        m_picker->GetSelectedDate(&date);
        return date;
    }
    // Right and bottom are exclusive in a RECT; halving the sum still gives a point inside any
    // non-empty rectangle on the window.
    static POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    void Paint() {
        UpdateWindow(m_host.m_hWnd);
        qttest::PumpPending();
    }

    // Members are destroyed in reverse order, so the framework is built before the host and
    // outlives it.
    hosttest::Framework m_framework;
    RecordingHost m_host;
    CDxMonthPicker* m_picker = nullptr;
};

TEST_F(MonthPickerTest, StartsOnTodaysMonthWithTodaySelected) {
    EXPECT_EQ(Shown().year, 2024);
    EXPECT_EQ(Shown().month, 3);
    EXPECT_TRUE(DxIsSameDateTime(DxDateOnly(Selected()), COleDateTime(2024, 3, 13, 0, 0, 0)));
    // Days are numbered from 1 for Sunday, so 2 means Monday.
    EXPECT_EQ(m_picker->GetFirstDayOfWeek(), 2);
}

// The grid has 42 cells, 0 to 41. Cell 0 is the 1st itself when that is a Monday; otherwise it
// steps back. For March 2024, a Friday start goes back four days, through the leap day, to 26
// February.
TEST_F(MonthPickerTest, GridStartsOnTheMondayOnOrBeforeTheFirst) {
    struct Case {
        YearMonth month;
        int year, monthOfFirstCell, dayOfFirstCell;
    };
    const Case cases[] = {
        {{2024, 4}, 2024, 4, 1},  // the 1st is a Monday
        {{2024, 9}, 2024, 8, 26}, // the 1st is a Sunday: six days earlier
        {{2024, 3}, 2024, 2, 26}, // a Friday
        {{2100, 2}, 2100, 2, 1},  // a Monday in a non-leap century year
        {{100, 2}, 100, 2, 1},    // the earliest month shown (a Monday, as sqlite3 says)
    };
    for (const Case& c : cases) {
        Show(c.month);
        const COleDateTime& first = m_picker->GetMonth()->GetDay(0)->GetDate();
        EXPECT_EQ(first.GetYear(), c.year) << c.month.year << "-" << c.month.month;
        EXPECT_EQ(first.GetMonth(), c.monthOfFirstCell) << c.month.year << "-" << c.month.month;
        EXPECT_EQ(first.GetDay(), c.dayOfFirstCell) << c.month.year << "-" << c.month.month;
        // Going back 41 days from the last cell must land on the first cell's day, which shows
        // that the grid spans 42 consecutive days across month ends.
        EXPECT_EQ(m_picker->GetMonth()->GetDay(41)->GetDate().AddDays(-41).GetDay(),
                  c.dayOfFirstCell);
    }
}

TEST_F(MonthPickerTest, ArrowsNavigateByMonthsAndYears) {
    // The outer ends, next to the window's edges, step one month; the inner ends, next to the
    // title, step a whole year.
    enum Target { LeftOuter, LeftInner, RightInner, RightOuter, Title };
    struct Case {
        YearMonth from;
        Target target;
        YearMonth to;
    };
    const Case cases[] = {
        {{2024, 3}, LeftOuter, {2024, 2}},  {{2024, 1}, LeftOuter, {2023, 12}},
        {{2024, 3}, LeftInner, {2023, 3}},  {{2024, 3}, RightInner, {2025, 3}},
        {{2024, 3}, RightOuter, {2024, 4}}, {{2024, 12}, RightOuter, {2025, 1}},
        {{2024, 3}, Title, {2024, 3}},      {{100, 5}, LeftInner, {100, 5}}, // no year before 101
    };
    for (const Case& c : cases) {
        Show(c.from);
        CDxDatePickerMonth* month = m_picker->GetMonth();
        // Each scroll rectangle holds both of its arrows, so points two pixels in from either end
        // tell the month step from the year step.
        const RECT left = month->m_rcLeftScroll;
        const RECT right = month->m_rcRightScroll;
        const int y = (left.top + left.bottom) / 2;
        POINT point{};
        switch (c.target) {
        case LeftOuter:
            point = {left.left + 2, y};
            break;
        case LeftInner:
            point = {left.right - 2, y};
            break;
        case RightInner:
            point = {right.left + 2, y};
            break;
        case RightOuter:
            point = {right.right - 2, y};
            break;
        case Title:
            point = Centre(month->m_rcHeader);
            break;
        }
        // Read after Show and just before the click, so that the comparison below covers the click
        // alone.
        const COleDateTime before = Selected();
        Click(point);
        EXPECT_EQ(Shown().year, c.to.year) << c.from.year << "-" << c.from.month << " " << c.target;
        EXPECT_EQ(Shown().month, c.to.month)
            << c.from.year << "-" << c.from.month << " " << c.target;
        EXPECT_TRUE(DxIsSameDateTime(Selected(), before)) << "navigation keeps the selection";
    }
}

TEST_F(MonthPickerTest, MinimumAndMaximumStopScrollingAndHideTheArrows) {
    m_picker->SetMinDate(COleDateTime(2020, 3, 15, 0, 0, 0));
    m_picker->SetMaxDate(COleDateTime(2021, 6, 10, 0, 0, 0));
    Show({2020, 5});
    EXPECT_TRUE(m_picker->GetMonth()->m_showLeftScroll);
    // Twelve months back from May 2020 would be May 2019; scrolling stops at March 2020, the month
    // that holds the minimum, although the minimum is its 15th day.
    m_picker->ScrollBack(12);
    EXPECT_EQ(Shown().year, 2020);
    EXPECT_EQ(Shown().month, 3);
    EXPECT_FALSE(m_picker->GetMonth()->m_showLeftScroll);
    EXPECT_TRUE(m_picker->GetMonth()->m_showRightScroll);
    // A press where the hidden arrows were does nothing.
    Click({m_picker->GetMonth()->m_rcLeftScroll.left + 2, 5});
    EXPECT_EQ(Shown().month, 3);

    // Twenty-four months on from March 2020 would be March 2022; the maximum holds it at June
    // 2021.
    m_picker->ScrollForward(24);
    EXPECT_EQ(Shown().year, 2021);
    EXPECT_EQ(Shown().month, 6);
    // The right arrow needs a maximum later than the shown 1st plus 30 days. 1 June plus 30 is 1
    // July, past 10 June, so it is hidden.
    EXPECT_FALSE(m_picker->GetMonth()->m_showRightScroll);
    m_picker->ScrollBack(1);
    EXPECT_EQ(Shown().month, 5);
    EXPECT_TRUE(m_picker->GetMonth()->m_showRightScroll) << "10 June lies beyond 1 May + 30 days";
}

TEST_F(MonthPickerTest, PressesPickDays) {
    Show({2024, 4}); // the grid starts on Monday 1 April
    struct Case {
        int row, column; // -1: the week column of that row
        int month, day;
    };
    // Cell index is row * 7 + column, and here the day is index + 1: row 2, column 3 is cell 17,
    // 18 April. Row 4, column 2 is cell 30, one past April's end, so 1 May.
    const Case cases[] = {{0, 0, 4, 1}, {0, 6, 4, 7},  {2, 3, 4, 18}, {4, 1, 4, 30},
                          {4, 2, 5, 1}, {5, 6, 5, 12}, {3, -1, 4, 22}};
    CDxDatePickerMonth* month = m_picker->GetMonth();
    for (const Case& c : cases) {
        POINT point;
        if (c.column < 0) {
            // The week column has no cells of its own here: the row's first day gives the height
            // and the week rectangle the horizontal position. The press selects that row's Monday,
            // cell 21 or 22 April for row 3.
            RECT cell = month->GetDay(c.row * 7)->GetRect();
            point = {(month->m_rcWeekNumbers.left + month->m_rcWeekNumbers.right) / 2,
                     (cell.top + cell.bottom) / 2};
        } else {
            point = Centre(month->GetDay(c.row * 7 + c.column)->GetRect());
        }
        Click(point);
        COleDateTime selected = Selected();
        EXPECT_EQ(selected.GetMonth(), c.month) << c.row << "," << c.column;
        EXPECT_EQ(selected.GetDay(), c.day) << c.row << "," << c.column;
        EXPECT_EQ(Shown().month, 4) << "a neighbouring month's day does not scroll";
    }
}

TEST_F(MonthPickerTest, TodayButtonGoesToTodayOnlyWhenReleasedOverIt) {
    Show({2023, 7});
    // July 2023 starts on a Saturday, so the grid starts on 26 June and cell 10 is 6 July, a
    // selection clearly different from today.
    Click(Centre(m_picker->GetMonth()->GetDay(10)->GetRect()));
    ASSERT_EQ(Selected().GetMonth(), 7);
    const RECT button = m_picker->GetTodayButton()->m_rect;
    ASSERT_FALSE(IsRectEmpty(&button));
    EXPECT_GT(button.top, m_picker->GetMonth()->GetDay(41)->GetRect().top);

    Press(Centre(button));
    EXPECT_TRUE(m_picker->GetTodayButton()->m_pressed);
    // Letting go outside the button clears its pressed state but must leave both month and
    // selection alone.
    Release({button.left - 20, button.top - 30});
    EXPECT_FALSE(m_picker->GetTodayButton()->m_pressed);
    EXPECT_EQ(Shown().year, 2023);
    EXPECT_EQ(Selected().GetMonth(), 7);

    Click(Centre(button));
    EXPECT_EQ(Shown().year, 2024);
    EXPECT_EQ(Shown().month, 3);
    EXPECT_EQ(Selected().GetDay(), 13);
}

TEST_F(MonthPickerTest, DrawsTheBandTheSelectionAndToday) {
    Show({2024, 4});
    m_picker->Select(COleDateTime(2024, 4, 18, 0, 0, 0));
    // This replaces the fixed today with a day in the shown month, so that the frame and the
    // selection fall on different cells.
    m_picker->SetToday(COleDateTime(2024, 4, 10, 9, 0, 0));
    Paint();
    CDxDatePickerMonth* month = m_picker->GetMonth();
    // COLORREF stores blue in the high byte, so this is red BF, green DB, blue FF, a light blue.
    EXPECT_EQ(BackPixel(m_host, 0, 1), COLORREF(0xFFDBBF)) << "title band";
    const RECT selected = month->GetDay(17)->GetRect(); // 18 April
    // Three pixels in from the corner keeps the sample on the cell's fill, clear of its border.
    EXPECT_EQ(BackPixel(m_host, selected.left + 3, selected.top + 3),
              COLORREF(GetSysColor(COLOR_WINDOWTEXT)));
    const RECT other = month->GetDay(16)->GetRect();
    EXPECT_EQ(BackPixel(m_host, other.left + 3, other.top + 3),
              COLORREF(GetSysColor(COLOR_WINDOW)));
    const RECT today = month->GetDay(9)->GetRect(); // 10 April: framed
    // The sample sits on the cell's top row, because today is marked by a frame at the edge and
    // not by a fill.
    EXPECT_EQ(BackPixel(m_host, today.left + 3, today.top), COLORREF(GetSysColor(COLOR_HIGHLIGHT)));
    const RECT button = m_picker->GetTodayButton()->m_rect;
    EXPECT_EQ(BackPixel(m_host, button.left + 3, button.top + 3),
              COLORREF(GetSysColor(COLOR_BTNFACE)));
    // Failed EXPECT checks do not end the test, so the picture is saved even when a colour is
    // wrong.
    hosttest::SaveShown(m_host.m_hWnd, "ctl-d-monthpicker.png");
}

TEST(MonthPickerNames, SharedStartOfTheDayNamesIsRemoved) {
    hosttest::Framework framework;
    CDxMonthPicker picker;
    CStringW months[12];
    for (int i = 0; i < 12; ++i)
        months[i].Format(L"%d月", i + 1);
    // Index 0 is Sunday, as the names of a CLDR short format come.
    const CStringW days[7] = {L"周日", L"周一", L"周二", L"周三", L"周四", L"周五", L"周六"};
    picker.SetNames(months, days);
    const wchar_t* stripped[7] = {L"日", L"一", L"二", L"三", L"四", L"五", L"六"};
    // GetDayName counts from 1 for Sunday while the arrays count from 0, hence d - 1.
    for (int d = 1; d <= 7; ++d)
        EXPECT_EQ(picker.GetDayName(d), CStringW(stripped[d - 1])) << d;
    // Month names are kept whole, and numbers outside 1 to 12, or 1 to 7 for days, give an empty
    // string.
    EXPECT_EQ(picker.GetMonthName(12), CStringW(L"12月"));
    EXPECT_TRUE(picker.GetMonthName(0).IsEmpty());
    EXPECT_TRUE(picker.GetMonthName(13).IsEmpty());
    EXPECT_TRUE(picker.GetDayName(8).IsEmpty());

    const CStringW english[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    picker.SetNames(months, english);
    // Sun and Sat share a letter, but a start is removed only when all seven names have it.
    EXPECT_EQ(picker.GetDayName(2), CStringW(L"Mon")) << "nothing shared, nothing removed";
}

TEST(MonthPickerNames, LocaleNamesOfTheCLocale) {
    // LC_ALL overrides the other locale variables, so the machine's own settings do not matter.
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(DxGetLocaleString(LOCALE_SMONTHNAME1), CStringW(L"January"));
    EXPECT_EQ(DxGetLocaleString(LOCALE_SMONTHNAME12), CStringW(L"December"));
    // These constants start the week on Monday, unlike the Sunday-first array given to SetNames.
    EXPECT_EQ(DxGetLocaleString(LOCALE_SABBREVDAYNAME1), CStringW(L"Mon"));
    EXPECT_EQ(DxGetLocaleString(LOCALE_SABBREVDAYNAME7), CStringW(L"Sun"));
    EXPECT_TRUE(DxGetLocaleString(0x9999).IsEmpty());
    WCHAR small[3];
    // January needs seven characters and a terminator. A buffer of three fails with 0, while a
    // size of 0 asks for the length needed, 8.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1, small, 3), 0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1, nullptr, 0), 8);
    unsetenv("LC_ALL");
}

TEST(DateHelpers, Table) {
    const COleDateTime base(2024, 1, 31, 8, 30, 0);
    // DxAddMonths lands on the 1st of the target month, so 31 January plus one gives 1 February;
    // DxAddMonthsKeepDay keeps the day, cut to the month's length, and the time.
    EXPECT_EQ(DxAddMonths(base, 1).GetMonth(), 2);
    EXPECT_EQ(DxAddMonths(base, 1).GetDay(), 1);
    EXPECT_EQ(DxAddMonths(base, -1).GetYear(), 2023);
    EXPECT_EQ(DxAddMonths(base, -1).GetMonth(), 12);
    EXPECT_EQ(DxAddMonthsKeepDay(base, 1).GetDay(), 29);  // leap February
    EXPECT_EQ(DxAddMonthsKeepDay(base, 13).GetDay(), 28); // February 2025
    EXPECT_EQ(DxAddMonthsKeepDay(base, 1).GetHour(), 8);
    EXPECT_EQ(DxSetDayClamped(COleDateTime(2023, 2, 1, 0, 0, 0), 31).GetDay(), 28);
    EXPECT_EQ(DxSetDayClamped(COleDateTime(2023, 2, 1, 0, 0, 0), -5).GetDay(), 1);
    // Only year and month count: 12 + 1 gives 13, although the 1st comes before the 31st.
    EXPECT_EQ(DxMonthDiff(COleDateTime(2025, 2, 1, 0, 0, 0), base), 13);
    int year = 2024, month = 1;
    DxStepMonths(&year, &month, -13);
    EXPECT_EQ(year, 2022);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(DxDaysInMonth(2100, 2), 28);
    // 45354 is 3 March 2024; 86399.6 seconds later is 0.4 seconds short of midnight, and rounding
    // to the second carries it to 4 March.
    EXPECT_EQ(DxDateOnly(COleDateTime(45354.0 + 86399.6 / 86400.0)).GetDay(), 4);

    struct Same {
        double seconds;
        BOOL same;
    };
    // The tolerance is half a second, inclusive, which absorbs the rounding of times stored as
    // fractions of a day.
    const Same tolerance[] = {{0, TRUE}, {0.4, TRUE}, {0.5, TRUE}, {0.6, FALSE}, {1.0, FALSE}};
    for (const Same& s : tolerance)
        EXPECT_EQ(DxIsSameDateTime(base, base.AddDays(s.seconds / 86400.0)), s.same) << s.seconds;
    COleDateTime null;
    null.SetStatus(COleDateTime::null);
    // A null date equals nothing, not even itself.
    EXPECT_FALSE(DxIsSameDateTime(null, null));
}

} // namespace
