// DefWindowProc for the display messages (hit testing, cursors, system commands, non-client
// clicks) and the class data a display reads (GetClassLongPtr).

#include "WindowTable.h"

#include <platform/display_backend.h>

namespace plat::user {
namespace {

std::shared_ptr<const WindowClass> ClassOf(HWND hwnd) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    return w ? w->cls : nullptr;
}

bool StartMoveOrResize(HWND hwnd, int hit) {
    auto* backend = DisplayBackend();
    return backend && backend->StartSystemMoveOrResize(hwnd, hit);
}

} // namespace

bool DefaultDisplayProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_NCHITTEST:
        *result = HTCLIENT;
        return true;
    case WM_SETCURSOR:
        // The class cursor over the client area; FALSE lets the caller go on.
        if (LOWORD(static_cast<DWORD_PTR>(lParam)) == HTCLIENT)
            if (auto cls = ClassOf(hwnd); cls && cls->cursor) {
                SetCursor(cls->cursor);
                *result = TRUE;
            }
        return true;
    case WM_MOUSEACTIVATE:
        *result = MA_ACTIVATE;
        return true;
    case WM_NCACTIVATE:
        *result = TRUE;
        return true;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT))
            StartMoveOrResize(hwnd, static_cast<int>(wParam));
        return true;
    case WM_SYSKEYDOWN: {
        // Alt+F4 (context bit 29: Alt held) closes the window's top-level window.
        constexpr WPARAM kF4 = 0x73;
        if (wParam == kF4 && (static_cast<DWORD_PTR>(lParam) & (1u << 29))) {
            HWND top = hwnd;
            while ((GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD) && GetParent(top))
                top = GetParent(top);
            PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return true;
    }
    case WM_SYSCOMMAND: {
        // The low four bits belong to the system: SC_MOVE|2 is a move with the mouse, SC_SIZE|n
        // a resize from the edge n (WMSZ_LEFT 1 .. WMSZ_BOTTOMRIGHT 8, HTLEFT - 9 .. ).
        UINT command = static_cast<UINT>(wParam) & 0xFFF0;
        UINT low = static_cast<UINT>(wParam) & 0x000F;
        switch (command) {
        case SC_MOVE:
            StartMoveOrResize(hwnd, HTCAPTION);
            break;
        case SC_SIZE:
            if (low >= 1 && low <= 8)
                StartMoveOrResize(hwnd, static_cast<int>(low) + HTLEFT - 1);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_CLOSE:
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace plat::user

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
    auto cls = plat::user::ClassOf(hwnd);
    if (!cls) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GCL_STYLE:
        return cls->style;
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(cls->cursor);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(cls->background);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(cls->icon);
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}
