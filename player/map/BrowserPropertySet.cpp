/*
 * Stores two named layout attributes as integers and passes other names to the unknown-attribute
 * handler.
 */
#include "player/map/BrowserPropertySet.h"

#include <cstring>

BOOL CBrowserPropertySet::IsKindOf(LPCSTR tag) const {
    if (tag && std::strcmp(tag, "BrowserPropertySet") == 0)
        return TRUE;
    return ZeDiruvu::CDxObject::IsKindOf(tag);
}

int CBrowserPropertySet::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    int* field = nullptr;
    if (std::strcmp(name.GetString(), "NoScrollBar") == 0)
        field = &m_noScrollBar;
    else if (std::strcmp(name.GetString(), "NoContextMenu") == 0)
        field = &m_noContextMenu;
    if (!field)
        return OnUnknownAttribute(name, value, loading);
    *field = ParseValue(value.GetString());
    OnAttributeChanged(name, loading, ZeDiruvu::DX_ATTR_TAKEN);
    return ZeDiruvu::DX_ATTR_TAKEN;
}

// The text "-0x1F" sets negative, skips the prefix, then gathers 1 and 1 * 16 + 15 = 31, so the
// answer is -31. "12px" stops at the p and gives 12; null gives 0.
int CBrowserPropertySet::ParseValue(const char* text) {
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    // Unsigned, so a number too long for 32 bits wraps instead of overflowing a signed int, which
    // would be undefined.
    unsigned int value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (text += 2;; ++text) {
            const char c = *text;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            value = value * 16u + static_cast<unsigned>(digit);
        }
    } else {
        for (; *text >= '0' && *text <= '9'; ++text)
            value = value * 10u + static_cast<unsigned>(*text - '0');
    }
    // Negating by subtraction from 0u stays in unsigned arithmetic, so it cannot overflow either.
    return static_cast<int>(negative ? 0u - value : value);
}
