// Shared pieces of the client library's tests: the fleet-server stand-in for a whole suite, the
// manual clock with a watchdog, and a loop that runs until something has happened.
#pragma once

#include "sdk/client/exports/ClientTestHooks.h"
#include "sdk/client/exports/ZORClientSDK.h"
#include "tools/fleet_server/FleetServer.h"

#include <platform/clock.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace clienttest {

// The tick counter wraps at 32 bits during the tests.
constexpr uint64_t kStartMs = 0xFFFFF000u;

// Runs the calling thread's loop until `done` or a real-time safety limit (a failing test must
// not hang). Polls, so it does not depend on the clock installed.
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

// Runs the loop for a while (to see that something does not happen).
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// The manual clock for one test, with a watchdog that lets time run out for a test stuck in a
// wait after a generous real-time limit, so that it fails instead of hanging.
class ManualTime {
public:
    ManualTime() {
        plat::SetClock(&m_clock);
        m_watchdog = std::thread([this] {
            for (int i = 0; i < 6000 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!m_stop) {
                m_clock.AdvanceMs(3'600'000);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~ManualTime() {
        m_stop = true;
        m_watchdog.join();
        plat::SetClock(nullptr);
    }
    void AdvanceMs(uint64_t ms) { m_clock.AdvanceMs(ms); }
    plat::ManualClock& Clock() { return m_clock; }

private:
    plat::ManualClock m_clock{kStartMs * 1000};
    std::atomic<bool> m_stop{false};
    std::thread m_watchdog;
};

// Runs `action` on another thread once the stand-in has received `count` requests of `code` in
// all (or at once when code is empty), e.g. to move the clock on while the test thread waits
// inside a call. Join() before using the server again on the test thread.
class Later {
public:
    Later(qeltest::FleetServer& server, std::string code, int count, std::function<void()> action)
        : m_thread([&server, code, count, action] {
              if (!code.empty())
                  server.Control(R"({"cmd":"wait","code":")" + code + R"(","since":0,"count":)" +
                                 std::to_string(count) + R"(,"timeout_ms":20000})");
              action();
          }) {}
    ~Later() { Join(); }
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// Once the stand-in has received `count` requests of `code`, runs `action` on another thread
// every 2 ms until Stop(): e.g. moves the clock on in steps while the test thread waits inside a
// call, whenever exactly that wait began. Stop() before using the server again on the test
// thread.
class Repeater {
public:
    Repeater(qeltest::FleetServer& server, std::string code, int count,
             std::function<void()> action)
        : m_thread([this, &server, code, count, action] {
              server.Control(R"({"cmd":"wait","code":")" + code + R"(","since":0,"count":)" +
                             std::to_string(count) + R"(,"timeout_ms":20000})");
              while (!m_stop) {
                  action();
                  ++m_calls;
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~Repeater() { Stop(); }
    // The number of times the action ran.
    int Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_calls;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_calls{0};
    std::thread m_thread;
};

// A suite against one stand-in; each test starts from the seed records with the library
// initialised, handles from 1 and the manual clock installed.
class StandInTest : public ::testing::Test {
protected:
    // QEL_FLEET_VERBOSE=1 in the environment makes the stand-in log every packet on stderr.
    static void SetUpTestSuite() {
        std::vector<std::string> args;
        if (std::getenv("QEL_FLEET_VERBOSE"))
            args.push_back("-v");
        s_server = std::make_unique<qeltest::FleetServer>(args);
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_server && s_server->Running());
        ASSERT_TRUE(Server().Ok(R"({"cmd":"reset","drop":true})"));
        ASSERT_EQ(QELNET_Client_Init(), 1);
        clientlib::ResetForTesting();
    }
    void TearDown() override { clientlib::ResetForTesting(); }

    static qeltest::FleetServer& Server() { return *s_server; }
    static unsigned short Port() { return s_server->Port(); }

    // A new handle logged in as `user`.
    int LoggedIn(const char* user = "admin", const char* password = "admin123") {
        int handle = 0;
        EXPECT_EQ(QELNET_Client_Create(&handle), 0);
        EXPECT_EQ(QELNET_Client_Login(handle, "127.0.0.1", Port(), user, password), 0);
        return handle;
    }

    // The number in a control answer after "key": (first occurrence), or -1.
    static long Number(const std::string& answer, const std::string& key) {
        size_t at = answer.find("\"" + key + "\":");
        if (at == std::string::npos)
            return -1;
        return std::strtol(answer.c_str() + at + key.size() + 3, nullptr, 10);
    }
    // Requests of a code the stand-in has received since the last reset.
    static long Received(const std::string& code) {
        std::string answer = Server().Control(R"({"cmd":"received","code":")" + code + "\"}");
        long count = 0;
        for (size_t at = answer.find("\"session\""); at != std::string::npos;
             at = answer.find("\"session\"", at + 1))
            ++count;
        return count;
    }

    ManualTime m_time;

private:
    static inline std::unique_ptr<qeltest::FleetServer> s_server;
};

} // namespace clienttest
