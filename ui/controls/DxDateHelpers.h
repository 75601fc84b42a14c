// Date helpers of the calendar controls, over COleDateTime.
#pragma once

#include <platform/cstring.h>
#include <platform/locale_info.h>
#include <platform/oledate.h>
#include <platform/types.h>

namespace ZeDiruvu {

// False when either date is not valid; otherwise whether they lie at most half a second apart.
BOOL DxIsSameDateTime(const COleDateTime& a, const COleDateTime& b);
// The month's length (February has 29 days in leap years); 0 for a month outside 1..12.
int DxDaysInMonth(int year, int month);
// The 1st of the month `months` away from the date's month (negative goes back).
COleDateTime DxAddMonths(const COleDateTime& date, int months);
// The date with its day set to `day`, clamped to 1..the month's length; the time is kept.
COleDateTime DxSetDayClamped(const COleDateTime& date, int day);
// The date `months` away keeping its day where the target month has it (else its last day).
COleDateTime DxAddMonthsKeepDay(const COleDateTime& date, int months);
// Moves (year, month) by `months`, the month staying in 1..12.
void DxStepMonths(int* year, int* month, int months);
// Whole months from b's month to a's month.
int DxMonthDiff(const COleDateTime& a, const COleDateTime& b);
// The date part of a date, rounded by half a second (23:59:59.6 belongs to the next day).
COleDateTime DxDateOnly(const COleDateTime& date);
// A text of the user's locale (GetLocaleInfoW); empty when there is none.
CStringW DxGetLocaleString(LCTYPE type);
// How many leading characters every one of `names[1..count-1]` shares with `names[0]`.
int DxCommonPrefixLength(const CStringW* names, int count);

} // namespace ZeDiruvu
