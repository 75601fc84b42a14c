/*
 * Converts dates between yyyymmdd integers and dashed text by splitting off decimal digits.
 */
#include "manager/pages/PageDates.h"

#include <platform/files.h>

#include <cwchar>

// 20240307 gives 2024, then 307 / 100 = 3, then 7: "2024-03-07".
CStringW PageDateText(int value) {
    CStringW text;
    text.Format(L"%04d-%02d-%02d", value / 10000, (value % 10000) / 100, value % 100);
    return text;
}

// Parsing stops at the first mismatch: "2024-03" gives 20240300.
int PageDateValue(const CStringW& text) {
    int year = 0, month = 0, day = 0;
    std::swscanf(text.GetString(), L"%04d-%02d-%02d", &year, &month, &day);
    return year * 10000 + month * 100 + day;
}

CStringW PageTodayText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return PageDateText(now.wYear * 10000 + now.wMonth * 100 + now.wDay);
}
