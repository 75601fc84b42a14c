// Periodic timers for an object without a thread: the object owns a hidden window, timers are
// set on it, and each WM_TIMER becomes a call of OnTimer on the thread that built the object
// (inside its message loop or a nested wait).
#pragma once

#include <platform/user.h>

class CTimerWnd {
public:
    CTimerWnd();
    virtual ~CTimerWnd();
    CTimerWnd(const CTimerWnd&) = delete;
    CTimerWnd& operator=(const CTimerWnd&) = delete;

    // Starts the timer `id`, or restarts it with the new period.
    UINT_PTR SetTimer(unsigned id, unsigned milliseconds);
    BOOL KillTimer(unsigned id);
    HWND GetTimerWindow() const { return m_hWnd; }

    virtual void OnTimer(unsigned id) = 0;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
};
