// The month calendar ("monthpicker"): a title band with the month, the year and scroll arrows, a
// row of the locale's abbreviated day names, six weeks of days and a "Today" button. It draws
// itself in system colours, has no layout attributes of its own and sends no notifications; the
// application reads the selection with GetSelectedDate.
#pragma once

#include <ui/core/DxWindow.h>

#include <platform/oledate.h>

namespace ZeDiruvu {

class CDxMonthPicker;
class CDxDatePickerMonth;

// The Today button (the calendar's only button, id 9000).
class CDxDatePickerButton {
public:
    virtual ~CDxDatePickerButton() = default;
    virtual CStringW GetCaption() const { return m_caption; }
    virtual void SetCaption(const CStringW& caption) { m_caption = caption; }

    int m_id = 0;
    RECT m_rect = {0, 0, 0, 0};
    BOOL m_visible = TRUE;
    BOOL m_pressed = FALSE;
    BOOL m_hot = FALSE;
    CStringW m_caption;
};

// One cell of the day grid.
class CDxDatePickerDay {
public:
    CDxDatePickerDay(CDxMonthPicker* picker, CDxDatePickerMonth* month, const COleDateTime& date)
        : m_picker(picker), m_month(month), m_date(date) {}
    virtual ~CDxDatePickerDay() = default;
    virtual void Draw(HDC dc);

    const COleDateTime& GetDate() const { return m_date; }
    const RECT& GetRect() const { return m_rect; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    BOOL IsVisible() const { return m_visible; }
    // Whether the day belongs to the month on display.
    BOOL IsInShownMonth() const;

private:
    CDxMonthPicker* m_picker;
    CDxDatePickerMonth* m_month;
    COleDateTime m_date;
    RECT m_rect = {0, 0, 0, 0};
    BOOL m_visible = FALSE;
};

// The month on display: its rectangles and its 42 days.
class CDxDatePickerMonth {
public:
    enum { DayCount = 42 };

    CDxDatePickerMonth(CDxMonthPicker* picker, const COleDateTime& month);
    virtual ~CDxDatePickerMonth();
    CDxDatePickerMonth(const CDxDatePickerMonth&) = delete;
    CDxDatePickerMonth& operator=(const CDxDatePickerMonth&) = delete;
    virtual void Draw(HDC dc);

    void Layout(const RECT& rect);
    void PopulateDays();
    // A press at (x, y) in host coordinates. It may scroll the calendar, which deletes this
    // month: nothing of it is used after the call.
    void OnLButtonDown(int x, int y);

    const COleDateTime& GetMonth() const { return m_month; }
    CDxDatePickerDay* GetDay(int index) const;
    // The day whose cell holds the point; NULL when none does.
    CDxDatePickerDay* DayFromPoint(POINT point) const;

    COLORREF m_clrBack;
    COLORREF m_clrText;
    COLORREF m_clrLine;
    BOOL m_showFollowing = TRUE;
    BOOL m_showPreceding = TRUE;
    BOOL m_showLeftScroll = TRUE;
    BOOL m_showRightScroll = TRUE;
    RECT m_rcMonth = {0, 0, 0, 0};
    RECT m_rcHeader = {0, 0, 0, 0};
    RECT m_rcDaysOfWeek = {0, 0, 0, 0};
    RECT m_rcWeekNumbers = {0, 0, 0, 0};
    RECT m_rcDaysArea = {0, 0, 0, 0};
    RECT m_rcLeftScroll = {0, 0, 0, 0};
    RECT m_rcRightScroll = {0, 0, 0, 0};

private:
    void DrawHeader(HDC dc);
    void DrawDaysOfWeek(HDC dc);
    void DrawArrows(HDC dc, const RECT& button, int direction);

    CDxMonthPicker* m_picker;
    COleDateTime m_month;
    CDxDatePickerDay* m_days[DayCount] = {};
};

class CDxMonthPicker : public CDxWindow {
public:
    // Where "today" comes from (the local clock unless a test installs another).
    using TodaySource = COleDateTime (*)();
    static void SetTodaySource(TodaySource source);
    static COleDateTime Now();

    CDxMonthPicker();
    ~CDxMonthPicker() override;

    static LPCSTR GetTagName() { return "monthpicker"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    virtual void ScrollBack(int months);
    virtual void ScrollForward(int months);
    virtual BOOL IsSelected(const COleDateTime& date);
    virtual void Select(const COleDateTime& date);
    virtual void EnsureVisible(const COleDateTime& date);
    virtual BOOL GetSelectedDate(COleDateTime* date);
    virtual BOOL SetSelectedDate(const COleDateTime& date);
    virtual BOOL GetToday(COleDateTime* date);
    virtual void SetToday(const COleDateTime& date);
    virtual void CreateButtons();
    virtual void AdjustLayout(int left, int top, int right, int bottom);
    virtual void Refresh();
    virtual void InitNames();
    virtual void Populate();
    virtual void CreateMonth();
    virtual void DrawButtons(HDC dc);
    virtual void CalcButtonSize(SIZE* size);
    virtual void CalcButtonPositions();
    virtual void RecalcButtons();
    virtual void OnButtonMouse(int x, int y);
    virtual void OnButtonClicked(int id);

    int GetFirstDayOfWeek() const { return m_firstDayOfWeek; }
    // Empty outside 1..12 and 1..7 (1 = Sunday).
    CStringW GetMonthName(int month) const;
    CStringW GetDayName(int dayOfWeek) const;
    // Replaces the locale's names (index 0 = January / Sunday) and strips the shared start of the
    // day names as InitNames does.
    void SetNames(const CStringW months[12], const CStringW days[7]);

    void SetMinDate(const COleDateTime& date) { m_minDate = date; }
    void SetMaxDate(const COleDateTime& date) { m_maxDate = date; }
    const COleDateTime& GetMinDate() const { return m_minDate; }
    const COleDateTime& GetMaxDate() const { return m_maxDate; }
    const COleDateTime& GetFirstShownMonth() const { return m_firstMonth; }
    CDxDatePickerMonth* GetMonth() const { return m_month; }
    CDxDatePickerButton* GetTodayButton() const { return m_button; }
    COLORREF GetBackColor() const { return m_clrBack; }

    enum { TodayButtonId = 9000 };

private:
    void StripDayNamePrefix();
    void Repaint();

    COLORREF m_clrBack = RGB(255, 255, 255);
    RECT m_rcLayout = {0, 0, 0, 0};
    COleDateTime m_minDate;
    COleDateTime m_maxDate;
    COleDateTime m_today;
    COleDateTime m_firstMonth;
    int m_firstDayOfWeek = 2;
    BOOL m_weekColumnClick = FALSE;
    CDxDatePickerMonth* m_month = nullptr;
    COleDateTime m_selected;
    CStringW m_monthNames[12];
    CStringW m_dayNames[7];
    RECT m_rcCalendar = {0, 0, 0, 0};
    CDxDatePickerButton* m_button = nullptr;
    CDxDatePickerButton* m_pressedButton = nullptr;
};

} // namespace ZeDiruvu
