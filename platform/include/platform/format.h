// printf-style formatting as the Windows C run-time reads a format, independent of the process
// locale (the decimal point is always '.').
//
// Wide formats: %s and %ls take a wide string, %S and %hs a narrow one (in the ANSI code page);
// %c a wide character, %C and %hc a narrow one. Narrow formats mirror this: %s and %hs narrow,
// %S and %ls wide (converted to the ANSI code page). A NULL string prints "(null)".
// Integer sizes: none/h/hh = int, l = 32-bit (LONG, DWORD), ll and I64 = 64-bit, I32 = 32-bit,
// I, z, t and j = pointer-sized. %n is not supported: its argument is skipped and nothing is
// written.
#pragma once

#include <cstdarg>
#include <string>

namespace plat {

std::wstring FormatW(const wchar_t* format, ...);
std::wstring VFormatW(const wchar_t* format, va_list args);
std::string FormatA(const char* format, ...);
std::string VFormatA(const char* format, va_list args);

} // namespace plat
