#pragma once
// Holds one thread at a named test point (platform/test_point.h) until the test lets it go, as a
// preemption there would: the other threads run meanwhile.

#include <platform/test_point.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace testsupport {

class TestPointGate {
public:
    // Only the thread that called HoldMe is held, the first time it reaches `point`.
    explicit TestPointGate(std::string_view point) : m_point(point) {
        plat::SetTestPointHandler([this](std::string_view reached) {
            if (reached != m_point || std::this_thread::get_id() != m_held.load())
                return;
            std::unique_lock lock(m_lock);
            if (m_reached)
                return;
            m_reached = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_open; });
        });
    }
    // Lets a held thread go first.
    ~TestPointGate() {
        Open();
        plat::SetTestPointHandler(nullptr);
    }
    TestPointGate(const TestPointGate&) = delete;
    TestPointGate& operator=(const TestPointGate&) = delete;

    // The calling thread is held when it reaches the point.
    void HoldMe() { m_held = std::this_thread::get_id(); }
    // True once the thread is held there; false after `limitMs` without.
    bool WaitHeld(int limitMs = 10000) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(limitMs),
                                  [&] { return m_reached; });
    }
    void Open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::string_view m_point;
    std::atomic<std::thread::id> m_held{};
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

} // namespace testsupport
