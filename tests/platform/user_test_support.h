// Helpers for the window manager tests: windows whose procedure is a std::function and that
// record what they receive, a pump that reports when its thread starts waiting, and a queue
// drain between cases.
#pragma once

#include <platform/clock.h>
#include <platform/pump.h>
#include <platform/user.h>

#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace usertest {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window whose messages go to `handler` (when it returns a value) or else to DefWindowProc.
// Every message is appended to `log` first.
class TestWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    explicit TestWindow(Handler handler = {}, HWND parent = nullptr, DWORD style = 0,
                        RECT rect = RECT{0, 0, 0, 0})
        : m_handler(std::move(handler)) {
        RegisterOnce();
        m_hwnd = CreateWindowExW(0, L"UserTestWindow", L"test", style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                 GetModuleHandleW(nullptr), this);
    }
    ~TestWindow() {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    std::vector<Received> Log() const {
        std::lock_guard lock(m_lock);
        return m_log;
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (auto& r : Log())
            out.push_back(r.message);
        return out;
    }
    void ClearLog() {
        std::lock_guard lock(m_lock);
        m_log.clear();
    }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            {
                std::lock_guard lock(self->m_lock);
                self->m_log.push_back({hwnd, message, wParam, lParam});
            }
            if (self->m_handler)
                if (auto r = self->m_handler(hwnd, message, wParam, lParam))
                    return *r;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

private:
    static void RegisterOnce() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &TestWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"UserTestWindow";
        RegisterClassW(&wc); // later registrations fail harmlessly
    }

    Handler m_handler;
    HWND m_hwnd = nullptr;
    mutable std::mutex m_lock;
    std::vector<Received> m_log;
};

// An epoll pump that counts down a latch the first time its thread starts to wait: a test learns
// that the thread has queued whatever came before its wait and is now blocked.
class ReportingPump final : public plat::IMessagePump {
public:
    explicit ReportingPump(std::latch& waiting)
        : m_inner(plat::CreateEpollPump()), m_waiting(waiting) {}
    void Wait(uint64_t deadline) override {
        if (!m_reported) {
            m_reported = true;
            m_waiting.count_down();
        }
        m_inner->Wait(deadline);
    }
    void Wake() override { m_inner->Wake(); }
    bool WatchFd(int fd, uint32_t events, plat::FdCallback cb) override {
        return m_inner->WatchFd(fd, events, std::move(cb));
    }
    bool ModifyFd(int fd, uint32_t events) override { return m_inner->ModifyFd(fd, events); }
    bool UnwatchFd(int fd) override { return m_inner->UnwatchFd(fd); }

private:
    std::unique_ptr<plat::IMessagePump> m_inner;
    std::latch& m_waiting;
    bool m_reported = false;
};

// Empties the calling thread's queue, the quit flag included (bounded: a window that never
// validates would otherwise be painted for ever).
inline void DrainQueue() {
    MSG msg;
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageW(&msg);
}

// Installs a manual clock for the lifetime of the object.
class ManualClockScope {
public:
    ManualClockScope() { plat::SetClock(&clock); }
    ~ManualClockScope() { plat::SetClock(nullptr); }
    plat::ManualClock clock;
};

} // namespace usertest
