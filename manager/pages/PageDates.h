// Dates of the records (int32 yyyymmdd) as the pages show them: "%04d-%02d-%02d".
#pragma once

#include <platform/cstring.h>

CStringW PageDateText(int value);
// year * 10000 + month * 100 + day of a "yyyy-mm-dd" text; parts that do not parse count as 0.
int PageDateValue(const CStringW& text);
// Today's local date as a date text.
CStringW PageTodayText();
