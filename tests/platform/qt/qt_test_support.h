// Helpers for the display backend tests: the Qt display started once per test program
// (offscreen unless the test chose a platform), windows that log their messages and paint a
// colour, and a message loop run until a condition holds.
#pragma once

#include "support/PrivateRuntimeDir.h"

#include <platform/clock.h>
#include <platform/display_backend.h>
#include <platform/gdi.h>
#include <platform/qt_display.h>
#include <platform/user.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qttest {

// Starts the display on the calling thread (the test's main thread), once.
inline void EnsureDisplay(const char* platform = "offscreen") {
    if (plat::QtDisplayRunning())
        return;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", platform, 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    testsupport::UsePrivateRuntimeDir();
    static int argc = 1;
    static char name[] = "qt-tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::StartQtDisplay(argc, argv));
}

// A colour for windows that leave painting to DefWindowProc.
constexpr COLORREF kNoPaint = 0xFFFFFFFF;

struct Logged {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window that logs every message, paints its client area in `colour` on WM_PAINT, and lets a
// handler answer messages first.
class GuiWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    GuiWindow(DWORD style, DWORD exStyle, RECT rect, COLORREF colour, HWND parent = nullptr)
        : m_colour(colour) {
        Register();
        m_hwnd = CreateWindowExW(exStyle, L"QtTestWindow", L"qt test", style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                 GetModuleHandleW(nullptr), this);
    }
    ~GuiWindow() {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    GuiWindow(const GuiWindow&) = delete;
    GuiWindow& operator=(const GuiWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
    QWindow* qt() const { return plat::QtWindowOf(m_hwnd); }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    void SetColour(COLORREF colour) { m_colour = colour; }

    const std::vector<Logged>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    std::vector<Logged> Only(UINT first, UINT last) const {
        std::vector<Logged> out;
        for (const auto& l : m_log)
            if (l.message >= first && l.message <= last)
                out.push_back(l);
        return out;
    }

private:
    static void Register() {
        static bool done = false;
        if (done)
            return;
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Procedure;
        wc.lpszClassName = L"QtTestWindow";
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterClassW(&wc);
        done = true;
    }

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<GuiWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        self->m_log.push_back(Logged{hwnd, message, wParam, lParam});
        if (self->m_handler)
            if (auto result = self->m_handler(hwnd, message, wParam, lParam))
                return *result;
        if (message == WM_PAINT && self->m_colour != kNoPaint) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT client;
            GetClientRect(hwnd, &client);
            HBRUSH brush = CreateSolidBrush(self->m_colour);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HWND m_hwnd = nullptr;
    COLORREF m_colour;
    Handler m_handler;
    std::vector<Logged> m_log;
};

// Runs our message loop (translating keys) until `done` holds or `ms` milliseconds of real time
// passed. The time only bounds a failing test; nothing is asserted about it.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (GetTickCount64() >= end)
            return false;
        plat::WaitMessageTimeout(10);
    }
}

// Runs our message loop for `ms` milliseconds of real time: what a real window's server and window
// manager do meanwhile comes in.
inline void Settle(DWORD ms = 300) {
    PumpUntil([] { return false; }, ms);
}

// Handles what is already queued (and what Qt has pending).
inline void PumpPending() {
    QCoreApplication::processEvents();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A left press or release at `at` in `window`, with the window system's time stamp `stamp` (ms).
// QTest's own clicks are stamped never to make a double click; these make one when two presses
// come within the double-click time.
inline void SendStampedLeftButton(QWindow* window, QEvent::Type type, QPointF at, ulong stamp) {
    QMouseEvent e(type, at, window->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
    e.setTimestamp(stamp);
    QCoreApplication::sendEvent(window, &e);
}

} // namespace qttest
