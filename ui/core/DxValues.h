// Attribute value parsers shared by every class of the framework. None of them reads the process
// locale.
#pragma once

#include <platform/types.h>

namespace ZeDiruvu {

// Six hexadecimal digits rrggbb, red first, no prefix. A pair with any other character (or cut
// short) counts 0 for its component.
COLORREF ParseHexColor(LPCSTR text);

// Up to `count` hexadecimal digits; stops early at the end of the text; 0 as soon as a character
// is not a hexadecimal digit.
int ParseHexDigits(LPCSTR text, int count);

// The integer rule of every attribute (StrToIntExA with STIF_SUPPORT_HEX): leading spaces and
// tabs skipped, an optional sign, then decimal digits, or hexadecimal digits after "0x"/"0X";
// the number ends at the first character that does not belong to it; text without a number
// reads 0. Decimal values that do not fit wrap as 32-bit arithmetic does.
int DxParseInt(LPCSTR text);

// atoi and atof in the "C" locale.
int DxAtoI(LPCSTR text);
double DxAtoF(LPCSTR text);

} // namespace ZeDiruvu
