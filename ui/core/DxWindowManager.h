// The window registry, the window-less thread timers and the per-thread active window with the
// process-wide paint lock.
//
// Everything that outlives a call (capture, hover, focus, timers, tooltips) refers to a window by
// its registry handle, never by a pointer: a handle whose window is gone simply stops being found.
// Handles start at 1 and are never reused; 0 means no window.
#pragma once

#include <ui/core/resources/DxSingleton.h>

#include <foundations/LockSection.h>
#include <platform/types.h>
#include <platform/user.h>

namespace ZeDiruvu {

class CDxWindow;

// A window-less timer fired: wParam = the window's timer id, lParam = 0.
#define WM_DXTIMER 0x1938

class CDxWindowManager : public CDxSingletonMap<CDxWindowManager, CDxWindow*, int> {
public:
    int Register(CDxWindow* window);
    BOOL Unregister(int handle);
    CDxWindow* FromId(int handle);

    // For tests of the handle arithmetic: the next handle is last + 1.
    void SetLastHandle(int last);

private:
    CLockSection m_lock;
    int m_lastHandle = 0;
};

// Timers with no real window: the system id maps to {window handle, window timer id}, and the
// callback sends the window WM_DXTIMER. Each timer belongs to the thread that set it.
class CDxTimerEx : public CDxSingleton<CDxTimerEx> {
public:
    BOOL SetTimer(int handle, UINT id, UINT elapse);
    void KillTimer(int handle, UINT id);
    void KillAllTimers(int handle);
    int GetTimerCount() const;

    static void CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR systemId, DWORD time);

private:
    struct Entry {
        UINT_PTR systemId;
        int handle;
        UINT id;
    };
    mutable CLockSection m_lock;
    std::vector<Entry> m_entries;
};

class CDxThreadActiveWndManager : public CDxSingleton<CDxThreadActiveWndManager> {
public:
    HWND SetActive(HWND hwnd);
    HWND GetActive();
    void LockPaint() { m_paintLock.Lock(); }
    void UnlockPaint() { m_paintLock.Unlock(); }

private:
    CLockSection m_mapLock;
    CLockSection m_paintLock;
    std::unordered_map<DWORD, HWND> m_map;
};

// The registry's entry points. Without a CDxWindowManager every handle is 0 and nothing is found.
int DxRegisterWindow(CDxWindow* window);
BOOL DxUnregisterWindow(int handle);
CDxWindow* DxWindowFromId(int handle);

BOOL DxSetTimerEx(int handle, UINT id, UINT elapse);
void DxKillTimerEx(int handle, UINT id);
void DxKillAllTimersEx(int handle);

HWND DxSetThreadActiveWnd(HWND hwnd);
HWND DxGetThreadActiveWnd();
void DxLockPaint();
void DxUnlockPaint();

// Packed id of a window timer: bit 31, the timer id modulo 128 in bits 24-30, the window handle's
// low 24 bits.
constexpr UINT_PTR DxPackTimerId(int handle, UINT id) {
    return 0x80000000u | ((id & 0x7Fu) << 24) | (static_cast<UINT>(handle) & 0xFFFFFFu);
}
constexpr bool DxIsWindowTimerId(UINT_PTR packed) {
    return (packed & 0x80000000u) != 0;
}
constexpr int DxTimerHandle(UINT_PTR packed) {
    return static_cast<int>(packed & 0xFFFFFFu);
}
constexpr UINT DxTimerWindowId(UINT_PTR packed) {
    return static_cast<UINT>((packed >> 24) & 0x7Fu);
}

// What a host does with WM_TIMER (wParam = the system id) on its real window.
enum class DxTimerRoute {
    NotFramework, // bit 31 clear: not a framework timer
    Killed,       // the window is gone: the system timer was killed
    RootFrame,    // the host's own root frame: `window` and `id` are set
    Delivered,    // WM_TIMER (id, 0) was sent to `window`
};
// Unpacks a window timer, kills it when its window is gone, delivers it otherwise (except to
// `rootFrame`, which the host handles itself).
DxTimerRoute DxDispatchWindowTimer(HWND hwnd, UINT_PTR systemId, CDxWindow* rootFrame,
                                   CDxWindow** window = nullptr, UINT* id = nullptr);

} // namespace ZeDiruvu
