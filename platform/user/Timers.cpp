// SetTimer / KillTimer. Timers live in the queue of the thread that owns them (the window's
// thread, or the calling thread for thread timers); WM_TIMER is made there when the queue has
// nothing else to give.

#include "ThreadQueue.h"
#include "WindowTable.h"

using namespace plat::user;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc) {
    if (!hwnd)
        return CurrentQueue().SetThreadTimer(idEvent, elapse, timerFunc);
    std::shared_lock lock(WindowLock());
    Window* window = FindWindowLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return window->queue->SetWindowTimer(hwnd, idEvent, elapse, timerFunc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
    if (!hwnd)
        return CurrentQueue().KillTimer(nullptr, idEvent) ? TRUE : FALSE;
    std::shared_lock lock(WindowLock());
    Window* window = FindWindowLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return window->queue->KillTimer(hwnd, idEvent) ? TRUE : FALSE;
}
