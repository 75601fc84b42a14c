// WM_CONTEXTMENU as DefWindowProc makes it from the keyboard: Shift+F10 (a system key, so
// WM_SYSKEYDOWN) and the release of the menu key (VK_APPS) ask the window for its context menu
// with the point -1, -1 ("from the keyboard": the window places the menu at its focused item). A
// child window that leaves the request to DefWindowProc passes it on to its parent.

#include "WindowTable.h"

#include <platform/user_display.h>

namespace plat::user {
namespace {

// lParam of a request from the keyboard: both coordinates -1.
constexpr LPARAM kFromKeyboard = static_cast<LPARAM>(static_cast<DWORD>(0xFFFFFFFF));
// Key message flag bit 29: Alt held.
constexpr DWORD kAltContext = 1u << 29;

void AskForMenu(HWND hwnd) {
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), kFromKeyboard);
}

} // namespace

bool DefaultContextMenuProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result) {
    *result = 0;
    const bool alt = (static_cast<DWORD>(lParam) & kAltContext) != 0;
    switch (message) {
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
        if (wParam == VK_F10 && !alt && (GetKeyState(VK_SHIFT) & 0x8000) &&
            !(GetKeyState(VK_CONTROL) & 0x8000)) {
            AskForMenu(hwnd);
            return true;
        }
        return false;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (wParam == VK_APPS) {
            AskForMenu(hwnd);
            return true;
        }
        return false;
    case WM_CONTEXTMENU:
        if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && GetParent(hwnd))
            SendMessageW(GetParent(hwnd), WM_CONTEXTMENU, wParam, lParam);
        return true;
    default:
        return false;
    }
}

} // namespace plat::user
