// Registry handles, packed window timers on the host's real window, window-less thread timers,
// the per-thread active window.

#include "ui/core/test_host.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ZeDiruvu;
using dxtest::RootScope;

namespace {

// Supplies real windows and queued timers with a manual clock, so that the tests decide when a
// timer is due.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { usertest::DrainQueue(); }
    void TearDown() override { usertest::DrainQueue(); }
    // Comes first, so the manual clock is in place before the managers and the host are built and
    // stays until both are gone.
    usertest::ManualClockScope time;
    dxtest::Managers managers;
    dxtest::TestHost host;
};

// Counts the timer messages it receives.
class TimerWindow : public CDxWindow {
public:
    // Notes the message along with its wParam, because WM_TIMER and WM_DXTIMER tell the two kinds
    // of timer apart and wParam carries the id. The base class still gets the message.
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_TIMER || message == WM_DXTIMER)
            ticks.push_back({message, wParam});
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    std::vector<std::pair<UINT, WPARAM>> ticks;
};

TEST_F(Registry, HandlesStartAtOneAndAreNeverReused) {
    auto* a = new CDxWindow();
    EXPECT_EQ(a->GetHandle(), 1);
    a->Release();
    // Handle 1 is free again at this point, but the new window gets 2. An old handle therefore
    // finds nothing rather than some other window.
    auto* b = new CDxWindow();
    EXPECT_EQ(b->GetHandle(), 2);
    EXPECT_EQ(DxWindowFromId(1), nullptr);
    EXPECT_EQ(DxWindowFromId(2), b);
    EXPECT_EQ(DxWindowFromId(0), nullptr);
    // A handle that was never given out is refused, and 0 above never stands for a window.
    EXPECT_FALSE(DxUnregisterWindow(77));
    b->Release();
}

// The top bit marks a packed id, the next 7 bits hold the timer id and the low 24 the handle: id 5
// and handle 3 give 0x85000003. Since 133 is 128 + 5 it packs like 5, and a handle of 1 + 2^24
// packs like 1. Without the top bit, 0x05000003 is no window timer.
TEST(RegistryPacking, IdsKeepSevenBitsAndTheHandlesLow24) {
    EXPECT_EQ(DxPackTimerId(3, 5), DxPackTimerId(3, 133));
    EXPECT_EQ(DxPackTimerId(3, 5), 0x85000003u);
    EXPECT_EQ(DxPackTimerId(1 + (1 << 24), 5), DxPackTimerId(1, 5));
    EXPECT_EQ(DxTimerHandle(0x85000003u), 3);
    EXPECT_EQ(DxTimerWindowId(0x85000003u), 5u);
    EXPECT_FALSE(DxIsWindowTimerId(0x05000003u));
}

TEST_F(Registry, WindowTimersArriveWithTheirOwnId) {
    auto* root = new CDxWindow();
    host.Attach(root);
    RootScope scope(root);
    auto* w = new TimerWindow();
    root->InsertChild(w);
    ASSERT_TRUE(w->SetTimer(133, 100)); // the same timer as 5
    time.clock.AdvanceMs(100);
    usertest::DrainQueue();
    ASSERT_EQ(w->ticks.size(), 1u);
    EXPECT_EQ(w->ticks[0], (std::pair<UINT, WPARAM>{WM_TIMER, 5}));
    // Killing 5 stops the timer that was set as 133, so the next 500 ms bring no further tick.
    EXPECT_TRUE(w->KillTimer(5));
    time.clock.AdvanceMs(500);
    usertest::DrainQueue();
    EXPECT_EQ(w->ticks.size(), 1u);
}

TEST_F(Registry, ADeadWindowsTimerIsKilledOnItsFirstTick) {
    auto* root = new CDxWindow();
    host.Attach(root);
    RootScope scope(root);
    auto* w = new TimerWindow();
    root->InsertChild(w);
    w->SetTimer(1, 10);
    // Worked out while the window still exists; after DestroyChild its handle can no longer be
    // asked for.
    UINT_PTR packed = DxPackTimerId(w->GetHandle(), 1);
    root->DestroyChild(w);
    // The handle no longer leads to a window, so the dispatcher removes the timer itself.
    // Otherwise it would go on ticking for nobody.
    EXPECT_EQ(DxDispatchWindowTimer(host.GetHwnd(), packed, nullptr), DxTimerRoute::Killed);
    EXPECT_FALSE(KillTimer(host.GetHwnd(), packed)); // already gone
    // 42 lacks the marker bit, so it is left to whoever else set timers on the same real window.
    EXPECT_EQ(DxDispatchWindowTimer(host.GetHwnd(), 42, nullptr), DxTimerRoute::NotFramework);
}

TEST_F(Registry, RootFrameTimersStayWithTheHost) {
    auto* root = new CDxWindow();
    host.Attach(root);
    RootScope scope(root);
    CDxWindow* window = nullptr;
    UINT id = 0;
    // The root passed in is the window the timer belongs to. The dispatcher answers RootFrame and
    // fills in the window and the unpacked id, so that the host can deal with the tick.
    EXPECT_EQ(DxDispatchWindowTimer(host.GetHwnd(), DxPackTimerId(root->GetHandle(), 1), root,
                                    &window, &id),
              DxTimerRoute::RootFrame);
    EXPECT_EQ(window, root);
    EXPECT_EQ(id, 1u);
}

TEST_F(Registry, ThreadTimersDeliverDxTimerAndSettingTwiceKeepsOne) {
    auto* w = new TimerWindow();
    ASSERT_TRUE(w->SetTimerEx(9, 100));
    // The same id again replaces the first timer together with its interval: the tick is due after
    // 30 ms, when the earlier 100 ms would not have passed yet.
    ASSERT_TRUE(w->SetTimerEx(9, 30));
    EXPECT_EQ(managers.timers->GetTimerCount(), 1);
    time.clock.AdvanceMs(30);
    usertest::DrainQueue();
    ASSERT_EQ(w->ticks.size(), 1u);
    EXPECT_EQ(w->ticks[0], (std::pair<UINT, WPARAM>{WM_DXTIMER, 9}));
    w->Release(); // unregistering kills its thread timers
    EXPECT_EQ(managers.timers->GetTimerCount(), 0);
    // Runs past another period after the release; a timer left behind would now tick for a window
    // that is gone.
    time.clock.AdvanceMs(100);
    usertest::DrainQueue();
}

TEST_F(Registry, ActiveWindowIsPerThread) {
    HWND fake = host.GetHwnd();
    EXPECT_EQ(DxSetThreadActiveWnd(fake), nullptr);
    EXPECT_EQ(DxGetThreadActiveWnd(), fake);
    // Starts with a value other than null, so the null checked below must have been written by the
    // other thread. The join has to come before that check.
    HWND seen = fake;
    std::thread other([&] { seen = DxGetThreadActiveWnd(); });
    other.join();
    EXPECT_EQ(seen, nullptr);
    // Setting returns the previous window of this thread, still unchanged by the other one, and
    // clears it for the tests that follow.
    EXPECT_EQ(DxSetThreadActiveWnd(nullptr), fake);
    DxLockPaint();
    DxUnlockPaint();
}

} // namespace
