/*
 * Turns attribute text into colours and numbers. Null text gives zero throughout and no parser
 * reports an error, so a caller cannot tell a bad value from a real 0.
 */
#include <ui/core/DxValues.h>

#include <platform/numbers.h>

namespace ZeDiruvu {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

COLORREF ParseHexColor(LPCSTR text) {
    BYTE parts[3] = {0, 0, 0};
    if (text) {
        const char* p = text;
        for (int i = 0; i < 3; ++i) {
            // Testing both characters keeps the reads inside the text: "ff80" stops at the third
            // pair and gives 255, 128, 0.
            if (!p[0] || !p[1])
                break;
            int hi = HexDigit(p[0]);
            int lo = HexDigit(p[1]);
            if (hi >= 0 && lo >= 0)
                parts[i] = static_cast<BYTE>(hi * 16 + lo);
            p += 2;
        }
    }
    return RGB(parts[0], parts[1], parts[2]);
}

int ParseHexDigits(LPCSTR text, int count) {
    if (!text)
        return 0;
    unsigned value = 0;
    for (int i = 0; i < count && text[i]; ++i) {
        int digit = HexDigit(text[i]);
        // One bad character discards the digits already read: "1f" gives 31, but "1g" gives 0.
        if (digit < 0)
            return 0;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<int>(value);
}

int DxParseInt(LPCSTR text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    // Unsigned arithmetic gives overflow a defined result: "4294967295" wraps to -1.
    unsigned value = 0;
    // "0x" with no digit after it takes the decimal branch and reads 0; "-0x10" gives -16.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) {
        for (p += 2; HexDigit(*p) >= 0; ++p)
            value = value * 16 + static_cast<unsigned>(HexDigit(*p));
    } else {
        for (; *p >= '0' && *p <= '9'; ++p)
            value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return static_cast<int>(negative ? 0u - value : value);
}

int DxAtoI(LPCSTR text) {
    return text ? plat::AtoI(text) : 0;
}

double DxAtoF(LPCSTR text) {
    return text ? plat::AtoF(text) : 0.0;
}

} // namespace ZeDiruvu
