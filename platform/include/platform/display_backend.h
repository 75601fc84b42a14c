// What the window manager tells a display backend, and asks of it. The window manager keeps every
// window's state itself (see user_display.h); a backend shows it. Without a backend (tests, the
// SDK, the decoders) windows still exist, paint into their backing stores and take messages.
//
// Calls come on the thread that owns the window, except Screens, CursorPos and Beep (any thread).
#pragma once

#include <platform/user.h>

#include <vector>

namespace plat {

struct DisplayScreen {
    RECT bounds{};
    RECT work{};
    bool primary = false;
};

class IDisplayBackend {
public:
    virtual ~IDisplayBackend() = default;

    // Visibility, show state (WS_MAXIMIZE/WS_MINIMIZE), rectangle or styles of a window changed;
    // read them back with the window calls. `activate`: the change asked for activation.
    virtual void WindowChanged(HWND hwnd, bool activate) = 0;
    virtual void WindowDestroyed(HWND hwnd) = 0;
    // An area of the window's backing store (client coordinates) was drawn: show it.
    virtual void WindowDrawn(HWND hwnd, const RECT& area) = 0;
    // A layered window's constant opacity (255 = opaque) and whether its backing store's alpha
    // is per-pixel (premultiplied, from UpdateLayeredWindow) or ignored.
    virtual void WindowLayered(HWND hwnd, BYTE alpha, bool perPixelAlpha) = 0;
    // A top-level window's big or small icon (WM_SETICON) changed: read them with WM_GETICON.
    virtual void WindowIconChanged(HWND hwnd) = 0;
    // A top-level window's title (WM_SETTEXT) changed: read it with GetWindowTextW.
    virtual void WindowTitleChanged(HWND hwnd) = 0;
    virtual void CaptureChanged(HWND capture) = 0;
    virtual void FocusChanged(HWND focus) = 0;
    virtual void CursorChanged(HCURSOR cursor) = 0;
    // Starts the window manager's own move (HTCAPTION) or resize (HTLEFT..HTBOTTOMRIGHT) of a
    // top-level window with the mouse button held. False when it cannot.
    virtual bool StartSystemMoveOrResize(HWND hwnd, int hitCode) = 0;

    virtual std::vector<DisplayScreen> Screens() = 0;
    virtual bool CursorPos(POINT* point) = 0;
    virtual void Beep() = 0;
};

// Installs the process's display backend (null: none). Not owned.
void SetDisplayBackend(IDisplayBackend* backend);
IDisplayBackend* DisplayBackend();

// ---- What the backend reports back (owning thread); only DisplayActivated calls it again ----
// The window manager of the display moved or resized a window (screen coordinates of the client
// area): WM_WINDOWPOSCHANGING/CHANGED, WM_MOVE and WM_SIZE follow as for SetWindowPos.
void DisplayPlaced(HWND hwnd, const RECT& screenRect);
// The display maximised, minimised or restored a window (SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE).
void DisplayShowState(HWND hwnd, int showCmd);
// The display activated a top-level window, or deactivated the active one (null). A window
// disabled while it owns an enabled window (its modal dialog) is not activated: that window is,
// and the backend is asked to show it active and in front (WindowChanged with activation), so a
// click on the disabled owner brings its dialog back.
void DisplayActivated(HWND hwnd);
// The mouse left `hwnd`: true once when TrackMouseEvent(TME_LEAVE) asked for it (and ends it).
bool TakeMouseLeaveTracking(HWND hwnd);
// The hover time asked for with TME_HOVER (0: not tracked); EndHoverTracking after WM_MOUSEHOVER.
DWORD HoverTrackingTime(HWND hwnd);
void EndHoverTracking(HWND hwnd);
// Key and mouse button state for GetKeyState (the backend sets it as input arrives).
void SetKeyDown(int virtualKey, bool down);
// The system caret: its window and rectangle (client coordinates). False without one.
bool GetCaretRect(HWND* hwnd, RECT* rect);

// A key of the US layout: set-1 scan code, whether it is an extended key, its unshifted character.
struct VirtualKeyInfo {
    UINT vk;
    UINT scanCode;
    bool extended;
    wchar_t character;
};
// Null for a virtual key with no entry.
const VirtualKeyInfo* FindVirtualKey(UINT vk);

} // namespace plat
