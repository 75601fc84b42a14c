/*
 * Tests Win32-style locks, events, mutexes, threads and atomic counters, partly through handles
 * and partly through the plat::Event and plat::Thread objects directly. Blocking behaviour is
 * checked with zero waits, which poll a state without sleeping, or with helper threads that are
 * joined before their results are read. Timed waits mostly run on a manual clock: a test installs
 * ManualClockScope, starts a waiter, calls AwaitManualWaiters, and only then advances the time or
 * sets the event. That order matters, because time advanced before the wait has begun would not
 * count towards its deadline.
 */
#include <platform/clock.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Installs a manual clock for one test.
class ManualClockScope {
public:
    // The clock member is built before this body runs and destroyed after the destructor body, so
    // the installed pointer is valid for as long as it is in use. Declare the scope first in a
    // test, so that it outlives the objects that wait on the clock.
    explicit ManualClockScope(uint64_t start = 1'000'000) : clock(start) { plat::SetClock(&clock); }
    ~ManualClockScope() { plat::SetClock(nullptr); }
    plat::ManualClock clock;
};

// Spins (without timing) until `n` timed waits are parked on the manual clock.
void AwaitManualWaiters(size_t n) {
    // The comparison is "at least n", and there is no time limit: if a waiter never parks, the
    // test hangs here instead of failing.
    while (plat::detail::ManualClockWaiters() < n)
        std::this_thread::yield();
}

// Two entries need two leaves. After the first leave the depth goes from 2 to 1, so the section is
// still owned.
TEST(CriticalSection, RecursiveEntryByOneThread) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    // Still held once: another thread cannot enter.
    BOOL otherEntered = TRUE;
    // The probe has to run on another thread, since the owner would simply re-enter. Joining at
    // once orders the write to otherEntered before the read below, so a plain BOOL is enough.
    std::thread([&] { otherEntered = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherEntered);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        otherEntered = TryEnterCriticalSection(&cs);
        // Only the thread that entered may leave, so the release happens here and not in the main
        // thread. Without it the section would be deleted while held.
        if (otherEntered)
            LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherEntered);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    long counter = 0; // deliberately not atomic: the section guards it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                // Entering twice brings the recursion path under contention too; the section
                // becomes free for the other threads only after the second leave.
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads times 20000 rounds gives 80000; a smaller number means two increments overlapped
    // and one was lost.
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

struct EventCase {
    const char* name;
    BOOL manualReset;
    BOOL initialState;
    // The string is run from left to right on one event. For example "tSot" on an auto-reset
    // event: clear, so the wait times out; set; one wait succeeds and consumes the signal; the
    // next wait times out again.
    const char* ops; // S = SetEvent, R = ResetEvent, o = expect wait(0) signalled, t = timeout
};

class EventSemantics : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventSemantics, ZeroWaitsFollowResetRules) {
    const EventCase& c = GetParam();
    HANDLE e = CreateEventW(nullptr, c.manualReset, c.initialState, nullptr);
    ASSERT_NE(e, nullptr);
    int step = 0;
    // The step number counts from 0 and is printed on failure, to show which letter of ops went
    // wrong.
    for (const char* op = c.ops; *op; ++op, ++step) {
        switch (*op) {
        case 'S':
            ASSERT_TRUE(SetEvent(e));
            break;
        case 'R':
            ASSERT_TRUE(ResetEvent(e));
            break;
        case 'o':
            // On an auto-reset event this wait also changes the state, because success clears the
            // signal. The order of letters in ops therefore matters.
            EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << "step " << step;
            break;
        case 't':
            EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "step " << step;
            break;
        }
    }
    EXPECT_TRUE(CloseHandle(e));
}

// "SSot" shows that sets do not add up: two sets in a row still satisfy one wait. "oooRt" shows
// that waits leave a manual-reset event signalled until it is reset. The last argument turns the
// case name into the test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, EventSemantics,
    ::testing::Values(EventCase{"AutoInitiallySetIsConsumedOnce", FALSE, TRUE, "ot"},
                      EventCase{"AutoInitiallyClear", FALSE, FALSE, "tSot"},
                      EventCase{"AutoSetTwiceStillOneWake", FALSE, FALSE, "SSot"},
                      EventCase{"AutoResetClears", FALSE, FALSE, "SRt"},
                      EventCase{"ManualStaysSignalled", TRUE, TRUE, "oooRt"},
                      EventCase{"ManualSetAfterReset", TRUE, FALSE, "tSooRtSo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Event, AutoResetWakesEachWaiterWithItsOwnSignal) {
    plat::Event e(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            e.Wait(INFINITE);
            ++woken;
        });
    for (int i = 0; i < 3; ++i)
        e.Set(); // a Set may merge with one before it is consumed; keep setting until all woke
    // Three sets may release fewer than three waiters, so this loop goes on until the count itself
    // reaches 3. Stopping earlier could leave a thread in its infinite wait and block the joins
    // below.
    while (woken.load() < 3) {
        e.Set();
        std::this_thread::yield();
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    // Each wake consumed a signal: at most the trailing Set remains.
    e.Wait(0);
    // The wait before this one drains a signal that may or may not be left over, depending on
    // scheduling. After that the result is fixed: the event must be clear.
    EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
}

// No handshake is needed before SetEvent. A thread that starts waiting late still gets through,
// because a manual-reset event stays signalled.
TEST(Event, ManualSetReleasesAllWaiters) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    SetEvent(e);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 4);
    CloseHandle(e);
}

TEST(Event, TimedWaitEndsWhenManualClockPassesDeadline) {
    ManualClockScope scope;
    plat::Event e(false, false);
    // 0xDEAD differs from both wait results used here, so it means that the wait has not returned
    // yet.
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = e.Wait(500); });
    AwaitManualWaiters(1);
    // With a 500 ms wait, 499 ms leaves the deadline 1 ms away. The next advance lands exactly on
    // it, which must already count as expired.
    scope.clock.AdvanceMs(499);
    EXPECT_EQ(result.load(), 0xDEADu); // the deadline has not passed
    scope.clock.AdvanceMs(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    // A finished wait must take itself off the count; otherwise a later AwaitManualWaiters(1)
    // would return before its own waiter had parked.
    EXPECT_EQ(plat::detail::ManualClockWaiters(), 0u);
}

// The manual clock is never advanced here, so the 10 second timeout cannot end the wait and only
// the signal can.
TEST(Event, TimedWaitOnManualClockEndsBySignal) {
    ManualClockScope scope;
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForSingleObject(e, 10'000); });
    AwaitManualWaiters(1);
    SetEvent(e);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT); // consumed by the waiter
    CloseHandle(e);
}

// No ManualClockScope is installed, so these 1 ms waits run on real time.
TEST(Event, TimedWaitOnSteadyClockTimesOut) {
    plat::Event e(true, false);
    EXPECT_EQ(e.Wait(1), WAIT_TIMEOUT);
    e.Set();
    EXPECT_EQ(e.Wait(1), WAIT_OBJECT_0);
}

TEST(Handles, CallsOnWrongKindsFail) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    // Clearing the last error first proves that the code read below was set by SetEvent and is not
    // left from an earlier call.
    SetLastError(0);
    EXPECT_FALSE(SetEvent(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(nullptr));
    // ResumeThread normally returns the previous suspend count, so failure is reported as the
    // largest DWORD and not as 0.
    EXPECT_EQ(ResumeThread(m), static_cast<DWORD>(-1));
    CloseHandle(m);
}

TEST(Mutex, OwnedRecursivelyAndReleasedOnlyByOwner) {
    // Passing TRUE makes the creating thread the owner with a count of 1. The test then follows
    // the count: 2 after the wait, 1 after the first release, 0 after the second, and a third
    // release must fail.
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // owner re-enters: count 2
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 0);
        otherRelease = ReleaseMutex(m);
        // The last error belongs to the calling thread, so it is read inside the lambda and
        // carried out in a variable.
        otherError = GetLastError();
    }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(m));
    std::thread([&] { otherWait = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m)); // no longer owned
    std::thread([&] {
        otherWait = WaitForSingleObject(m, INFINITE);
        // The new owner releases the mutex itself, since the main thread is no longer allowed to.
        ReleaseMutex(m);
    }).join();
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
    CloseHandle(m);
}

struct StartProbe {
    // Atomic because the creating thread may read these fields while the new thread writes them.
    std::atomic<bool> ran{false};
    std::atomic<DWORD> seenId{0};
};

DWORD WINAPI ProbeRoutine(LPVOID p) {
    auto* probe = static_cast<StartProbe*>(p);
    // The id is stored before the flag, so whoever sees ran as true also sees the id.
    probe->seenId = GetCurrentThreadId();
    probe->ran = true;
    return 42;
}

TEST(Thread, SuspendedThreadWaitsForResume) {
    StartProbe probe;
    DWORD tid = 0;
    HANDLE h = CreateThread(nullptr, 0, &ProbeRoutine, &probe, CREATE_SUSPENDED, &tid);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_ABOVE_NORMAL));
    // A thread handle becomes signalled when the thread ends, so a suspended thread must time out
    // here and report STILL_ACTIVE below.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(probe.ran.load());
    // The result is the suspend count before the call: 1 for a thread created suspended. After the
    // thread has ended, the same call is expected to give 0.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.ran.load());
    EXPECT_EQ(probe.seenId.load(), tid);
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(ResumeThread(h), 0u);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(CloseHandle(h));
}

TEST(Thread, ImmediateThreadWithLargeStackRuns) {
    StartProbe probe;
    DWORD tid = 0;
    // 16u << 20 is 16777216 bytes, or 16 MiB of stack. With flags 0 the thread starts without a
    // ResumeThread.
    HANDLE h = CreateThread(nullptr, 16u << 20, &ProbeRoutine, &probe, 0, &tid);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.ran.load());
    EXPECT_EQ(probe.seenId.load(), tid);
    CloseHandle(h);
}

TEST(Thread, IdsAreSmallStableAndDistinct) {
    const DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD other = 0;
    // This thread is not made by CreateThread, yet it must also get a nonzero id of its own.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
    EXPECT_LT(other, 100000u);
}

// Sets an event when the last copy of the routine that owns it is gone.
struct SetOnDestroy {
    explicit SetOnDestroy(plat::Event* e) : event(e) {}
    ~SetOnDestroy() { event->Set(); }
    plat::Event* event;
};

TEST(Thread, ClosingNeverResumedThreadDoesNotRunIt) {
    plat::Event destroyed(true, false);
    std::atomic<bool> ran{false};
    {
        // Held through a shared_ptr because the routine may be copied: a plain SetOnDestroy would
        // set the event each time one copy died, not just at the last one.
        auto guard = std::make_shared<SetOnDestroy>(&destroyed);
        plat::Thread t(
            [&ran, guard] {
                ran = true;
                return DWORD{0};
            },
            true);
    }
    // The local guard and the Thread object are gone by now, so this returns once the routine's
    // own copy is destroyed. After that nothing can run the routine, and the check of ran is
    // final.
    EXPECT_EQ(destroyed.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(ran.load());
}

TEST(Thread, ClosingRunningThreadLetsItFinish) {
    plat::Event go(true, false);
    plat::Event finished(true, false);
    // Allocated with new and never deleted here: closing the handle gives up the test's ownership,
    // so t must not be used afterwards.
    auto* t = new plat::Thread(
        [&] {
            go.Wait(INFINITE);
            finished.Set();
            return DWORD{7};
        },
        false);
    EXPECT_TRUE(CloseHandle(plat::ToHandle(t))); // returns at once; the thread goes on
    // Set only after the close, so the thread is certain not to have finished when its handle goes
    // away.
    go.Set();
    EXPECT_EQ(finished.Wait(INFINITE), WAIT_OBJECT_0);
}

TEST(Thread, TimedJoinOnManualClock) {
    ManualClockScope scope;
    plat::Event go(true, false);
    HANDLE h = plat::ToHandle(new plat::Thread(
        [&] {
            go.Wait(INFINITE);
            return DWORD{1};
        },
        false));
    std::atomic<DWORD> result{0xDEAD};
    std::thread joiner([&] { result = WaitForSingleObject(h, 100); });
    AwaitManualWaiters(1);
    scope.clock.AdvanceMs(100);
    joiner.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    // The thread is held back until the join has timed out. Released earlier, it could end first
    // and the timed join would succeed.
    go.Set();
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST(Interlocked, IncrementAndDecrementReturnNewValue) {
    LONG volatile v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&v);
        });
    for (auto& t : threads)
        t.join();
    // The value is back at 5 after one step up and one down, and 4 times 10000 increments bring it
    // to 40005. The volatile keyword alone would not prevent lost updates.
    EXPECT_EQ(v, 40005);
}

} // namespace
