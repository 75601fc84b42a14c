// Numbers as text, independent of the process locale: a decimal comma must never reach a GPS
// value, a layout position or an SQL literal, whatever locale the GUI has set.
#pragma once

#include <platform/types.h>

#include <string>
#include <string_view>

namespace plat {

// Strict: the whole text (ASCII white space around it allowed) is one decimal number with an
// optional sign; false on anything else or when it does not fit. `value` is untouched on failure.
bool ParseInt(std::string_view text, int& value);
bool ParseInt(std::wstring_view text, int& value);
bool ParseInt64(std::string_view text, long long& value);
bool ParseInt64(std::wstring_view text, long long& value);
bool ParseDouble(std::string_view text, double& value);
bool ParseDouble(std::wstring_view text, double& value);

// Lenient, like the C run-time functions of the same names in the "C" locale: leading white
// space is skipped, the longest number at the start is read, 0 when there is none. Integers that
// do not fit are clamped (INT_MAX / INT_MIN).
int AtoI(const char* text);
int WtoI(const wchar_t* text);
double AtoF(const char* text);
double WtoF(const wchar_t* text);
// strtod: `end` (may be NULL) receives the first character after the number, or `text` itself
// when there is none. Out of range gives +-HUGE_VAL or 0.
double StrToD(const char* text, const char** end);
double WcsToD(const wchar_t* text, const wchar_t** end);
// strtol with an explicit base (2 to 36; base 16 accepts a 0x prefix). LONG is 32-bit, as on
// Windows: values that do not fit are clamped.
LONG StrToL(const char* text, const char** end, int base);
LONG WcsToL(const wchar_t* text, const wchar_t** end, int base);

// "%.*f": fixed notation with `decimals` digits after the point, rounded as printf rounds.
std::string FormatDouble(double value, int decimals = 6);
std::wstring FormatDoubleW(double value, int decimals = 6);

} // namespace plat
