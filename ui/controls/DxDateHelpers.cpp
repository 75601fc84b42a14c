/*
 * Does calendar arithmetic for dates by splitting them into year, month and day and building new
 * ones. Month moves go through DxStepMonths, and DxSetDayClamped then fits the day to the new
 * month. Two small text helpers serve locale names.
 */
#include <ui/controls/DxDateHelpers.h>

#include <algorithm>
#include <cmath>

namespace ZeDiruvu {

BOOL DxIsSameDateTime(const COleDateTime& a, const COleDateTime& b) {
    if (!a.IsValid() || !b.IsValid())
        return FALSE;
    return std::fabs(COleDateTime::DaysBetween(a, b)) * 86400.0 <= 0.5;
}

int DxDaysInMonth(int year, int month) {
    return plat::OleDaysInMonth(year, month);
}

void DxStepMonths(int* year, int* month, int months) {
    // Months are counted from year 0: January 2024 minus 1 is 24287, which gives 2023 and month
    // 12.
    int index = *year * 12 + (*month - 1) + months;
    int y = index / 12;
    int m = index % 12;
    // Division truncates toward zero, so an index of -1 gives year 0 and month -1, corrected here
    // to year -1, month 12.
    if (m < 0) {
        m += 12;
        --y;
    }
    *year = y;
    *month = m + 1;
}

COleDateTime DxAddMonths(const COleDateTime& date, int months) {
    int year = date.GetYear();
    int month = date.GetMonth();
    if (year < 0)
        return date;
    DxStepMonths(&year, &month, months);
    return COleDateTime(year, month, 1, 0, 0, 0);
}

COleDateTime DxSetDayClamped(const COleDateTime& date, int day) {
    int year = date.GetYear();
    if (year < 0)
        return date;
    int month = date.GetMonth();
    day = std::clamp(day, 1, DxDaysInMonth(year, month));
    return COleDateTime(year, month, day, date.GetHour(), date.GetMinute(), date.GetSecond());
}

COleDateTime DxAddMonthsKeepDay(const COleDateTime& date, int months) {
    if (!date.IsValid())
        return date;
    // Moving by way of the 1st avoids dates that do not exist: 31 January 2024 plus one month
    // becomes 1 February, then 29 February.
    COleDateTime first = DxAddMonths(date, months);
    COleDateTime moved = DxSetDayClamped(first, date.GetDay());
    return COleDateTime(moved.GetYear(), moved.GetMonth(), moved.GetDay(), date.GetHour(),
                        date.GetMinute(), date.GetSecond());
}

int DxMonthDiff(const COleDateTime& a, const COleDateTime& b) {
    return (a.GetYear() - b.GetYear()) * 12 + (a.GetMonth() - b.GetMonth());
}

COleDateTime DxDateOnly(const COleDateTime& date) {
    if (!date.IsValid())
        return date;
    return COleDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), 0, 0, 0);
}

CStringW DxGetLocaleString(LCTYPE type) {
    WCHAR buffer[256] = {};
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 255))
        return CStringW();
    return CStringW(buffer);
}

int DxCommonPrefixLength(const CStringW* names, int count) {
    if (!names || count < 2)
        return 0;
    int shortest = names[0].GetLength();
    for (int i = 1; i < count; ++i) {
        int length = 0;
        int limit = std::min(names[0].GetLength(), names[i].GetLength());
        while (length < limit && names[0][length] == names[i][length])
            ++length;
        // The shortest match so far wins: "abcx", "abcy" and "abd" give 3, then 2.
        shortest = std::min(shortest, length);
    }
    return shortest;
}

} // namespace ZeDiruvu
