/*
 * Runs window and timer procedures inside a catch-all, so that a throwing procedure costs one
 * result and not the thread. Messages for a window pass through CallWindowProcedure, which finds
 * the window among the calling thread's own and hands its current procedure to CallGuarded.
 */
#include "WindowProcedure.h"

#include "ThreadQueue.h"
#include "WindowTable.h"

#include <platform/clock.h>

#include <cstdio>

namespace plat::user {
namespace {

// What a message carries may be private (texts, passwords in copied data), so the report names
// only the message.
void ReportException(UINT message) {
    std::fprintf(stderr, "window procedure ended by an exception (message 0x%04X); result 0\n",
                 message);
}

} // namespace

// *failed is written only on failure, so the caller must clear it first. A null procedure yields 0
// and is no failure.
LRESULT CallGuarded(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                    bool* failed) {
    if (!proc)
        return 0;
    try {
        return proc(hwnd, message, wParam, lParam);
    } catch (...) {
        ReportException(message);
        if (failed)
            *failed = true;
        return 0;
    }
}

void CallTimerProcGuarded(TIMERPROC proc, HWND hwnd, UINT_PTR id) {
    try {
        proc(hwnd, WM_TIMER, id, GetTickCount());
    } catch (...) {
        ReportException(WM_TIMER);
    }
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* failed) {
    Window* window = hwnd ? CurrentQueue().FindOwnWindow(hwnd) : nullptr;
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (failed)
            *failed = true;
        return 0;
    }
    // The acquire load pairs with the release store in SetLong, which may replace the procedure
    // from another thread.
    return CallGuarded(window->proc.load(std::memory_order_acquire), hwnd, message, wParam, lParam,
                       failed);
}

LRESULT DeliverSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcedure(hwnd, message, wParam, lParam);
}

} // namespace plat::user
