// Whole-text conversions between UTF-8, the ANSI code page and wide text. Characters that cannot
// be converted are replaced (U+FFFD, or '?' in the ANSI code page); no error is reported.
#pragma once

#include <platform/cstring.h>

// Converts up to the first NUL.
CString Utf8ToWide(CStringA text);
CStringA WideToUtf8(CString text);
CStringA WideToAnsi(CString text);
CString AnsiToWide(CStringA text);
