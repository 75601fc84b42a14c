// Win32 parameters of input messages, from Qt's input state.
#pragma once

#include <platform/user.h>

#include <QString>
#include <Qt>

#include <string>

namespace plat::qt {

enum class ButtonAction { Down, Up, DoubleClick };

// MK_ flags of the buttons held and the Shift/Ctrl modifiers.
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// Signed 16-bit x and y, as mouse messages carry them.
LPARAM PointParam(int x, int y);
// WM_LBUTTONDOWN .. WM_XBUTTONDBLCLK; 0 for a button with none. `xButton` gets XBUTTON1/2.
UINT ButtonMessage(Qt::MouseButton button, ButtonAction action, WORD* xButton);
// The virtual key of a mouse button (VK_LBUTTON ..), 0 for none.
int ButtonVirtualKey(Qt::MouseButton button);

struct KeyMessage {
    UINT message = 0; // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
    LPARAM lParam = 0;
};
// `altDown`/`ctrlDown`: the state with this key's own change applied. `wasDown`: a repeat.
KeyMessage MakeKeyMessage(UINT vk, bool down, bool wasDown, bool altDown, bool ctrlDown);

// The characters a key types, as TranslateMessage hands them out: the US layout's character
// for the key and Shift/Caps Lock when Qt's text is plain ASCII (Qt's test input leaves
// shifting to the receiver), control characters for Ctrl+letter, else Qt's text.
std::wstring TypedText(UINT vk, const QString& qtText, bool shift, bool ctrl, bool capsLock);

std::wstring ToWide(const QString& text);
QString FromWide(const std::wstring& text);

} // namespace plat::qt
