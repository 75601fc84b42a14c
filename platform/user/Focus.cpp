// Activation, keyboard focus, mouse capture and enabling. One GUI thread shows windows, so the
// active, focus and capture windows are kept per process; the messages go as on Windows:
// WM_NCACTIVATE and WM_ACTIVATE to the window losing and the window gaining activation,
// WM_KILLFOCUS before WM_SETFOCUS, WM_CAPTURECHANGED to the window losing the capture.

#include "WindowTable.h"

#include <platform/display_backend.h>

#include <mutex>

namespace {

struct InputWindows {
    std::mutex lock;
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
};

InputWindows& State() {
    static InputWindows* state = new InputWindows;
    return *state;
}

HWND Exchange(HWND InputWindows::*field, HWND value) {
    InputWindows& s = State();
    std::lock_guard lock(s.lock);
    HWND old = s.*field;
    s.*field = value;
    return old;
}

HWND Read(HWND InputWindows::*field) {
    InputWindows& s = State();
    std::lock_guard lock(s.lock);
    HWND h = s.*field;
    return IsWindow(h) ? h : nullptr;
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

HWND TopLevelOf(HWND hwnd) {
    while (hwnd && (StyleOf(hwnd) & WS_CHILD)) {
        HWND parent = GetParent(hwnd);
        if (!parent)
            break;
        hwnd = parent;
    }
    return hwnd;
}

bool IsAncestorOrSelf(HWND ancestor, HWND hwnd) {
    for (; hwnd; hwnd = (StyleOf(hwnd) & WS_CHILD) ? GetParent(hwnd) : nullptr)
        if (hwnd == ancestor)
            return true;
    return false;
}

HWND Activate(HWND hwnd, bool tellDisplay) {
    hwnd = TopLevelOf(hwnd);
    HWND old = Exchange(&InputWindows::active, hwnd);
    if (old == hwnd)
        return old;
    if (IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    }
    if (hwnd) {
        SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        HWND focus = Read(&InputWindows::focus);
        if (!IsAncestorOrSelf(hwnd, focus))
            SetFocus(hwnd);
    }
    if (tellDisplay && hwnd)
        if (auto* backend = plat::DisplayBackend())
            backend->WindowChanged(hwnd, true);
    return IsWindow(old) ? old : nullptr;
}

// The window a disabled top-level window waits for: the newest visible, enabled window that it
// owns, directly or through owned windows that are disabled themselves (a modal dialog over a
// modal dialog). Null when there is none.
HWND EnabledPopupOf(HWND owner) {
    HWND found = nullptr;
    for (HWND hwnd : plat::user::TopLevelWindows()) {
        if (GetParent(hwnd) != owner || !(StyleOf(hwnd) & WS_VISIBLE))
            continue;
        if (IsWindowEnabled(hwnd))
            found = hwnd;
        else if (HWND inner = EnabledPopupOf(hwnd))
            found = inner;
    }
    return found;
}

} // namespace

HWND SetActiveWindow(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return Activate(hwnd, true);
}

HWND GetActiveWindow() {
    return Read(&InputWindows::active);
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd))
        return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (hwnd && (StyleOf(hwnd) & WS_DISABLED))
        return nullptr;
    HWND current = Read(&InputWindows::focus);
    if (current == hwnd)
        return current;
    if (hwnd && TopLevelOf(hwnd) != GetActiveWindow())
        Activate(hwnd, true);
    if (Read(&InputWindows::focus) == hwnd) // activation gave it the focus already
        return current;
    HWND old = Exchange(&InputWindows::focus, hwnd);
    if (IsWindow(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && Read(&InputWindows::focus) == hwnd)
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(IsWindow(old) ? old : nullptr), 0);
    if (auto* backend = plat::DisplayBackend())
        backend->FocusChanged(hwnd);
    return IsWindow(old) ? old : nullptr;
}

HWND GetFocus() {
    return Read(&InputWindows::focus);
}

HWND SetCapture(HWND hwnd) {
    if (!IsWindow(hwnd))
        return nullptr;
    HWND old = Exchange(&InputWindows::capture, hwnd);
    if (old != hwnd) {
        if (IsWindow(old))
            SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
        if (auto* backend = plat::DisplayBackend())
            backend->CaptureChanged(hwnd);
    }
    return IsWindow(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
    HWND old = Exchange(&InputWindows::capture, nullptr);
    if (old) {
        if (IsWindow(old))
            SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
        if (auto* backend = plat::DisplayBackend())
            backend->CaptureChanged(nullptr);
    }
    return TRUE;
}

HWND GetCapture() {
    return Read(&InputWindows::capture);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    DWORD style = StyleOf(hwnd);
    if (!IsWindow(hwnd))
        return FALSE;
    bool wasDisabled = (style & WS_DISABLED) != 0;
    if (wasDisabled == !enable)
        return wasDisabled ? TRUE : FALSE;
    SetWindowLongPtrW(hwnd, GWL_STYLE,
                      static_cast<LONG_PTR>(enable ? style & ~WS_DISABLED : style | WS_DISABLED));
    if (!enable) {
        if (IsAncestorOrSelf(hwnd, GetFocus()))
            SetFocus(nullptr);
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    return IsWindow(hwnd) && !(StyleOf(hwnd) & WS_DISABLED) ? TRUE : FALSE;
}

namespace plat {

void DisplayActivated(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd))
        return;
    // A window disabled by a modal dialog is not activated: as on Windows, the dialog it waits
    // for is activated and comes to the front instead (the display is told even when the dialog
    // is active already, since the display has just shown the owner as active).
    if (hwnd && !IsWindowEnabled(hwnd)) {
        if (HWND popup = EnabledPopupOf(hwnd)) {
            Activate(popup, false);
            if (auto* backend = plat::DisplayBackend())
                backend->WindowChanged(popup, true);
            return;
        }
    }
    Activate(hwnd, false);
}

} // namespace plat
