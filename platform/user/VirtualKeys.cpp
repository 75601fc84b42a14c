// The US keyboard layout as Win32 describes it: virtual key, set-1 scan code, extended flag and
// unshifted character. Behind MapVirtualKey, the lParam of key messages and TranslateMessage's
// fallback for key messages that came with no text.

#include <platform/display_backend.h>

#include <algorithm>
#include <array>

namespace {

using plat::VirtualKeyInfo;

// Row order matters where rows share a scan code. No virtual key has two rows, so lookups by key
// don't depend on order, but MapVirtualKeyW's scan-code search takes the first row that fits.
// VK_SHIFT, VK_CONTROL and VK_MENU must therefore stay above their left and right variants: 0x2A
// gives VK_SHIFT because its row comes before VK_LSHIFT. A zero character marks a key that types
// nothing by itself. Letters hold their capital form, as the virtual key code does.
constexpr VirtualKeyInfo kKeys[] = {
    {VK_BACK, 0x0E, false, L'\b'},
    {VK_TAB, 0x0F, false, L'\t'},
    {VK_CLEAR, 0x4C, false, 0},
    {VK_RETURN, 0x1C, false, L'\r'},
    {VK_SHIFT, 0x2A, false, 0},
    {VK_CONTROL, 0x1D, false, 0},
    {VK_MENU, 0x38, false, 0},
    {VK_PAUSE, 0x45, false, 0},
    {VK_CAPITAL, 0x3A, false, 0},
    {VK_ESCAPE, 0x01, false, 0x1B},
    {VK_SPACE, 0x39, false, L' '},
    {VK_PRIOR, 0x49, true, 0},
    {VK_NEXT, 0x51, true, 0},
    {VK_END, 0x4F, true, 0},
    {VK_HOME, 0x47, true, 0},
    {VK_LEFT, 0x4B, true, 0},
    {VK_UP, 0x48, true, 0},
    {VK_RIGHT, 0x4D, true, 0},
    {VK_DOWN, 0x50, true, 0},
    {VK_SNAPSHOT, 0x37, true, 0},
    {VK_INSERT, 0x52, true, 0},
    {VK_DELETE, 0x53, true, 0},
    {'0', 0x0B, false, L'0'},
    {'1', 0x02, false, L'1'},
    {'2', 0x03, false, L'2'},
    {'3', 0x04, false, L'3'},
    {'4', 0x05, false, L'4'},
    {'5', 0x06, false, L'5'},
    {'6', 0x07, false, L'6'},
    {'7', 0x08, false, L'7'},
    {'8', 0x09, false, L'8'},
    {'9', 0x0A, false, L'9'},
    {'A', 0x1E, false, L'A'},
    {'B', 0x30, false, L'B'},
    {'C', 0x2E, false, L'C'},
    {'D', 0x20, false, L'D'},
    {'E', 0x12, false, L'E'},
    {'F', 0x21, false, L'F'},
    {'G', 0x22, false, L'G'},
    {'H', 0x23, false, L'H'},
    {'I', 0x17, false, L'I'},
    {'J', 0x24, false, L'J'},
    {'K', 0x25, false, L'K'},
    {'L', 0x26, false, L'L'},
    {'M', 0x32, false, L'M'},
    {'N', 0x31, false, L'N'},
    {'O', 0x18, false, L'O'},
    {'P', 0x19, false, L'P'},
    {'Q', 0x10, false, L'Q'},
    {'R', 0x13, false, L'R'},
    {'S', 0x1F, false, L'S'},
    {'T', 0x14, false, L'T'},
    {'U', 0x16, false, L'U'},
    {'V', 0x2F, false, L'V'},
    {'W', 0x11, false, L'W'},
    {'X', 0x2D, false, L'X'},
    {'Y', 0x15, false, L'Y'},
    {'Z', 0x2C, false, L'Z'},
    {VK_LWIN, 0x5B, true, 0},
    {VK_RWIN, 0x5C, true, 0},
    {VK_APPS, 0x5D, true, 0},
    {VK_NUMPAD0, 0x52, false, L'0'},
    {VK_NUMPAD0 + 1, 0x4F, false, L'1'},
    {VK_NUMPAD0 + 2, 0x50, false, L'2'},
    {VK_NUMPAD0 + 3, 0x51, false, L'3'},
    {VK_NUMPAD0 + 4, 0x4B, false, L'4'},
    {VK_NUMPAD0 + 5, 0x4C, false, L'5'},
    {VK_NUMPAD0 + 6, 0x4D, false, L'6'},
    {VK_NUMPAD0 + 7, 0x47, false, L'7'},
    {VK_NUMPAD0 + 8, 0x48, false, L'8'},
    {VK_NUMPAD0 + 9, 0x49, false, L'9'},
    {VK_MULTIPLY, 0x37, false, L'*'},
    {VK_ADD, 0x4E, false, L'+'},
    {VK_SUBTRACT, 0x4A, false, L'-'},
    {VK_DECIMAL, 0x53, false, L'.'},
    {VK_DIVIDE, 0x35, true, L'/'},
    {VK_F1, 0x3B, false, 0},
    {VK_F1 + 1, 0x3C, false, 0},
    {VK_F1 + 2, 0x3D, false, 0},
    {VK_F1 + 3, 0x3E, false, 0},
    {VK_F1 + 4, 0x3F, false, 0},
    {VK_F1 + 5, 0x40, false, 0},
    {VK_F1 + 6, 0x41, false, 0},
    {VK_F1 + 7, 0x42, false, 0},
    {VK_F1 + 8, 0x43, false, 0},
    {VK_F1 + 9, 0x44, false, 0},
    {VK_F1 + 10, 0x57, false, 0},
    {VK_F1 + 11, 0x58, false, 0},
    {VK_NUMLOCK, 0x45, true, 0},
    {VK_SCROLL, 0x46, false, 0},
    {VK_LSHIFT, 0x2A, false, 0},
    {VK_RSHIFT, 0x36, false, 0},
    {VK_LCONTROL, 0x1D, false, 0},
    {VK_RCONTROL, 0x1D, true, 0},
    {VK_LMENU, 0x38, false, 0},
    {VK_RMENU, 0x38, true, 0},
    {VK_OEM_1, 0x27, false, L';'},
    {VK_OEM_PLUS, 0x0D, false, L'='},
    {VK_OEM_COMMA, 0x33, false, L','},
    {VK_OEM_MINUS, 0x0C, false, L'-'},
    {VK_OEM_PERIOD, 0x34, false, L'.'},
    {VK_OEM_2, 0x35, false, L'/'},
    {VK_OEM_3, 0x29, false, L'`'},
    {VK_OEM_4, 0x1A, false, L'['},
    {VK_OEM_5, 0x2B, false, L'\\'},
    {VK_OEM_6, 0x1B, false, L']'},
    {VK_OEM_7, 0x28, false, L'\''},
};

} // namespace

namespace plat {

// Scans the table from the top, about a hundred rows at most. The result points into the constant
// table, so it stays valid and must not be freed. A code without a row, such as the mouse button
// VK_LBUTTON, gives null, which callers have to check.
const VirtualKeyInfo* FindVirtualKey(UINT vk) {
    auto it = std::find_if(std::begin(kKeys), std::end(kKeys),
                           [vk](const VirtualKeyInfo& k) { return k.vk == vk; });
    return it != std::end(kKeys) ? &*it : nullptr;
}

} // namespace plat

UINT MapVirtualKeyW(UINT code, UINT mapType) {
    switch (mapType) {
    // The extended flag is lost here, so two keys can give the same code: VK_LCONTROL and
    // VK_RCONTROL both return 0x1D. A caller that must tell them apart needs FindVirtualKey and
    // its extended field.
    case MAPVK_VK_TO_VSC: {
        const auto* key = plat::FindVirtualKey(code);
        return key ? key->scanCode : 0;
    }
    case MAPVK_VSC_TO_VK:
        // Extended rows are skipped because a bare scan code cannot say that it was extended. The
        // mapping is thus no exact inverse of MAPVK_VK_TO_VSC: VK_LEFT gives 0x4B, but 0x4B passes
        // over the extended VK_LEFT row and returns VK_NUMPAD0 + 4. Likewise 0x4C returns
        // VK_CLEAR, whose row stands before VK_NUMPAD0 + 5.
        for (const auto& key : kKeys)
            if (key.scanCode == code && !key.extended && key.vk >= 0x08)
                return key.vk;
        return 0;
    // Zero means either an unknown key or one without a character, such as VK_F1; the caller
    // cannot tell which.
    case MAPVK_VK_TO_CHAR: {
        const auto* key = plat::FindVirtualKey(code);
        return key ? static_cast<UINT>(key->character) : 0;
    }
    // Other map types get the same 0 as a key that was not found, and no last error is set.
    default:
        return 0;
    }
}

// Needs no conversion: the characters in the table are all ASCII, so their values are the same in
// both variants.
UINT MapVirtualKeyA(UINT code, UINT mapType) {
    return MapVirtualKeyW(code, mapType);
}
