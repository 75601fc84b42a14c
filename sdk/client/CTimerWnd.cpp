/*
 * Gives an object timers by way of a hidden window: WindowProc turns each WM_TIMER into an OnTimer
 * call on the object stored in GWLP_USERDATA. The calls come only while the creating thread
 * dispatches messages.
 */
#include "sdk/client/CTimerWnd.h"

namespace {
const char kClassName[] = "CTimerWnd Helper Window";
}

CTimerWnd::CTimerWnd() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = &CTimerWnd::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc); // a second registration fails harmlessly
    m_hWnd = CreateWindowExA(0, kClassName, kClassName, 0, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
    if (m_hWnd)
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CTimerWnd::~CTimerWnd() {
    if (m_hWnd) {
        // Cleared before the window goes, so a WM_TIMER handled meanwhile cannot call OnTimer on
        // an object being destroyed.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

UINT_PTR CTimerWnd::SetTimer(unsigned id, unsigned milliseconds) {
    // The leading :: picks the platform function; without it the name would find this member.
    return ::SetTimer(m_hWnd, id, milliseconds, nullptr);
}

BOOL CTimerWnd::KillTimer(unsigned id) {
    return ::KillTimer(m_hWnd, id);
}

LRESULT CALLBACK CTimerWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        auto* self = reinterpret_cast<CTimerWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self)
            self->OnTimer(static_cast<unsigned>(wParam));
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
