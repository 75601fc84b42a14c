/*
 * Pairs a locked queue with a message-only window. Post appends the function and then posts
 * WM_POSTED_CALL; WindowProc, which runs on the thread that created the window, finds the object
 * through GWLP_USERDATA and drains the queue.
 */
#include "sdk/client/CThreadPoster.h"

namespace {
const char kClassName[] = "CThreadPoster Helper Window";
constexpr UINT WM_POSTED_CALL = WM_APP + 0x51;
} // namespace

CThreadPoster::CThreadPoster() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &CThreadPoster::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc); // a second registration fails harmlessly
    m_hWnd = CreateWindowExA(0, kClassName, kClassName, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             instance, nullptr);
    if (m_hWnd)
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CThreadPoster::~CThreadPoster() {
    if (m_hWnd) {
        // Cleared first, so a message handled during the destruction finds no object to call.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
}

bool CThreadPoster::Post(std::function<void()> function) {
    if (!m_hWnd || !function)
        return false;
    {
        CScopedSectionLock lock(&m_lock);
        m_queue.push_back(std::move(function));
    }
    return PostMessageA(m_hWnd, WM_POSTED_CALL, 0, 0) != FALSE;
}

void CThreadPoster::RunQueued() {
    for (;;) {
        std::function<void()> function;
        {
            CScopedSectionLock lock(&m_lock);
            // One message may run several functions, so the messages posted for the others can
            // find the queue empty.
            if (m_queue.empty())
                return;
            function = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Called without the lock, so the function may itself call Post or run a nested loop that
        // drains the rest.
        function();
    }
}

LRESULT CALLBACK CThreadPoster::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POSTED_CALL) {
        if (auto* self = reinterpret_cast<CThreadPoster*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)))
            self->RunQueued();
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
