// Window icons: WM_SETICON and WM_GETICON as DefWindowProc answers them. The window keeps the
// handles only; the caller made the icons and destroys them (after the window, or after setting
// another). A top-level window's new icon is shown by the display backend.

#include "WindowTable.h"

#include <platform/display_backend.h>
#include <platform/user_display.h>

#include <mutex>

namespace plat::user {
namespace {

HICON* IconSlot(Window& w, WPARAM kind) {
    switch (kind) {
    case ICON_BIG:
        return &w.bigIcon;
    case ICON_SMALL:
        return &w.smallIcon;
    default:
        return nullptr;
    }
}

HICON SetIcon(HWND hwnd, WPARAM kind, HICON icon) {
    HICON previous = nullptr;
    bool shown = false;
    {
        std::unique_lock lock(WindowLock());
        Window* w = FindWindowLocked(hwnd);
        HICON* slot = w ? IconSlot(*w, kind) : nullptr;
        if (!slot)
            return nullptr;
        previous = *slot;
        *slot = icon;
        shown = previous != icon && !(w->style & WS_CHILD) && !w->messageOnly;
    }
    if (shown)
        if (auto* backend = DisplayBackend())
            backend->WindowIconChanged(hwnd);
    return previous;
}

HICON GetIcon(HWND hwnd, WPARAM kind) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    if (!w)
        return nullptr;
    switch (kind) {
    case ICON_BIG:
        return w->bigIcon;
    case ICON_SMALL:
        return w->smallIcon;
    case ICON_SMALL2: // what a title bar shows: the small icon, else the big one
        return w->smallIcon ? w->smallIcon : w->bigIcon;
    default:
        return nullptr;
    }
}

} // namespace

bool DefaultIconProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_SETICON:
        *result = reinterpret_cast<LRESULT>(SetIcon(hwnd, wParam, reinterpret_cast<HICON>(lParam)));
        return true;
    case WM_GETICON:
        *result = reinterpret_cast<LRESULT>(GetIcon(hwnd, wParam));
        return true;
    default:
        return false;
    }
}

} // namespace plat::user
