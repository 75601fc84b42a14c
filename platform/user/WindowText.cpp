// Window text: WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH as DefWindowProc answers them (the title
// kept in the window table; a top-level window's new title is shown by the display backend), and
// the calls that send them.

#include "WindowTable.h"

#include <platform/dialogs.h>
#include <platform/display_backend.h>

#include <algorithm>
#include <cwchar>
#include <mutex>

namespace plat::user {

bool DefaultTextProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        bool shown = false;
        {
            std::unique_lock lock(WindowLock());
            if (Window* w = FindWindowLocked(hwnd)) {
                // A null text clears the title.
                const std::wstring title = text ? text : L"";
                // Compared before the title is overwritten, so setting the same title again does
                // not bother the display.
                shown = title != w->title && !(w->style & WS_CHILD) && !w->messageOnly;
                w->title = title;
            }
        }
        // The backend is called after the lock is released, so it may read the title from the
        // table.
        if (shown)
            if (auto* backend = DisplayBackend())
                backend->WindowTitleChanged(hwnd);
        *result = TRUE;
        return true;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        std::wstring title;
        {
            // Copied under the lock; the caller's buffer is then written without it.
            std::shared_lock lock(WindowLock());
            if (const Window* w = FindWindowLocked(hwnd))
                title = w->title;
        }
        if (message == WM_GETTEXTLENGTH) {
            *result = static_cast<LRESULT>(title.size());
            return true;
        }
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        const size_t size = wParam;
        if (!buffer || size == 0) {
            *result = 0;
            return true;
        }
        // `size` counts the terminator, and 0 was turned away above, so size - 1 cannot wrap. The
        // title "Hello" with size 4 gives n = 3: "Hel" and a null are written and 3 is returned.
        const size_t n = std::min(title.size(), size - 1);
        std::wmemcpy(buffer, title.data(), n);
        buffer[n] = L'\0';
        *result = static_cast<LRESULT>(n);
        return true;
    }
    default:
        return false;
    }
}

} // namespace plat::user

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Emptied first, so the caller has a valid string even if the window is dead or its procedure
    // writes nothing.
    buffer[0] = L'\0';
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

// The length excludes the terminator; a buffer for GetWindowTextW needs one more character.
int GetWindowTextLengthW(HWND hwnd) {
    return IsWindow(hwnd) ? static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}
