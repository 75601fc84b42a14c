/*
 * Builds the display text of a key combination. The modifier bits pick a ready-made prefix and
 * GetKeyName adds the name of the virtual key; a key it does not cover gives an empty name.
 */
#include <ui/host/DxAccelerator.h>

#include <platform/user.h>
#include <platform/user_display.h>

#include <cwchar>

namespace ZeDiruvu {

CDxAccelerator::CDxAccelerator(WORD key, BOOL ctrl, BOOL alt, BOOL shift)
    : m_modifiers(static_cast<WORD>((shift ? DXACCEL_SHIFT : 0) | (ctrl ? DXACCEL_CTRL : 0) |
                                    (alt ? DXACCEL_ALT : 0))),
      m_key(key) {}

CStringW CDxAccelerator::GetKeyName(UINT key) {
    static const wchar_t* const navigation[] = {L"PageUp", L"PageDown", L"End",   L"Home",
                                                L"Left",   L"Up",       L"Right", L"Down"};
    if (key == VK_RETURN)
        return L"Enter";
    if (key == VK_ESCAPE)
        return L"ESC";
    // The table follows the order of the codes, so 37 gives navigation[4], "Left".
    if (key >= 33 && key <= 40)
        return navigation[key - 33];
    if (key == 45)
        return L"Insert";
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        wchar_t text[2] = {static_cast<wchar_t>(key), 0};
        return text;
    }
    if (key >= VK_F1 && key <= VK_F1 + 11) {
        wchar_t text[4];
        std::swprintf(text, 4, L"F%u", key - VK_F1 + 1);
        return text;
    }
    UINT ch = MapVirtualKeyA(key, MAPVK_VK_TO_CHAR);
    // The zero test matters because wcschr would match the terminator of the list.
    if (ch && std::wcschr(L",-./;=[\\]`'", static_cast<wchar_t>(ch))) {
        wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
        return text;
    }
    return L"";
}

CStringW CDxAccelerator::GetText() const {
    static const wchar_t* const prefixes[] = {
        L"",     L"Shift+",     L"Ctrl+",     L"Ctrl+Shift+",
        L"Alt+", L"Shift+Alt+", L"Ctrl+Alt+", L"Ctrl+Shift+Alt+"};
    if (m_modifiers == 0 && m_key == 0)
        return L"无";
    // Shift is 1, Ctrl 2 and Alt 4, so Ctrl with Alt gives index 6, "Ctrl+Alt+". The mask keeps
    // the index within the eight prefixes.
    CStringW text = prefixes[m_modifiers & 7];
    text += GetKeyName(m_key);
    return text;
}

} // namespace ZeDiruvu
