/*
 * Draws and drives a one-month calendar in which the user scrolls by month or year and picks a
 * day. The picker owns one month object and one button; the month owns its 42 day cells and calls
 * back into the picker to scroll, select and ask for today. A change of month replaces the month
 * object and lays the new one out from the stored layout rectangle. Painting and mouse input enter
 * through ProcessMessage and rely on rectangles set by AdjustLayout, so layout has to come before
 * either.
 */
#include <ui/controls/DxMonthPicker.h>

#include <ui/controls/DxDateHelpers.h>
#include <ui/core/resources/DxFontManager.h>

#include <platform/gdi.h>

#include <algorithm>
#include <atomic>

namespace ZeDiruvu {

namespace {

// A COLORREF is 0x00BBGGRR, so this is blue 0xFF, green 0xDB, red 0xBF.
constexpr COLORREF kTitleBand = 0xFFDBBF; // light blue
// Height of the title and of the day-name row, but also the width of the margins left and right of
// the day grid and the upper limit for a scroll button's width.
constexpr int kBandHeight = 18;
// Pixels at each end of a scroll button that react to a press; the two ends scroll by different
// amounts.
constexpr int kArrowZone = 9;

std::atomic<CDxMonthPicker::TodaySource> g_todaySource{nullptr};

COleDateTime NullDate() {
    COleDateTime date;
    date.SetStatus(COleDateTime::null);
    return date;
}

COleDateTime FirstOfMonth(const COleDateTime& date) {
    return COleDateTime(date.GetYear(), date.GetMonth(), 1, 0, 0, 0);
}

void Fill(HDC dc, const RECT& rect, COLORREF color) {
    COLORREF old = ::SetBkColor(dc, color);
    // With ETO_OPAQUE and no text, the call just paints the rectangle in the background colour, so
    // no brush has to be created and freed.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

// A frame whose top and left edges are `topLeft`, right and bottom edges `bottomRight`.
void Frame3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    // The top and left strips stop one pixel short, which leaves the top-right and bottom-left
    // corners to the other colour.
    Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

void DrawCentred(HDC dc, const CStringW& text, RECT rect, UINT extra = 0) {
    ::DrawTextW(dc, text.GetString(), text.GetLength(), &rect,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | extra);
}

SIZE TextExtent(HDC dc, const CStringW& text) {
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
    return size;
}

int Width(const RECT& r) {
    return r.right - r.left;
}

} // namespace

// ---- Day

BOOL CDxDatePickerDay::IsInShownMonth() const {
    const COleDateTime& month = m_month->GetMonth();
    return m_date.GetYear() == month.GetYear() && m_date.GetMonth() == month.GetMonth();
}

void CDxDatePickerDay::Draw(HDC dc) {
    // Stays FALSE when the day is skipped below, so the flag tells whether the last Draw painted
    // the cell.
    m_visible = FALSE;
    const COleDateTime& month = m_month->GetMonth();
    // Days 2 to 31 of the shown month are also later than its 1st, hence the second test.
    const bool following = m_date > month && !IsInShownMonth();
    const bool preceding = m_date < month;
    if ((following && !m_month->m_showFollowing) || (preceding && !m_month->m_showPreceding))
        return;
    m_visible = TRUE;
    const BOOL selected = m_picker->IsSelected(m_date);
    COleDateTime today;
    m_picker->GetToday(&today);
    // Both sides lose their time of day first, since the current time would hardly ever equal a
    // cell's midnight.
    const BOOL isToday = DxIsSameDateTime(DxDateOnly(today), DxDateOnly(m_date));
    ::SetBkMode(dc, TRANSPARENT);
    Fill(dc, m_rect, selected ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_WINDOW));
    ::SetTextColor(dc, selected ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_WINDOWTEXT));
    CStringW number;
    number.Format(L"%i", m_date.GetDay());
    // DT_NOCLIP lets the number run over the edges of a cell that is too small for it.
    DrawCentred(dc, number, m_rect, DT_NOCLIP);
    if (isToday) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        FrameRect(dc, &m_rect, brush);
        DeleteObject(brush);
    }
    if (selected && isToday) {
        // The XOR flips bits of the highlight colour so that the dots stand out from the solid
        // frame beneath: 0xD77800 becomes 0x57F8FF.
        HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_HIGHLIGHT) ^ 0x8080FF);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // Rectangle also fills its inside; the null brush keeps the day number from being painted
        // over.
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, m_rect.left, m_rect.top, m_rect.right - 1, m_rect.bottom - 1);
        // The pen has to leave the DC before it is deleted.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    } else if (selected) {
        COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
        COLORREF oldBack = ::SetBkColor(dc, RGB(255, 255, 255));
        ::DrawFocusRect(dc, &m_rect);
        ::SetBkColor(dc, oldBack);
        ::SetTextColor(dc, oldText);
    }
}

// ---- Month

CDxDatePickerMonth::CDxDatePickerMonth(CDxMonthPicker* picker, const COleDateTime& month)
    : m_clrBack(GetSysColor(COLOR_WINDOW)), m_clrText(GetSysColor(COLOR_WINDOWTEXT)),
      m_clrLine(GetSysColor(COLOR_WINDOWTEXT)), m_picker(picker), m_month(month) {
    // May ask the picker for today and for its first day of the week, so those picker members must
    // be set before a month is constructed.
    PopulateDays();
}

CDxDatePickerMonth::~CDxDatePickerMonth() {
    for (CDxDatePickerDay*& day : m_days) {
        delete day;
        day = nullptr;
    }
}

CDxDatePickerDay* CDxDatePickerMonth::GetDay(int index) const {
    return index >= 0 && index < DayCount ? m_days[index] : nullptr;
}

void CDxDatePickerMonth::PopulateDays() {
    for (CDxDatePickerDay*& day : m_days) {
        delete day;
        day = nullptr;
    }
    if (m_month.IsValid() &&
        (m_month.GetYear() < 100 || (m_month.GetYear() == 100 && m_month.GetMonth() < 3)))
        m_month = COleDateTime(100, 2, 1, 0, 0, 0);
    // An unusable month falls back to today, which may carry a day and time; FirstOfMonth removes
    // both for the grid.
    if (!m_month.IsValid() || m_month.GetYear() < 0) {
        COleDateTime today;
        m_picker->GetToday(&today);
        m_month = today;
    }
    COleDateTime start = FirstOfMonth(m_month);
    // Step back to the first day of the week. Dates before 1 January 100 have no weekday here;
    // the 1st of February 100 needs at most six steps, which stay inside the range.
    const int first = m_picker->GetFirstDayOfWeek();
    // With Monday (2) as first day, a month starting on Wednesday (4) steps back twice and one
    // starting on Sunday (1) six times. The guard ends the loop if the first day is no weekday
    // number at all.
    for (int guard = 0; guard < 7 && start.GetDayOfWeek() != first; ++guard)
        start = start.AddDays(-1);
    // At most 6 leading days plus 31 make 37, so 42 cells hold the whole month. The new cells have
    // empty rectangles until Layout runs.
    for (int i = 0; i < DayCount; ++i)
        m_days[i] = new CDxDatePickerDay(m_picker, this, start.AddDays(i));
}

void CDxDatePickerMonth::Layout(const RECT& rect) {
    m_rcMonth = rect;
    m_rcHeader = RECT{rect.left + 2, rect.top, rect.right - 2, rect.top + kBandHeight};
    m_rcDaysOfWeek =
        RECT{rect.left, m_rcHeader.bottom, rect.right, m_rcHeader.bottom + kBandHeight};
    m_rcWeekNumbers = RECT{rect.left, m_rcDaysOfWeek.bottom, rect.left + kBandHeight, rect.bottom};
    RECT header = m_rcHeader;
    // A header 200 wide would give 25, cut to 18; one 100 wide gives 12. The title rectangle then
    // shrinks by a button on each side.
    const int button = std::max(0, std::min(kBandHeight, Width(header) / 8));
    header.left += button;
    header.right -= button;
    m_rcHeader = header;
    m_rcLeftScroll = RECT{header.left - button, header.top, header.left, header.bottom};
    m_rcRightScroll = RECT{header.right, header.top, header.right + button, header.bottom};
    m_rcDaysArea =
        RECT{rect.left + kBandHeight, m_rcDaysOfWeek.bottom, rect.right - kBandHeight, rect.bottom};
    // Integer division leaves spare pixels at the right and bottom: an area 164 wide has columns
    // of 23 and 3 pixels over. The lower limit of 0 avoids inverted cells when the control is
    // tiny.
    const int cellWidth = std::max(0, Width(m_rcDaysArea) / 7);
    const int cellHeight = std::max(0, (m_rcDaysArea.bottom - m_rcDaysArea.top) / 6);
    for (int k = 0; k < DayCount; ++k) {
        // Cell 10 lands in row 1, column 3.
        const int row = k / 7;
        const int column = k % 7;
        const int left = m_rcDaysArea.left + column * cellWidth + 1;
        const int top = m_rcDaysArea.top + row * cellHeight;
        if (m_days[k])
            m_days[k]->SetRect(RECT{left, top, left + cellWidth, top + cellHeight});
    }
}

CDxDatePickerDay* CDxDatePickerMonth::DayFromPoint(POINT point) const {
    for (CDxDatePickerDay* day : m_days) {
        // PtInRect leaves out the right and bottom edges, so a point on a shared border belongs to
        // one cell.
        if (day && PtInRect(&day->GetRect(), point))
            return day;
    }
    return nullptr;
}

void CDxDatePickerMonth::OnLButtonDown(int x, int y) {
    POINT point{x, y};
    CDxMonthPicker* picker = m_picker;
    if (m_showLeftScroll && PtInRect(&m_rcLeftScroll, point)) {
        // The outer end goes back a month, the inner end a year. For a button from 2 to 20, x = 10
        // is a month and x = 11 a year. The year step needs year 101 or later so that the result
        // does not fall below year 100.
        if (x < m_rcLeftScroll.left + kArrowZone)
            picker->ScrollBack(1);
        else if (x >= m_rcLeftScroll.right - kArrowZone && m_month.GetYear() >= 101)
            picker->ScrollBack(12);
        return;
    }
    if (m_showRightScroll && PtInRect(&m_rcRightScroll, point)) {
        // Mirrored: here the inner end is on the left, so the year step is tested first.
        if (x < m_rcRightScroll.left + kArrowZone)
            picker->ScrollForward(12);
        else if (x >= m_rcRightScroll.right - kArrowZone)
            picker->ScrollForward(1);
        return;
    }
    RECT middle = m_rcHeader;
    InflateRect(&middle, -20, 0);
    if (PtInRect(&middle, point))
        return;
    // A press in the left margin is moved just inside the first column, so it selects the first
    // day of that row.
    if (PtInRect(&m_rcWeekNumbers, point))
        point.x = m_rcWeekNumbers.right + 3;
    CDxDatePickerDay* day = DayFromPoint(point);
    if (!day)
        return;
    // Selecting a day of a neighbouring month leaves the shown month as it is.
    picker->Select(day->GetDate());
}

void CDxDatePickerMonth::DrawArrows(HDC dc, const RECT& button, int direction) {
    // Tips at +8, 0 and -4 from the centre in the pointing direction, bases 4 behind each.
    const int cx = (button.left + button.right) / 2;
    const int cy = (button.top + button.bottom) / 2;
    // The first triangle stands alone at the outer end, and the other two touch to form a double
    // arrow, matching the month and year zones in OnLButtonDown. With cx = 11 and direction -1 the
    // tips are at x = 3, 11 and 15.
    for (int tip : {8, 0, -4}) {
        POINT points[3] = {{cx + direction * tip, cy},
                           {cx + direction * (tip - 4), cy - 4},
                           {cx + direction * (tip - 4), cy + 4}};
        Polygon(dc, points, 3);
    }
}

void CDxDatePickerMonth::DrawHeader(HDC dc) {
    // Uses the month's full width because m_rcHeader has already given up the space of the scroll
    // buttons.
    Fill(dc, RECT{m_rcMonth.left, m_rcMonth.top, m_rcMonth.right, m_rcHeader.bottom}, kTitleBand);
    ::SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    CStringW title;
    title.Format(L"%ls %d", m_picker->GetMonthName(m_month.GetMonth()).GetString(),
                 m_month.GetYear());
    DrawCentred(dc, title, m_rcHeader);
    if (m_showLeftScroll)
        DrawArrows(dc, m_rcLeftScroll, -1);
    if (m_showRightScroll)
        DrawArrows(dc, m_rcRightScroll, 1);
}

void CDxDatePickerMonth::DrawDaysOfWeek(HDC dc) {
    Fill(dc, m_rcDaysOfWeek, m_clrBack);
    ::SetTextColor(dc, m_clrText);
    int widest = 0;
    // The widest of all seven names decides, so that the columns are shortened together and not
    // one by one. The widths depend on the font that WM_PAINT has selected.
    for (int d = 1; d <= 7; ++d)
        widest = std::max(widest, static_cast<int>(TextExtent(dc, m_picker->GetDayName(d)).cx));
    const int twoChars = TextExtent(dc, L"XX").cx;
    for (int i = 0; i < 7; ++i) {
        if (!m_days[i])
            continue;
        // Columns come from the first row of cells, which keeps each name above its days whatever
        // weekday the grid starts on.
        RECT cell = m_days[i]->GetRect();
        cell.top = m_rcDaysOfWeek.top;
        cell.bottom = m_rcDaysOfWeek.bottom - 2;
        CStringW name = m_picker->GetDayName(m_days[i]->GetDate().GetDayOfWeek());
        // With a widest name of 26 and "XX" 16 wide, a cell of 30 shows the full name, one of 23
        // two characters and one of 18 a single character.
        if (Width(cell) < widest + 4)
            name = name.Left(Width(cell) < twoChars + 4 ? 1 : 2);
        DrawCentred(dc, name, cell);
    }
    if (m_days[6]) {
        RECT line{m_rcWeekNumbers.right - 1, m_rcDaysOfWeek.bottom - 1, m_days[6]->GetRect().right,
                  m_rcDaysOfWeek.bottom};
        Fill(dc, line, m_clrLine);
    }
}

void CDxDatePickerMonth::Draw(HDC dc) {
    ::SetBkMode(dc, TRANSPARENT);
    DrawHeader(dc);
    DrawDaysOfWeek(dc);
    for (CDxDatePickerDay* day : m_days) {
        if (day)
            day->Draw(dc);
    }
}

// ---- Picker

void CDxMonthPicker::SetTodaySource(TodaySource source) {
    g_todaySource = source;
}

COleDateTime CDxMonthPicker::Now() {
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces the source in between.
    TodaySource source = g_todaySource;
    return source ? source() : COleDateTime::GetCurrentTime();
}

// m_firstMonth is computed from m_today, so m_today must stay declared before it. No layout exists
// yet, so Populate here just creates the month.
CDxMonthPicker::CDxMonthPicker()
    : m_minDate(NullDate()), m_maxDate(NullDate()), m_today(Now()),
      m_firstMonth(FirstOfMonth(m_today)), m_selected(NullDate()) {
    CreateButtons();
    InitNames();
    Populate();
}

CDxMonthPicker::~CDxMonthPicker() {
    // m_pressedButton is not deleted: when set, it points to the same object as m_button.
    delete m_month;
    delete m_button;
}

BOOL CDxMonthPicker::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
}

void CDxMonthPicker::Repaint() {
    Invalidate();
}

void CDxMonthPicker::CreateButtons() {
    delete m_button;
    m_button = new CDxDatePickerButton;
    m_button->m_id = TodayButtonId;
    m_button->SetCaption(L"Today");
}

void CDxMonthPicker::InitNames() {
    CStringW months[12];
    CStringW days[7];
    for (int i = 1; i <= 12; ++i)
        months[i - 1] = DxGetLocaleString(LOCALE_SMONTHNAME1 + i - 1);
    // The locale constants start at Monday while the array starts at Sunday: i = 1 goes to index
    // 1, and i = 7 (Sunday) wraps to index 0.
    for (int i = 1; i <= 7; ++i)
        days[i % 7] = DxGetLocaleString(LOCALE_SABBREVDAYNAME1 + i - 1);
    SetNames(months, days);
}

void CDxMonthPicker::SetNames(const CStringW months[12], const CStringW days[7]) {
    for (int i = 0; i < 12; ++i)
        m_monthNames[i] = months[i];
    for (int i = 0; i < 7; ++i)
        m_dayNames[i] = days[i];
    StripDayNamePrefix();
}

// Removes a beginning that all day names share, as it would use up the narrow columns without
// telling days apart: "D1" to "D7" become "1" to "7".
void CDxMonthPicker::StripDayNamePrefix() {
    // Monday first, then Tuesday to Sunday.
    CStringW ordered[7];
    for (int i = 0; i < 7; ++i)
        ordered[i] = m_dayNames[(i + 1) % 7];
    const int shared = DxCommonPrefixLength(ordered, 7);
    if (shared < 1)
        return;
    for (CStringW& name : m_dayNames)
        name = name.Mid(std::min(shared, name.GetLength()));
}

CStringW CDxMonthPicker::GetMonthName(int month) const {
    return month >= 1 && month <= 12 ? m_monthNames[month - 1] : CStringW();
}

CStringW CDxMonthPicker::GetDayName(int dayOfWeek) const {
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? m_dayNames[dayOfWeek - 1] : CStringW();
}

// Deletes the old month with its days, so pointers from GetMonth or GetDay do not survive this
// call.
void CDxMonthPicker::CreateMonth() {
    delete m_month;
    m_month = new CDxDatePickerMonth(this, m_firstMonth);
    const COleDateTime& first = m_month->GetMonth();
    // With a minimum of 15 March, the March page starts on or before it, so there is nothing
    // earlier to scroll to and the button is hidden.
    m_month->m_showLeftScroll = !(m_minDate.IsValid() && first <= m_minDate);
    m_month->m_showRightScroll = !(m_maxDate.IsValid() && m_maxDate <= first.AddDays(30));
}

void CDxMonthPicker::Populate() {
    CreateMonth();
    // A fresh month has empty rectangles and needs the last layout repeated; before the first
    // layout there is none to repeat.
    if (!IsRectEmpty(&m_rcLayout))
        AdjustLayout(m_rcLayout.left, m_rcLayout.top, m_rcLayout.right, m_rcLayout.bottom);
}

void CDxMonthPicker::ScrollBack(int months) {
    if (months < 0)
        return;
    int year = m_firstMonth.GetYear();
    int month = m_firstMonth.GetMonth();
    if (year < 100 || (year == 100 && month < 3))
        return;
    // March 2024 back 14 months: 14 % 12 gives month 1 and 14 / 12 one year, so January 2023. Back
    // 5 months: 3 - 5 = -2 becomes 10 with a borrow, so October 2023.
    int newMonth = month - months % 12;
    int borrow = 0;
    if (newMonth <= 0) {
        newMonth += 12;
        borrow = 1;
    }
    int newYear = year - months / 12 - borrow;
    // A target before the minimum lands on the minimum's own month instead of cancelling the
    // scroll.
    if (m_minDate.IsValid()) {
        if (newYear < m_minDate.GetYear()) {
            newYear = m_minDate.GetYear();
            newMonth = m_minDate.GetMonth();
        } else if (newYear == m_minDate.GetYear() && newMonth < m_minDate.GetMonth()) {
            newMonth = m_minDate.GetMonth();
        }
    }
    COleDateTime first(newYear, newMonth, 1, 0, 0, 0);
    if (first.IsValid())
        m_firstMonth = first;
    Populate();
    Repaint();
}

void CDxMonthPicker::ScrollForward(int months) {
    if (months < 0)
        return;
    int year = m_firstMonth.GetYear();
    // November 2024 plus 14 months: 11 + 2 = 13 wraps to January 2025, and the whole year added
    // below makes it January 2026.
    int month = m_firstMonth.GetMonth() + months % 12;
    if (month > 12) {
        month -= 12;
        ++year;
    }
    year += months / 12;
    if (m_maxDate.IsValid()) {
        if (year > m_maxDate.GetYear()) {
            year = m_maxDate.GetYear();
            month = m_maxDate.GetMonth();
        } else if (year == m_maxDate.GetYear() && month > m_maxDate.GetMonth()) {
            month = m_maxDate.GetMonth();
        }
    }
    COleDateTime first(year, month, 1, 0, 0, 0);
    if (first.IsValid())
        m_firstMonth = first;
    // A step of zero moves nothing but applies the minimum date, rebuilds the month and repaints.
    // As it runs after the maximum check, the minimum wins if the two conflict.
    ScrollBack(0);
}

BOOL CDxMonthPicker::IsSelected(const COleDateTime& date) {
    if (!m_selected.IsValid())
        return FALSE;
    return DxIsSameDateTime(DxDateOnly(m_selected), DxDateOnly(date));
}

// The date is kept as given, time included; a null date clears the selection, since IsSelected
// then matches no day.
void CDxMonthPicker::Select(const COleDateTime& date) {
    m_selected = date;
    Repaint();
}

void CDxMonthPicker::EnsureVisible(const COleDateTime& date) {
    if (!date.IsValid())
        return;
    // Skipping the rebuild here keeps the existing day objects alive.
    if (date.GetYear() == m_firstMonth.GetYear() && date.GetMonth() == m_firstMonth.GetMonth())
        return;
    m_firstMonth = FirstOfMonth(date);
    Populate();
    Repaint();
}

// Returns TRUE even when nothing is selected; the caller has to check the date's own status.
BOOL CDxMonthPicker::GetSelectedDate(COleDateTime* date) {
    if (date)
        *date = m_selected;
    return TRUE;
}

// Does not scroll to the date; EnsureVisible does that.
BOOL CDxMonthPicker::SetSelectedDate(const COleDateTime& date) {
    Select(date);
    return TRUE;
}

BOOL CDxMonthPicker::GetToday(COleDateTime* date) {
    if (date)
        *date = m_today;
    return TRUE;
}

// Holds until the next AdjustLayout, which reads Now() again.
void CDxMonthPicker::SetToday(const COleDateTime& date) {
    m_today = date;
    Repaint();
}

void CDxMonthPicker::CalcButtonSize(SIZE* size) {
    // A memory DC allows measuring outside painting. It gets the same font that WM_PAINT uses, so
    // the caption fits; a 40 by 13 text makes a 52 by 19 button.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, DxDefaultFont());
    SIZE extent = TextExtent(dc, m_button ? m_button->GetCaption() : CStringW(L"Today"));
    SelectObject(dc, old);
    DeleteDC(dc);
    size->cx = extent.cx + 12;
    size->cy = extent.cy + 6;
}

void CDxMonthPicker::CalcButtonPositions() {
    if (!m_button)
        return;
    SIZE size;
    CalcButtonSize(&size);
    const int centre = (m_rcCalendar.left + m_rcCalendar.right) / 2;
    const int left = centre - size.cx / 2;
    const int top = m_rcCalendar.bottom + 1;
    m_button->m_rect = RECT{left, top, left + size.cx, top + size.cy};
}

void CDxMonthPicker::RecalcButtons() {
    CalcButtonPositions();
}

void CDxMonthPicker::AdjustLayout(int left, int top, int right, int bottom) {
    m_today = Now();
    m_rcLayout = RECT{left, top, right, bottom};
    SIZE size;
    CalcButtonSize(&size);
    m_rcCalendar = m_rcLayout;
    // Keeps one pixel free above and below the button: with a bottom of 200 and a height of 19,
    // the calendar ends at 179 and the button covers 180 to 199. RecalcButtons reads m_rcCalendar,
    // so this must come first.
    m_rcCalendar.bottom -= size.cy + 2;
    RecalcButtons();
    RECT monthRect = m_rcCalendar;
    InflateRect(&monthRect, 1, 1);
    if (m_month)
        m_month->Layout(monthRect);
}

// Loads the locale's names again, which replaces names given through SetNames.
void CDxMonthPicker::Refresh() {
    InitNames();
    AdjustLayout(m_rcLayout.left, m_rcLayout.top, m_rcLayout.right, m_rcLayout.bottom);
}

void CDxMonthPicker::DrawButtons(HDC dc) {
    if (!m_button || !m_button->m_visible)
        return;
    RECT r = m_button->m_rect;
    Fill(dc, r, GetSysColor(COLOR_BTNFACE));
    const COLORREF face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_BTNTEXT),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    // Swapping the light and dark edges makes the button look sunken.
    if (m_button->m_pressed) {
        Frame3d(dc, r, text, face);
        Frame3d(dc, inner, shadow, light);
    } else {
        Frame3d(dc, r, face, text);
        Frame3d(dc, inner, light, shadow);
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    DrawCentred(dc, m_button->GetCaption(), inner);
}

void CDxMonthPicker::OnButtonMouse(int x, int y) {
    if (!m_button)
        return;
    POINT point{x, y};
    const BOOL inside = m_button->m_visible && PtInRect(&m_button->m_rect, point);
    BOOL changed = FALSE;
    // While the press is held, the button looks pressed just as long as the pointer is over it.
    if (m_pressedButton == m_button) {
        if (m_button->m_pressed != inside) {
            m_button->m_pressed = inside;
            changed = TRUE;
        }
    } else if (m_button->m_pressed) {
        // The press has ended with the button still down. The flag is cleared before the click
        // handler runs, and a release outside is no click.
        m_button->m_pressed = FALSE;
        changed = TRUE;
        if (inside)
            OnButtonClicked(m_button->m_id);
    }
    // A held button stays hot even when the pointer has left it.
    const BOOL hot = m_pressedButton == m_button || (!m_pressedButton && inside);
    if (hot != m_button->m_hot) {
        m_button->m_hot = hot;
        changed = TRUE;
    }
    if (changed)
        Repaint();
}

void CDxMonthPicker::OnButtonClicked(int id) {
    if (id != TodayButtonId)
        return;
    COleDateTime today;
    GetToday(&today);
    EnsureVisible(today);
    Select(today);
}

BOOL CDxMonthPicker::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The SHORT cast keeps the sign: captured mouse input can come from left of or above the
    // origin, where 0xFFFB means -5.
    const int x = static_cast<SHORT>(LOWORD(lParam));
    const int y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_CREATE: {
        BOOL handled = CDxWindow::ProcessMessage(message, wParam, lParam, result);
        // A result of -1 means that creation failed, so layout and the initial selection of today
        // are skipped.
        if (*result != -1) {
            const RECT& r = GetRect();
            AdjustLayout(r.left, r.top, r.right, r.bottom);
            Select(m_today);
        }
        return handled;
    }
    case WM_SIZE: {
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        const RECT& r = GetRect();
        AdjustLayout(r.left, r.top, r.right, r.bottom);
        return TRUE;
    }
    case WM_PAINT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const RECT& r = GetRect();
        Fill(dc, r, m_clrBack);
        HGDIOBJ oldFont = SelectObject(dc, DxDefaultFont());
        // Drawing the month and the button changes these settings, so they are saved for whoever
        // uses the DC next.
        const int oldMode = ::GetBkMode(dc);
        const COLORREF oldText = ::GetTextColor(dc);
        const COLORREF oldBack = ::GetBkColor(dc);
        if (m_month)
            m_month->Draw(dc);
        DrawButtons(dc);
        ::SetBkColor(dc, oldBack);
        ::SetTextColor(dc, oldText);
        ::SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
        *result = 0;
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        // Capture brings the moves and the release here even when the pointer leaves the control.
        SetCapture();
        SetFocus();
        POINT point{x, y};
        if (m_month) {
            // Read before OnLButtonDown, which may replace m_month.
            m_weekColumnClick = PtInRect(&m_month->m_rcWeekNumbers, point);
            m_month->OnLButtonDown(x, y);
        }
        if (m_button && m_button->m_visible && PtInRect(&m_button->m_rect, point))
            m_pressedButton = m_button;
        OnButtonMouse(x, y);
        *result = 0;
        return TRUE;
    }
    case WM_MOUSEMOVE:
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        OnButtonMouse(x, y);
        return TRUE;
    case WM_LBUTTONUP:
        ReleaseCapture();
        // Cleared before OnButtonMouse, which takes a pressed button without an owner as the end
        // of a click.
        m_pressedButton = nullptr;
        OnButtonMouse(x, y);
        *result = 0;
        return TRUE;
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
}

} // namespace ZeDiruvu
