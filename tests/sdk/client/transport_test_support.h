// Shared pieces of the transport tests: a connection that records what it gets, a window that
// moves the manual clock when a loop dispatches its message, and the manual clock set-up.
#pragma once

#include "sdk/client/CPacketManager.h"
#include "sdk/client/CSocketBase.h"
#include "sdk/support/WireBody.h"

#include <platform/clock.h>
#include <platform/user.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace transport {

struct Received {
    uint16_t command;
    uint16_t flags;
    std::string body;
};

class TestConnection : public CSocketBase {
public:
    std::vector<Received> packets;      // every packet, in order
    std::vector<std::string> completed; // bodies of the replies that ended a wait
    std::vector<int> socketErrors;
    std::vector<int> closeErrors;
    std::vector<int> connectErrors;
    std::vector<unsigned> timers;
    // Called for each packet instead of the default reply matching.
    std::function<void(CPacket*)> onPacket;

    void OnSocketError(int error) override {
        socketErrors.push_back(error);
        PostReplyFail();
    }
    void OnPacket(CPacket* packet) override {
        packets.push_back(
            {packet->GetCommand(), packet->GetFlags(),
             std::string(packet->GetBody() ? packet->GetBody() : "", packet->GetBodyLength())});
        if (onPacket)
            onPacket(packet);
        else
            MatchReply(packet);
    }
    void MatchReply(CPacket* packet) {
        if (CompleteReply(packet->GetCommand(), true))
            completed.push_back(packets.back().body);
    }
    void OnConnect(int error) override {
        CSocketBase::OnConnect(error);
        connectErrors.push_back(error);
        if (error == 0)
            PostReplyOk();
        else
            PostReplyFail();
    }
    void OnClose(int error) override {
        closeErrors.push_back(error);
        CSocketBase::OnClose(error);
        AbortWaits();
    }
    void OnTimer(unsigned id) override { timers.push_back(id); }

    // Connects to 127.0.0.1:port and waits for the connect.
    bool ConnectTo(const char* host, unsigned short port) {
        SetServer(host, port);
        return ConnectToServer() && WaitReply(10);
    }
};

// Posting Advance(ms) makes the loop that dispatches it move the manual clock on.
class ClockWindow {
public:
    explicit ClockWindow(plat::ManualClock& clock) : m_clock(clock) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ClockWindow::Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TransportTestClock";
        RegisterClassA(&wc);
        m_hwnd = CreateWindowExA(0, "TransportTestClock", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ClockWindow() { DestroyWindow(m_hwnd); }
    void Advance(unsigned ms) { PostMessageA(m_hwnd, WM_USER + 1, ms, 0); }
    // Runs `action` when the loop dispatches it.
    void Later(std::function<void()> action) {
        m_actions.push_back(std::move(action));
        PostMessageA(m_hwnd, WM_USER + 2, m_actions.size() - 1, 0);
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ClockWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg == WM_USER + 1) {
            self->m_clock.AdvanceMs(wParam);
            return 0;
        }
        if (self && msg == WM_USER + 2) {
            self->m_actions[wParam]();
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    plat::ManualClock& m_clock;
    HWND m_hwnd = nullptr;
    std::vector<std::function<void()>> m_actions;
};

// Runs the thread's loop until `done` or the real-time safety limit (a failing test must not
// hang); polls, so it does not depend on which clock is installed.
inline bool PumpUntil(const std::function<bool()>& done, int maxMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!done()) {
        MSG msg;
        bool any = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (done())
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!any)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace transport
