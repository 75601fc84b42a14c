// GetLocaleInfoW for the names the calendar shows: the user's month names and abbreviated day
// names. The user's locale is the one the environment names for LC_TIME (LC_ALL, LC_TIME, LANG),
// read through the C library's locale data; without such data the names are English.
#pragma once

#include <platform/types.h>

using LCID = DWORD;
using LCTYPE = DWORD;

#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

#define LOCALE_SABBREVDAYNAME1 0x00000031u // Monday .. LOCALE_SABBREVDAYNAME7 (0x37) Sunday
#define LOCALE_SABBREVDAYNAME7 0x00000037u
#define LOCALE_SMONTHNAME1 0x00000038u // January .. LOCALE_SMONTHNAME12 (0x43) December
#define LOCALE_SMONTHNAME12 0x00000043u

// The text for `type`, including its terminating NUL, in `data` of `size` characters; with size 0
// only the size needed. 0 for an unknown type (ERROR_INVALID_FLAGS) or a short buffer
// (ERROR_INSUFFICIENT_BUFFER).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
