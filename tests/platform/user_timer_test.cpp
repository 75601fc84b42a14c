// Timers on the manual clock: WM_TIMER only when the queue is otherwise empty, one pending per
// timer however late the loop is, restarts, thread timers with a TIMERPROC.

#include "platform/user_test_support.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using usertest::TestWindow;

namespace {

// Checks when timers fire, on a clock that the tests move by hand, so due times are exact and
// nothing has to sleep. A test sets timers, advances the clock and then either peeks WM_TIMER out
// without dispatching, to count it, or dispatches it, to reach a window procedure or a TIMERPROC.
// Two tests at the end block this thread in a wait while another advances the clock, which it does
// only after a ReportingPump has signalled that the wait has begun. The queue is drained around
// every test.
class UserTimer : public ::testing::Test {
protected:
    void SetUp() override { usertest::DrainQueue(); }
    void TearDown() override { usertest::DrainQueue(); }
    // Being a member, it installs the manual clock before SetUp runs and removes it after
    // TearDown, so both drains run on manual time.
    usertest::ManualClockScope time;

    // Removes and counts the WM_TIMER messages ready now (without dispatching).
    std::vector<UINT_PTR> TakeTimers(HWND filter = nullptr) {
        std::vector<UINT_PTR> ids;
        MSG msg;
        // The range of one message leaves everything else in the queue. The loop ends because a
        // timer just taken is not due again until the clock moves, and nothing moves it here.
        while (PeekMessageW(&msg, filter, WM_TIMER, WM_TIMER, PM_REMOVE))
            ids.push_back(msg.wParam);
        return ids;
    }
};

struct CoalesceCase {
    const char* name;
    UINT period;
    std::vector<uint64_t> advancesMs; // the loop takes what is ready after each advance
    // One count for each advance, so both lists have the same length.
    std::vector<size_t> expectedCounts;
};
void PrintTo(const CoalesceCase& c, std::ostream* os) {
    *os << c.name;
}

class UserTimerCoalescing : public UserTimer, public ::testing::WithParamInterface<CoalesceCase> {};

TEST_P(UserTimerCoalescing, AtMostOneWmTimerIsPendingPerTimer) {
    const auto& c = GetParam();
    TestWindow w;
    // For a window timer SetTimer returns the id it was given.
    ASSERT_EQ(SetTimer(w.hwnd(), 3, c.period, nullptr), 3u);
    std::vector<size_t> counts;
    for (uint64_t ms : c.advancesMs) {
        time.clock.AdvanceMs(ms);
        counts.push_back(TakeTimers().size());
    }
    EXPECT_EQ(counts, c.expectedCounts);
}

// In LongDelayGivesOne the jump of 1000 ms spans ten periods but gives one message, and the next
// is due at 1100 ms: nothing after 99 ms more, one after the last 1. In ShortPeriodsClampedToTenMs
// a period of 1 is raised to 10, so the first 5 ms give nothing and the next 5 give one.
INSTANTIATE_TEST_SUITE_P(
    Table, UserTimerCoalescing,
    ::testing::Values(CoalesceCase{"NotBeforeThePeriod", 100, {99, 1, 99, 1}, {0, 1, 0, 1}},
                      CoalesceCase{"LongDelayGivesOne", 100, {1000, 0, 99, 1}, {1, 0, 0, 1}},
                      CoalesceCase{"ShortPeriodsClampedToTenMs", 1, {5, 5, 10}, {0, 1, 1}},
                      CoalesceCase{"SteadyTicks", 40, {40, 40, 40, 40}, {1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserTimer, ResettingRestartsThePeriod) {
    TestWindow w;
    SetTimer(w.hwnd(), 1, 100, nullptr);
    time.clock.AdvanceMs(90);
    SetTimer(w.hwnd(), 1, 100, nullptr);
    // 110 ms after the first SetTimer but only 20 after the second, so nothing is due. The 80 ms
    // that follow complete the new 100.
    time.clock.AdvanceMs(20);
    EXPECT_TRUE(TakeTimers().empty());
    time.clock.AdvanceMs(80);
    EXPECT_EQ(TakeTimers(), (std::vector<UINT_PTR>{1}));
    SetTimer(w.hwnd(), 1, 500, nullptr); // a new period as well
    time.clock.AdvanceMs(499);
    EXPECT_TRUE(TakeTimers().empty());
    time.clock.AdvanceMs(1);
    EXPECT_EQ(TakeTimers().size(), 1u);
}

TEST_F(UserTimer, TimerWaitsForPostedMessagesAndPeekWithoutRemoveLeavesIt) {
    TestWindow w;
    SetTimer(w.hwnd(), 9, 50, nullptr);
    PostMessageW(w.hwnd(), WM_USER, 0, 0);
    // Past the period of 50 ms, so the post and the timer are both ready; the post must come
    // first.
    time.clock.AdvanceMs(60);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // Two looks give the same timer, so peeking without removal does not use it up.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(msg.hwnd, w.hwnd());
        EXPECT_EQ(msg.wParam, 9u);
    }
    EXPECT_EQ(TakeTimers().size(), 1u);
}

TEST_F(UserTimer, KillTimerAndDestroyWindowStopTimers) {
    auto w = std::make_unique<TestWindow>();
    HWND hwnd = w->hwnd();
    SetTimer(hwnd, 1, 10, nullptr);
    SetTimer(hwnd, 2, 10, nullptr);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    // The first call removed the timer, so there is none left to stop and this one reports
    // failure.
    EXPECT_FALSE(KillTimer(hwnd, 1));
    // Both periods have passed, but only timer 2 is still set.
    time.clock.AdvanceMs(10);
    EXPECT_EQ(TakeTimers(), (std::vector<UINT_PTR>{2}));
    // Destroying the window ends timer 2 without a KillTimer, so the next 100 ms bring nothing.
    w.reset();
    time.clock.AdvanceMs(100);
    EXPECT_TRUE(TakeTimers().empty());
}

TEST_F(UserTimer, EarliestTimerComesFirstAndEachWindowHasItsOwnIds) {
    TestWindow a, b;
    SetTimer(a.hwnd(), 1, 30, nullptr);
    SetTimer(b.hwnd(), 1, 20, nullptr);
    // Both timers are due now, b's since 20 ms and a's only just. Timer b comes first although it
    // was set second, so the due time decides. Both use id 1, and neither replaces the other.
    time.clock.AdvanceMs(30);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b.hwnd());
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a.hwnd());
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserTimer, DispatchOfAWindowTimerReachesTheProcedureWithTheId) {
    std::vector<WPARAM> ids;
    TestWindow w([&](HWND, UINT m, WPARAM id, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER)
            ids.push_back(id);
        return std::nullopt;
    });
    SetTimer(w.hwnd(), 77, 10, nullptr);
    time.clock.AdvanceMs(10);
    // The drain dispatches what it takes, and that is how the timer reaches the handler.
    usertest::DrainQueue();
    EXPECT_EQ(ids, (std::vector<WPARAM>{77}));
}

// Global because a TIMERPROC is a plain function pointer and cannot carry state of its own. The
// test that uses it clears it first.
std::vector<std::pair<HWND, UINT_PTR>> g_procCalls;
void CALLBACK RecordingTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
    g_procCalls.emplace_back(hwnd, id);
}
// Only its address is used, as the lParam of a posted WM_TIMER; being run at all is the failure.
void CALLBACK NeverCalled(HWND, UINT, UINT_PTR, DWORD) {
    ADD_FAILURE() << "forged timer ran";
}

TEST_F(UserTimer, ThreadTimerWithATimerProc) {
    g_procCalls.clear();
    // Without a window the id passed in does not name the timer: a new id is returned, and 0 would
    // mean failure.
    UINT_PTR id = SetTimer(nullptr, 0, 50, &RecordingTimerProc);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(SetTimer(nullptr, id, 50, &RecordingTimerProc), id); // a live id is restarted
    UINT_PTR other = SetTimer(nullptr, 12345, 50, &RecordingTimerProc);
    EXPECT_NE(other, 12345u); // an unknown id is not taken over
    // Stops the second timer so that only `id` comes due below.
    KillTimer(nullptr, other);
    time.clock.AdvanceMs(50);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    // lParam carries the procedure. With a null window, that is what the dispatch has to call.
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&RecordingTimerProc));
    DispatchMessageW(&msg);
    EXPECT_EQ(g_procCalls, (std::vector<std::pair<HWND, UINT_PTR>>{{nullptr, id}}));
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(UserTimer, ForgedWmTimerDoesNotCallArbitraryCode) {
    // No timer was set here, so the address in lParam belongs to no live timer and the dispatch
    // must return 0 without calling it.
    ASSERT_TRUE(PostThreadMessageW(plat::CurrentThreadIdForQueue(), WM_TIMER, 1,
                                   reinterpret_cast<LPARAM>(&NeverCalled)));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageW(&msg), 0);
}

TEST_F(UserTimer, ExceptionInATimerProcIsContained) {
    // A lambda without captures converts to the function pointer SetTimer wants. The exception
    // must stop inside DispatchMessage, as it does for window procedures.
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { throw 1; });
    time.clock.AdvanceMs(10);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NO_THROW(DispatchMessageW(&msg));
    KillTimer(nullptr, id);
}

// A loop blocked in GetMessage wakes when another thread advances the manual clock past a timer.
TEST_F(UserTimer, ClockAdvanceWakesABlockedLoop) {
    std::vector<WPARAM> ids;
    TestWindow w([&](HWND, UINT m, WPARAM id, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER) {
            ids.push_back(id);
            // Ends the loop after the first timer, so a second id in the list would mean one
            // dispatch too many.
            PostQuitMessage(0);
        }
        return std::nullopt;
    });
    SetTimer(w.hwnd(), 5, 1000, nullptr);
    std::latch waiting(1);
    // Installed on this thread before its loop starts, so the first wait inside GetMessage is what
    // releases the advancing thread.
    plat::InstallThreadPump(std::make_unique<usertest::ReportingPump>(waiting));
    std::thread advancer([&] {
        waiting.wait();
        // Stops 1 ms short of the period, so the loop must keep waiting; the next step reaches
        // 1000 ms.
        time.clock.AdvanceMs(999);
        time.clock.AdvanceMs(1);
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    advancer.join();
    EXPECT_EQ(ids, (std::vector<WPARAM>{5}));
    // The clock has moved by 1000 ms, which is 1,000,000 microseconds; the other million is where
    // the manual clock starts.
    EXPECT_EQ(plat::Clock().NowMicros(), 1'000'000u + 1'000'000u);
}

TEST_F(UserTimer, WaitMessageTimeoutOnTheManualClock) {
    // With a timeout of 0 the call only reports whether anything is waiting: FALSE for the empty
    // queue, TRUE once a message is posted.
    EXPECT_FALSE(plat::WaitMessageTimeout(0));
    PostMessageW(nullptr, WM_USER, 0, 0);
    EXPECT_TRUE(plat::WaitMessageTimeout(0));
    usertest::DrainQueue();

    std::latch waiting(1);
    plat::InstallThreadPump(std::make_unique<usertest::ReportingPump>(waiting));
    std::thread advancer([&] {
        waiting.wait();
        // Advances by exactly the timeout, so the wait must end when its deadline is reached, with
        // no message to return for.
        time.clock.AdvanceMs(10'000);
    });
    EXPECT_FALSE(plat::WaitMessageTimeout(10'000)); // returns when the time is up, not before
    advancer.join();
}

} // namespace
