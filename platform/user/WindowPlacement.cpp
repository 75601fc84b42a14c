// Showing and placing windows: ShowWindow, SetWindowPos, MoveWindow, the show state
// (WS_MAXIMIZE/WS_MINIMIZE), coordinate mapping, layered opacity and AnimateWindow. The window
// manager keeps the state and tells the display backend; changes that came from the display
// (the user dragged or maximised a window) take the same path without telling it back.

#include "WindowTable.h"

#include <platform/clock.h>
#include <platform/display_backend.h>

#include <algorithm>

namespace plat::user {
namespace {

// A copy of the fields that placement decisions need. Working from a copy lets the code below send
// messages and call the display without holding WindowLock().
struct Placement {
    RECT rect;
    DWORD style;
    DWORD exStyle;
};

// On failure *out is left unwritten and the last error is set, so callers return at once without
// setting their own.
bool ReadPlacement(HWND hwnd, Placement* out) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *out = Placement{w->rect, w->style, w->exStyle};
    return true;
}

// Runs `change` under the exclusive lock and does nothing when the window is gone. `change` must
// not send messages or call anything that takes WindowLock(), because std::shared_mutex cannot be
// locked again by its holder.
template <typename Change> void Update(HWND hwnd, Change change) {
    std::unique_lock lock(WindowLock());
    if (Window* w = FindWindowLocked(hwnd))
        change(*w);
}

void Shift(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// A change reported by the display is not echoed to it. With no backend the state simply stays in
// the window table.
void Tell(HWND hwnd, bool activate, bool fromDisplay) {
    if (fromDisplay)
        return;
    if (auto* backend = DisplayBackend())
        backend->WindowChanged(hwnd, activate);
}

// Only WS_CHILD decides: an owned popup still counts as top-level and so is placed in screen
// coordinates.
bool IsTopLevel(DWORD style) {
    return !(style & WS_CHILD);
}

bool Activates(const Placement& p) {
    return IsTopLevel(p.style) && !(p.exStyle & WS_EX_NOACTIVATE);
}

// The core of SetWindowPos, ShowWindow and the display's reports. `rect` is in the parent's
// client coordinates (the screen's for top-level windows).
bool Place(HWND hwnd, HWND insertAfter, RECT rect, UINT flags, bool fromDisplay) {
    // The state before any message goes out; the move, size, show and hide decisions below compare
    // against it.
    Placement before;
    if (!ReadPlacement(hwnd, &before))
        return false;
    // Shifting moves the requested rect to the old corner and keeps the requested size. With an
    // old rect of (10,20)-(110,70) and a request of (0,0)-(50,40), the shift is 10,20 and the
    // result (10,20)-(60,60).
    if (flags & SWP_NOMOVE)
        Shift(&rect, before.rect.left - rect.left, before.rect.top - rect.top);
    // The old size is hung on whatever corner the step above left: in the same example right
    // becomes 10 + 100 = 110 and bottom 20 + 50 = 70.
    if (flags & SWP_NOSIZE) {
        rect.right = rect.left + Width(before.rect);
        rect.bottom = rect.top + Height(before.rect);
    }
    // The procedure may edit this structure during WM_WINDOWPOSCHANGING, so the position and size
    // are read back from it afterwards.
    WINDOWPOS pos{hwnd, insertAfter, rect.left, rect.top, Width(rect), Height(rect), flags};
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // Negative sizes, from the caller or from the handler, become 0, so the stored rect is never
    // inverted by them: x = 10 with cx = -5 gives left = right = 10.
    rect = RECT{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    bool moved = rect.left != before.rect.left || rect.top != before.rect.top;
    bool sized = Width(rect) != Width(before.rect) || Height(rect) != Height(before.rect);
    // These are transitions, not requests: SWP_SHOWWINDOW on a window that is already visible
    // leaves `show` false, and no WM_SHOWWINDOW is sent.
    bool show = (flags & SWP_SHOWWINDOW) && !(before.style & WS_VISIBLE);
    bool hide = (flags & SWP_HIDEWINDOW) && (before.style & WS_VISIBLE);

    // Rect and style bits change in one hold of the lock, so a reader never sees half of the
    // update. The lock is released before the messages below, whose handlers may call functions
    // that take it.
    Update(hwnd, [&](Window& w) {
        w.rect = rect;
        if (show)
            w.style |= WS_VISIBLE;
        if (hide)
            w.style &= ~static_cast<DWORD>(WS_VISIBLE);
        // Of the insertAfter values only these two leave a trace in the table, as the
        // WS_EX_TOPMOST bit.
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOPMOST)
            w.exStyle |= WS_EX_TOPMOST;
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_NOTOPMOST)
            w.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    });
    if (show || hide)
        SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // Filled again because the handler's values may have been clamped; WM_WINDOWPOSCHANGED reports
    // what was stored. It is sent even when nothing moved, while WM_MOVE and WM_SIZE need a real
    // difference.
    pos = WINDOWPOS{hwnd, insertAfter, rect.left, rect.top, Width(rect), Height(rect), flags};
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (moved)
        SendMessageW(hwnd, WM_MOVE, 0,
                     MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
    if (sized) {
        // The style is read again because handlers have run since the first read. Zeroed first, so
        // a window destroyed by one of them counts as restored.
        Placement now{};
        ReadPlacement(hwnd, &now);
        // Minimised is tested first and wins if both bits are set. SetShowState sets the bits
        // before it calls Place, so that WM_SIZE carries the new state.
        WPARAM kind = (now.style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (now.style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
        SendMessageW(hwnd, WM_SIZE, kind,
                     MAKELPARAM(static_cast<WORD>(Width(rect)), static_cast<WORD>(Height(rect))));
        if (!(flags & SWP_NOREDRAW))
            InvalidateRect(hwnd, nullptr, TRUE);
    }
    bool activate = !(flags & SWP_NOACTIVATE) && !hide && Activates(before);
    Tell(hwnd, activate, fromDisplay);
    // A window that was hidden and stays hidden is not made active, and a change reported by the
    // display does not activate from here.
    if (activate && !fromDisplay && (before.style & WS_VISIBLE || show))
        SetActiveWindow(hwnd);
    // A window just hidden should not remain the active one, so null is passed on in its place.
    if (hide && GetActiveWindow() == hwnd)
        DisplayActivated(nullptr);
    return true;
}

// The monitor work area that a maximised window fills, as WM_GETMINMAXINFO may adjust it.
RECT MaximizedRect(HWND hwnd) {
    // GetMonitorInfoW needs the structure's size filled in before the call.
    MONITORINFO info{sizeof info, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    RECT work = info.rcWork;
    MINMAXINFO mmi{};
    // The defaults offered to the handler fill the work area. For a work area of
    // (0,40)-(1920,1080) they are 1920 x 1040 at 0,0.
    mmi.ptMaxSize = POINT{Width(work), Height(work)};
    mmi.ptMaxPosition = POINT{0, 0};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    mmi.ptMaxTrackSize =
        POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // Only ptMaxSize and ptMaxPosition are read back, the position being relative to the work
    // area's corner. In the example above a handler that sets the size to 800 x 600 gets
    // (0,40)-(800,640).
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    int x = work.left + mmi.ptMaxPosition.x, y = work.top + mmi.ptMaxPosition.y;
    return RECT{x, y, x + mmi.ptMaxSize.x, y + mmi.ptMaxSize.y};
}

// ShowWindow's state changes. Minimising remembers whether the window was maximised
// (WPF_RESTORETOMAXIMIZED): a restore of a minimised window brings back the state it had before
// it was minimised, maximised or normal; a restore of a maximised window makes it normal.
bool SetShowState(HWND hwnd, int cmd, bool fromDisplay) {
    // The result is the visibility in this snapshot, as ShowWindow promises, and not whether the
    // change succeeded. A dead window also gives false, with the last error set.
    Placement p;
    if (!ReadPlacement(hwnd, &p))
        return false;
    bool wasVisible = (p.style & WS_VISIBLE) != 0;
    bool normal = !(p.style & (WS_MAXIMIZE | WS_MINIMIZE));
    auto setState = [&](DWORD state) {
        Update(hwnd, [&](Window& w) {
            // The normal rect is saved only on leaving the normal state. Saving it again when a
            // maximised window is minimised would replace it with the maximised rect, and the way
            // back to normal would be lost.
            if (normal)
                w.restoreRect = w.rect;
            // Must read WS_MAXIMIZE before the style is rewritten below, which clears that bit.
            if (state & WS_MINIMIZE)
                w.restoreToMaximized = (w.style & WS_MAXIMIZE) != 0;
            else
                w.restoreToMaximized = false;
            w.style = (w.style & ~static_cast<DWORD>(WS_MAXIMIZE | WS_MINIMIZE)) | state;
        });
    };
    auto restoreRect = [&] {
        RECT r{};
        Update(hwnd, [&](Window& w) { r = w.restoreRect; });
        return r;
    };
    auto restoresToMaximized = [&] {
        bool maximized = false;
        Update(hwnd, [&](Window& w) { maximized = w.restoreToMaximized; });
        return maximized;
    };
    // Each command except SW_HIDE shows the window, the minimising ones included.
    UINT visibility = cmd == SW_HIDE ? SWP_HIDEWINDOW : SWP_SHOWWINDOW;
    bool activate = cmd != SW_HIDE && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                    cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE && cmd != SW_FORCEMINIMIZE;
    // SWP_NOZORDER makes Place ignore insertAfter, which is why the calls below can pass null.
    UINT flags = visibility | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE);
    switch (cmd) {
    case SW_SHOWMAXIMIZED:
        // Only top-level windows maximise; a child falls through to the plain show at the end.
        if (IsTopLevel(p.style)) {
            // The state is set before MaximizedRect, so a WM_GETMINMAXINFO handler already finds
            // the window maximised.
            setState(WS_MAXIMIZE);
            Place(hwnd, nullptr, MaximizedRect(hwnd), flags, fromDisplay);
            return wasVisible;
        }
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        // A window that is already minimised keeps its saved state and is only shown again.
        if (!(p.style & WS_MINIMIZE)) {
            setState(WS_MINIMIZE);
            // A minimised window keeps its corner and shrinks to nothing: (100,100)-(500,400)
            // becomes (100,100)-(100,100).
            RECT r = p.rect;
            r.right = r.left;
            r.bottom = r.top;
            Place(hwnd, nullptr, r, flags, fromDisplay);
            return wasVisible;
        }
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        // The flag must be asked for before setState, which clears it. A window maximised,
        // minimised and then restored twice becomes maximised on the first restore and normal on
        // the second.
        if ((p.style & WS_MINIMIZE) && restoresToMaximized() && IsTopLevel(p.style)) {
            setState(WS_MAXIMIZE);
            Place(hwnd, nullptr, MaximizedRect(hwnd), flags, fromDisplay);
            return wasVisible;
        }
        // `normal` is false here, so setState leaves restoreRect as it was saved.
        if (!normal) {
            RECT r = restoreRect();
            setState(0);
            Place(hwnd, nullptr, r, flags, fromDisplay);
            return wasVisible;
        }
        break;
    default:
        break;
    }
    // Reached by SW_HIDE, SW_SHOW and the commands that found nothing to change: only visibility
    // and activation are dealt with, since both the position and the size are kept.
    Place(hwnd, nullptr, p.rect, flags | SWP_NOMOVE | SWP_NOSIZE, fromDisplay);
    return wasVisible;
}

} // namespace

// WS_VISIBLE has been in the style since creation, so Place would see no transition; only the
// display still has to be told.
void ShowCreatedWindow(HWND hwnd) {
    Placement p;
    if (ReadPlacement(hwnd, &p))
        Tell(hwnd, Activates(p), false);
}

} // namespace plat::user

using namespace plat::user;

BOOL ShowWindow(HWND hwnd, int cmd) {
    return SetShowState(hwnd, cmd, false) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return Place(hwnd, insertAfter, RECT{x, y, x + cx, y + cy}, flags, false) ? TRUE : FALSE;
}

// Never activates or reorders the window; without `repaint` the resized window is not invalidated.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
    return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

BOOL IsZoomed(HWND hwnd) {
    Placement p;
    return ReadPlacement(hwnd, &p) && (p.style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    Placement p;
    return ReadPlacement(hwnd, &p) && (p.style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    // The caller must set length before the call.
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT normal{};
    DWORD style = 0, exStyle = 0;
    bool toMaximized = false;
    {
        // Everything needed is copied in one hold of the lock, so the monitor queries below run
        // without it.
        std::shared_lock lock(WindowLock());
        const Window* w = FindWindowLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        style = w->style;
        exStyle = w->exStyle;
        normal = (style & (WS_MAXIMIZE | WS_MINIMIZE)) ? w->restoreRect : w->rect;
        toMaximized = (style & WS_MINIMIZE) && w->restoreToMaximized;
    }
    if (IsTopLevel(style) && !(exStyle & WS_EX_TOOLWINDOW)) {
        // Workspace coordinates: relative to the work area's corner.
        MONITORINFO info{sizeof info, {}, {}, 0};
        // With a monitor at 0,0 and a work area starting at 0,40 the shift is 0,-40, so a normal
        // rect with top 140 is reported with top 100.
        if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info))
            Shift(&normal, info.rcMonitor.left - info.rcWork.left,
                  info.rcMonitor.top - info.rcWork.top);
    }
    placement->flags = toMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    placement->showCmd = (style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                 : SW_SHOWNORMAL;
    // The table records no minimised or maximised position, and -1,-1 stands for none.
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = normal;
    return TRUE;
}

// The client area is the whole window here, so the window's screen corner is also the client
// origin.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r))
        return FALSE;
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r))
        return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

// A null window means the screen and leaves its rect at zero. From a window at (100,50) to one at
// (30,20) the offset is 70,30, so the point (5,5) becomes (75,35). The offset is returned with x
// in the low word; 0 can mean failure or equal origins.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    RECT a{}, b{};
    if ((from && !GetWindowRect(from, &a)) || (to && !GetWindowRect(to, &b)))
        return 0;
    int dx = a.left - b.left, dy = a.top - b.top;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND GetParent(HWND hwnd) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The owner of a popup counts as its parent; an owned overlapped window reports none.
    return (w->style & (WS_CHILD | WS_POPUP)) ? w->parent : nullptr;
}

HWND GetDesktopWindow() {
    // A fixed handle that no window of the table ever gets (the counter starts far below it).
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
    Placement p;
    // Colour keys are refused. The alpha is handed to the backend and not kept in the table.
    if (!ReadPlacement(hwnd, &p) || !(p.exStyle & WS_EX_LAYERED) || (flags & LWA_COLORKEY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (auto* backend = plat::DisplayBackend())
        backend->WindowLayered(hwnd, (flags & LWA_ALPHA) ? alpha : 255, false);
    return TRUE;
}

BOOL AnimateWindow(HWND hwnd, DWORD time, DWORD flags) {
    Placement p;
    if (!ReadPlacement(hwnd, &p))
        return FALSE;
    bool hiding = (flags & AW_HIDE) != 0;
    if (hiding != ((p.style & WS_VISIBLE) != 0))
        return FALSE; // already in the state asked for
    auto* backend = plat::DisplayBackend();
    // Blends step the opacity of the shown window; slides and rolls show it at once (the
    // content is the window's own, and a step every 10 ms would only delay the caller).
    if (backend && (flags & AW_BLEND) && time > 0) {
        if (!hiding)
            ShowWindow(hwnd, (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
        // One step per 10 ms and at least one: 200 ms gives 20 steps, 5 ms gives 1. The calling
        // thread sleeps through all of them.
        const DWORD steps = std::max<DWORD>(1, time / 10);
        for (DWORD i = 1; i <= steps; ++i) {
            // With 20 steps `a` runs 12, 25 and so on up to exactly 255 at the last one; hiding
            // uses the complement, 243 down to 0.
            DWORD a = 255 * i / steps;
            backend->WindowLayered(hwnd, static_cast<BYTE>(hiding ? 255 - a : a), false);
            Sleep(10);
        }
        if (hiding)
            ShowWindow(hwnd, SW_HIDE);
        // After a fade-out the opacity is 0, so it is put back to full for the next time the
        // window is shown.
        backend->WindowLayered(hwnd, 255, false);
        return TRUE;
    }
    ShowWindow(hwnd, hiding ? SW_HIDE : (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
    return TRUE;
}

namespace plat {

void DisplayPlaced(HWND hwnd, const RECT& screenRect) {
    Placement p;
    if (!ReadPlacement(hwnd, &p))
        return;
    RECT r = screenRect;
    // The display reports screen coordinates, but a child's rect is kept relative to its parent.
    // With the parent's origin at (100,50), a reported corner of (130,70) is stored as (30,20).
    if (p.style & WS_CHILD) {
        POINT origin{0, 0};
        ClientToScreen(GetParent(hwnd), &origin);
        Shift(&r, -origin.x, -origin.y);
    }
    Place(hwnd, nullptr, r, SWP_NOZORDER | SWP_NOACTIVATE, true);
}

void DisplayShowState(HWND hwnd, int showCmd) {
    SetShowState(hwnd, showCmd, true);
}

} // namespace plat
