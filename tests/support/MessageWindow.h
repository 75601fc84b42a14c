#pragma once
// A message-only window of the calling thread, for tests that take what is posted to a window
// (the decoders' end messages) or need a window handle that shows nothing (the decoders' panes).

#include <platform/user.h>

namespace testsupport {

class MessageWindow {
public:
    MessageWindow() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"TestMessageWindow";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(0, L"TestMessageWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    }
    ~MessageWindow() {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND hwnd() const { return m_hwnd; }

    // Removes and counts the queued messages `message`.
    int Take(UINT message) {
        int count = 0;
        MSG msg;
        while (PeekMessageW(&msg, m_hwnd, message, message, PM_REMOVE))
            ++count;
        return count;
    }

private:
    HWND m_hwnd = nullptr;
};

} // namespace testsupport
