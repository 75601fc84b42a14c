/*
 * Turns Qt mouse and key state into the message numbers, flags, lParam bits and characters that
 * Win32 input messages carry. The mouse side reads one button table, so held-button flags, button
 * messages and virtual keys agree with each other. The key side looks a virtual key up with
 * FindVirtualKey, once for the scan code of a key message and once for the character it types. No
 * state is kept between calls: modifiers, Caps Lock and the key's earlier state come from the
 * caller.
 */
#include "InputMessages.h"

#include <platform/display_backend.h>

#include <algorithm>
#include <iterator>

namespace plat::qt {
namespace {

// The two X buttons share their three messages, so xButton tells them apart; it is 0 for the other
// buttons.
struct ButtonEntry {
    Qt::MouseButton button;
    UINT down, up, dblclk;
    WPARAM mk;
    WORD xButton;
    int vk;
};

constexpr ButtonEntry kButtons[] = {
    {Qt::LeftButton, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON, 0, VK_LBUTTON},
    {Qt::RightButton, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON, 0, VK_RBUTTON},
    {Qt::MiddleButton, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON, 0, VK_MBUTTON},
    {Qt::BackButton, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON1, XBUTTON1,
     VK_XBUTTON1},
    {Qt::ForwardButton, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON2, XBUTTON2,
     VK_XBUTTON2},
};

const ButtonEntry* FindButton(Qt::MouseButton button) {
    auto it = std::find_if(std::begin(kButtons), std::end(kButtons),
                           [button](const ButtonEntry& e) { return e.button == button; });
    return it != std::end(kButtons) ? &*it : nullptr;
}

// Shifted characters of the US layout's keys.
constexpr struct {
    wchar_t plain, shifted;
} kShifted[] = {
    {L'1', L'!'},  {L'2', L'@'}, {L'3', L'#'},  {L'4', L'$'}, {L'5', L'%'}, {L'6', L'^'},
    {L'7', L'&'},  {L'8', L'*'}, {L'9', L'('},  {L'0', L')'}, {L';', L':'}, {L'=', L'+'},
    {L',', L'<'},  {L'-', L'_'}, {L'.', L'>'},  {L'/', L'?'}, {L'`', L'~'}, {L'[', L'{'},
    {L'\\', L'|'}, {L']', L'}'}, {L'\'', L'"'},
};

bool IsPlainAscii(const QString& text) {
    return text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F;
}

} // namespace

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    for (const auto& e : kButtons)
        if (buttons & e.button)
            flags |= e.mk;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// The casts keep the low 16 bits of each value: x = -1, y = 5 gives 0x0005FFFF, so a reader must
// sign-extend both halves.
LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)),
                      static_cast<WORD>(static_cast<SHORT>(y)));
}

// `xButton` may be null, and it is left untouched when the button is not in the table.
UINT ButtonMessage(Qt::MouseButton button, ButtonAction action, WORD* xButton) {
    const ButtonEntry* e = FindButton(button);
    if (!e)
        return 0;
    if (xButton)
        *xButton = e->xButton;
    switch (action) {
    case ButtonAction::Down:
        return e->down;
    case ButtonAction::Up:
        return e->up;
    case ButtonAction::DoubleClick:
        return e->dblclk;
    }
    return 0;
}

int ButtonVirtualKey(Qt::MouseButton button) {
    const ButtonEntry* e = FindButton(button);
    return e ? e->vk : 0;
}

// For scan code 0x1E a first press gives lParam 0x001E0001, a repeat 0x401E0001 and a release
// 0xC01E0001. A key that is not found still gets a message, with its scan code bits zero.
KeyMessage MakeKeyMessage(UINT vk, bool down, bool wasDown, bool altDown, bool ctrlDown) {
    const VirtualKeyInfo* key = FindVirtualKey(vk);
    LPARAM lParam = 1; // repeat count
    if (key) {
        lParam |= static_cast<LPARAM>(key->scanCode & 0xFF) << 16;
        if (key->extended)
            lParam |= LPARAM(1) << 24;
    }
    // Alt held (or the Alt key itself going down) sets the context bit and makes the message a
    // system key message, unless Ctrl is held too (AltGr-like chords); F10 is always a system key.
    bool altContext = altDown && !ctrlDown;
    if (altContext)
        lParam |= LPARAM(1) << 29;
    if (wasDown || !down)
        lParam |= LPARAM(1) << 30;
    if (!down)
        lParam |= LPARAM(1) << 31;
    // When Alt itself is released, altDown is already false, so the VK_MENU test is what keeps
    // that release a WM_SYSKEYUP.
    bool system = altContext || vk == VK_F10 || (vk == VK_MENU && !ctrlDown);
    KeyMessage m;
    m.message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    m.lParam = static_cast<LPARAM>(static_cast<DWORD>(lParam)); // a 32-bit value, not sign-extended
    return m;
}

std::wstring TypedText(UINT vk, const QString& qtText, bool shift, bool ctrl, bool capsLock) {
    const VirtualKeyInfo* key = FindVirtualKey(vk);
    if (ctrl) {
        if (vk >= 'A' && vk <= 'Z')
            return std::wstring(1, static_cast<wchar_t>(vk - 'A' + 1));
        if (vk == VK_RETURN)
            return std::wstring(1, L'\n');
        if (vk == VK_BACK)
            return std::wstring(1, static_cast<wchar_t>(0x7F));
        return {};
    }
    // Non-ASCII text from Qt skips this branch and is returned as it is, but a key whose own
    // character is a control code keeps that code whatever Qt's text says.
    if (key && key->character &&
        (qtText.isEmpty() || IsPlainAscii(qtText) || key->character < 0x20)) {
        wchar_t c = key->character;
        // Returned before the Shift lookup, which would turn a keypad 1 into '!'.
        if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE)
            return std::wstring(1, c);
        // Shift and Caps Lock cancel each other: either one alone gives 'A', both or neither give
        // 'a'. The keys below heed Shift only.
        if (c >= L'A' && c <= L'Z')
            return std::wstring(1, (shift != capsLock) ? c : static_cast<wchar_t>(c - L'A' + L'a'));
        if (shift)
            for (const auto& s : kShifted)
                if (s.plain == c)
                    return std::wstring(1, s.shifted);
        return std::wstring(1, c);
    }
    if (vk == VK_DELETE || qtText == QStringLiteral("\x7f"))
        return {};
    return ToWide(qtText);
}

std::wstring ToWide(const QString& text) {
    return text.toStdWString();
}

QString FromWide(const std::wstring& text) {
    return QString::fromStdWString(text);
}

} // namespace plat::qt
