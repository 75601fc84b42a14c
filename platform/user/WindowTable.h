// The table of live windows. A handle is a number from a counter that only grows, so a handle
// once destroyed never names another window.
#pragma once

#include "ThreadQueue.h"
#include "WindowClass.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace plat::user {

struct Window {
    // Fixed at creation.
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<const WindowClass> cls;
    bool messageOnly = false;

    // Read without the lock by the owning thread; changed under WindowLock().
    std::atomic<WNDPROC> proc{nullptr};

    // Guarded by WindowLock().
    bool unicode = true;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // parent of a child window, owner of a top-level one
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    RECT rect{};        // in the parent's client coordinates (the screen's for top-level windows)
    RECT restoreRect{}; // where a maximised or minimised window goes back to
    // A minimised window that was maximised when it was minimised: a restore maximises it
    // (WPF_RESTORETOMAXIMIZED).
    bool restoreToMaximized = false;
    std::wstring title;
    std::vector<BYTE> extra; // cbWndExtra bytes
    void* peer = nullptr;
    std::vector<HWND> children;
    HICON bigIcon = nullptr; // WM_SETICON's; the caller owns them
    HICON smallIcon = nullptr;
    bool destroying = false;
};

std::shared_mutex& WindowLock();
// Gives the window its handle and makes it findable.
HWND InsertWindow(const std::shared_ptr<Window>& window);
void EraseWindow(HWND hwnd);
// The window, or null for a handle that names no live window.
std::shared_ptr<Window> FindWindowByHandle(HWND hwnd);
// Same, with WindowLock() already held.
Window* FindWindowLocked(HWND hwnd);
std::vector<HWND> WindowsOfThread(DWORD threadId);
// Every live top-level window (not child, not message-only), oldest first.
std::vector<HWND> TopLevelWindows();
// A window created with WS_VISIBLE is shown (and, when top-level, activated) after WM_CREATE.
void ShowCreatedWindow(HWND hwnd);
// DefWindowProc for hit tests, cursors, system commands and non-client clicks: false for a
// message it does not handle.
bool DefaultDisplayProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result);
// DefWindowProc for WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH on the window's title.
bool DefaultTextProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// DefWindowProc for WM_SETICON and WM_GETICON on the window's big and small icons.
bool DefaultIconProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// DefWindowProc for the keyboard's context-menu keys (Shift+F10, VK_APPS) and for WM_CONTEXTMENU
// of a child window (passed on to its parent).
bool DefaultContextMenuProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result);

// Windows of other processes found by FindWindowW (InstanceChannel.cpp): SendMessageW delivers
// WM_COPYDATA to them; nothing else reaches them.
bool IsRemoteWindow(HWND hwnd);
LRESULT SendToRemoteWindow(HWND hwnd, UINT message, LPARAM lParam);

} // namespace plat::user
