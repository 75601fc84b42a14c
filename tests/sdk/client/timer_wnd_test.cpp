// The timer window on the manual clock.
#include "sdk/client/CTimerWnd.h"

#include <platform/clock.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Timers : public CTimerWnd {
public:
    std::vector<unsigned> fired;
    void OnTimer(unsigned id) override { fired.push_back(id); }
};

// Tests advance the clock, call this, and only then look at fired. PeekMessageA returns at once on
// an empty queue, and the null window takes messages for any window of this thread.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class TimerWndTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetClock(&m_clock); }
    void TearDown() override {
        // Leftover messages are dispatched while the manual clock is still installed. The clock is
        // then uninstalled before m_clock dies with the fixture.
        Drain();
        plat::SetClock(nullptr);
    }
    plat::ManualClock m_clock;
};

TEST_F(TimerWndTest, FiresOnItsThreadWithItsId) {
    Timers t;
    ASSERT_NE(t.GetTimerWindow(), nullptr);
    EXPECT_NE(t.SetTimer(3, 100), 0u);
    m_clock.AdvanceMs(99);
    Drain();
    EXPECT_TRUE(t.fired.empty());
    m_clock.AdvanceMs(1);
    Drain();
    EXPECT_EQ(t.fired, std::vector<unsigned>{3});
    m_clock.AdvanceMs(100);
    Drain();
    EXPECT_EQ(t.fired, (std::vector<unsigned>{3, 3})) << "periodic";
}

TEST_F(TimerWndTest, SettingARunningIdRestartsItWithTheNewPeriod) {
    Timers t;
    t.SetTimer(1, 100);
    m_clock.AdvanceMs(60);
    // The first setting would be due at 100 ms, the new one at 60 + 500 = 560. The clock therefore
    // shows nothing at 120 and reaches the new due time exactly with the 440 below.
    t.SetTimer(1, 500);
    m_clock.AdvanceMs(60);
    Drain();
    EXPECT_TRUE(t.fired.empty());
    m_clock.AdvanceMs(440);
    Drain();
    EXPECT_EQ(t.fired, std::vector<unsigned>{1});
    EXPECT_TRUE(t.KillTimer(1));
    m_clock.AdvanceMs(1000);
    Drain();
    EXPECT_EQ(t.fired.size(), 1u);
}

TEST_F(TimerWndTest, DestroyingTheObjectStopsItsTimers) {
    auto t = std::make_unique<Timers>();
    HWND hwnd = t->GetTimerWindow();
    t->SetTimer(1, 10);
    t.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    m_clock.AdvanceMs(100);
    Drain(); // nothing is called on the destroyed object
}

TEST_F(TimerWndTest, TwoObjectsHaveTheirOwnWindowsAndIds) {
    Timers a, b;
    EXPECT_NE(a.GetTimerWindow(), b.GetTimerWindow());
    a.SetTimer(1, 100);
    b.SetTimer(1, 300);
    // Both objects use id 1. At 100 ms only a is due, at 300 b is due for the first time; a has
    // come due again by then, so only b's count is checked.
    m_clock.AdvanceMs(100);
    Drain();
    EXPECT_EQ(a.fired.size(), 1u);
    EXPECT_TRUE(b.fired.empty());
    m_clock.AdvanceMs(200);
    Drain();
    EXPECT_EQ(b.fired.size(), 1u);
}

} // namespace
