// Waiting for several objects, and for objects or a message.
#include "platform/user_test_support.h"

#include <platform/clock.h>
#include <platform/sync.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Handles {
    HANDLE autoEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE manualEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 2, nullptr);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ~Handles() {
        for (HANDLE h : {autoEvent, manualEvent, semaphore, mutex})
            CloseHandle(h);
    }
};

// What a zero wait returns for a set of signalled objects, and what it leaves behind: an object
// that a wait for all could not take with the others keeps its state.
struct ImmediateCase {
    const char* name;
    bool setAuto, setManual, releaseSemaphore, holdMutexElsewhere;
    BOOL waitAll;
    DWORD expected;
    bool autoStillSet; // what a second zero wait on the auto-reset event alone sees
};
void PrintTo(const ImmediateCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitMultipleImmediate : public ::testing::TestWithParam<ImmediateCase> {};

TEST_P(WaitMultipleImmediate, ReturnsTheFirstOrAllAndUndoesPartialTakes) {
    const ImmediateCase& c = GetParam();
    Handles h;
    if (c.setAuto)
        SetEvent(h.autoEvent);
    if (c.setManual)
        SetEvent(h.manualEvent);
    if (c.releaseSemaphore)
        ReleaseSemaphore(h.semaphore, 1, nullptr);
    std::thread owner;
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (c.holdMutexElsewhere) {
        owner = std::thread([&] {
            WaitForSingleObject(h.mutex, INFINITE);
            SetEvent(held);
            WaitForSingleObject(release, INFINITE);
            ReleaseMutex(h.mutex);
        });
        WaitForSingleObject(held, INFINITE);
    }
    const HANDLE set[] = {h.autoEvent, h.manualEvent, h.semaphore, h.mutex};
    EXPECT_EQ(WaitForMultipleObjects(4, set, c.waitAll, 0), c.expected);
    EXPECT_EQ(WaitForSingleObject(h.autoEvent, 0) == WAIT_OBJECT_0, c.autoStillSet);
    SetEvent(release);
    if (owner.joinable())
        owner.join();
    CloseHandle(held);
    CloseHandle(release);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitMultipleImmediate,
    ::testing::Values(
        // Any: the lowest signalled index; the mutex is free and counts as signalled.
        ImmediateCase{"any_first_is_auto", true, true, false, false, FALSE, WAIT_OBJECT_0, false},
        ImmediateCase{"any_second", false, true, false, false, FALSE, WAIT_OBJECT_0 + 1, false},
        ImmediateCase{"any_mutex_only", false, false, false, false, FALSE, WAIT_OBJECT_0 + 3,
                      false},
        ImmediateCase{"any_none", false, false, false, true, FALSE, WAIT_TIMEOUT, false},
        // All: taken together, or nothing taken.
        ImmediateCase{"all_signalled", true, true, true, false, TRUE, WAIT_OBJECT_0, false},
        ImmediateCase{"all_but_semaphore", true, true, false, false, TRUE, WAIT_TIMEOUT, true},
        ImmediateCase{"all_but_mutex", true, true, true, true, TRUE, WAIT_TIMEOUT, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaitMultiple, RefusesBadArguments) {
    Handles h;
    const HANDLE twice[] = {h.autoEvent, h.autoEvent};
    const HANDLE withNull[] = {h.autoEvent, nullptr};
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, h.manualEvent);
    struct {
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
    } cases[] = {{0, twice, FALSE},
                 {2, twice, TRUE},
                 {2, withNull, FALSE},
                 {MAXIMUM_WAIT_OBJECTS + 1, tooMany.data(), FALSE},
                 {1, nullptr, FALSE}};
    for (const auto& c : cases)
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
    // The same handle twice is fine when any one will do.
    SetEvent(h.autoEvent);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

TEST(WaitMultiple, WakesWhenAnotherThreadSignalsAnyOrTheLastOfAll) {
    Handles h;
    const HANDLE pair[] = {h.autoEvent, h.semaphore};
    std::thread any(
        [&] { EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, INFINITE), WAIT_OBJECT_0 + 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReleaseSemaphore(h.semaphore, 1, nullptr);
    any.join();

    std::thread all(
        [&] { EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, INFINITE), WAIT_OBJECT_0); });
    SetEvent(h.autoEvent); // the waiter may take it and give it back while the count is 0
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReleaseSemaphore(h.semaphore, 1, nullptr);
    all.join();
    EXPECT_EQ(WaitForSingleObject(h.autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(h.semaphore, 0), WAIT_TIMEOUT);
}

TEST(WaitMultiple, TwoWaitersForAllShareOneEventWithoutLosingIt) {
    // Each waiter takes the event and gives it back while its own semaphore is empty; both must
    // still see it once their semaphore is released.
    Handles h;
    HANDLE second = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    const HANDLE first[] = {h.autoEvent, h.semaphore};
    const HANDLE other[] = {h.autoEvent, second};
    std::thread a(
        [&] { EXPECT_EQ(WaitForMultipleObjects(2, first, TRUE, INFINITE), WAIT_OBJECT_0); });
    std::thread b(
        [&] { EXPECT_EQ(WaitForMultipleObjects(2, other, TRUE, INFINITE), WAIT_OBJECT_0); });
    SetEvent(h.autoEvent);
    ReleaseSemaphore(h.semaphore, 1, nullptr);
    a.join();
    SetEvent(h.autoEvent);
    ReleaseSemaphore(second, 1, nullptr);
    b.join();
    CloseHandle(second);
}

TEST(WaitMultiple, TimesOutOnTheManualClockAndWhenAThreadEnds) {
    plat::ManualClock clock(1'000'000);
    plat::SetClock(&clock);
    Handles h;
    const HANDLE one[] = {h.autoEvent};
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForMultipleObjects(1, one, FALSE, 500); });
    while (plat::detail::ManualClockWaiters() < 1)
        std::this_thread::yield();
    clock.Advance(499'000);
    clock.Advance(2'000);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    plat::SetClock(nullptr);

    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 7; }, nullptr, 0, nullptr);
    const HANDLE withThread[] = {h.autoEvent, thread};
    EXPECT_EQ(WaitForMultipleObjects(2, withThread, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    CloseHandle(thread);
}

TEST(WaitMultiple, ASignalReachesOnlyTheListenersOfItsObject) {
    // A listener for the auto event and the semaphore; every other kind of object is signalled
    // around it and must neither mark it nor run its wake.
    Handles h;
    HANDLE other = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE otherSemaphore = CreateSemaphoreW(nullptr, 0, 100, nullptr);
    const HANDLE mine[] = {h.autoEvent, h.semaphore};
    std::vector<plat::KernelObject*> objects;
    ASSERT_EQ(plat::detail::CollectWaitObjects(2, mine, FALSE, &objects), WAIT_OBJECT_0);
    int wakes = 0;
    plat::detail::SignalListener listener(objects, [&] { ++wakes; });
    listener.Arm();
    for (int i = 0; i < 50; ++i) {
        SetEvent(other);
        SetEvent(h.manualEvent);
        ReleaseSemaphore(otherSemaphore, 1, nullptr);
        WaitForSingleObject(h.mutex, 0);
        ReleaseMutex(h.mutex);
    }
    EXPECT_EQ(wakes, 0);
    EXPECT_FALSE(listener.Signalled());
    EXPECT_FALSE(listener.Wait(0));

    SetEvent(h.autoEvent);
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(listener.Signalled());
    listener.Arm();
    ReleaseSemaphore(h.semaphore, 1, nullptr);
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(listener.Wait(INFINITE));
    CloseHandle(other);
    CloseHandle(otherSemaphore);
}

// A waiter for two objects while a third is signalled all the time: it still ends when its own
// objects are signalled, for any and for all.
struct NoiseCase {
    const char* name;
    BOOL waitAll;
    DWORD expected;
};
void PrintTo(const NoiseCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitMultipleAmidOtherSignals : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(WaitMultipleAmidOtherSignals, EndsOnItsOwnObjects) {
    const NoiseCase& c = GetParam();
    Handles h;
    const HANDLE pair[] = {h.autoEvent, h.semaphore};
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] {
        SetEvent(started);
        result = WaitForMultipleObjects(2, pair, c.waitAll, INFINITE);
    });
    WaitForSingleObject(started, INFINITE);
    for (int i = 0; i < 200; ++i)
        SetEvent(h.manualEvent);
    if (c.waitAll)
        SetEvent(h.autoEvent);
    for (int i = 0; i < 200; ++i)
        SetEvent(h.manualEvent);
    ReleaseSemaphore(h.semaphore, 1, nullptr);
    waiter.join();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(WaitForSingleObject(h.semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(started);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitMultipleAmidOtherSignals,
                         ::testing::Values(NoiseCase{"any", FALSE, WAIT_OBJECT_0 + 1},
                                           NoiseCase{"all", TRUE, WAIT_OBJECT_0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaitMultiple, AWaiterMayCloseWhatWokeItWhileTheSignalIsStillAnnounced) {
    // The waiter closes the event (and the thread handle) as soon as its wait ends, often while
    // the signalling thread is still telling the board.
    for (int round = 0; round < 300; ++round) {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE worker = CreateThread(
            nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
        const HANDLE set[] = {never, event};
        const HANDLE ends[] = {never, worker};
        std::thread waiter([&] {
            EXPECT_EQ(WaitForMultipleObjects(2, set, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
            CloseHandle(event);
            EXPECT_EQ(WaitForMultipleObjects(2, ends, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
            CloseHandle(worker);
        });
        SetEvent(event);
        ResumeThread(worker);
        waiter.join();
        CloseHandle(never);
    }
}

TEST(MsgWaitMultiple, EndsForAnObjectAMessageOrTheTime) {
    usertest::DrainQueue();
    Handles h;
    const HANDLE one[] = {h.autoEvent};
    // A message already queued ends the wait at once; without a wake mask it does not count.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, one, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, one, FALSE, 0, 0), WAIT_TIMEOUT);
    usertest::DrainQueue();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, one, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);

    // Another thread signals the object while this one sleeps in its queue.
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(h.autoEvent);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, one, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    signaller.join();

    // Another thread posts while this one waits for an object that never comes; count 0 waits
    // for messages only.
    const DWORD self = GetCurrentThreadId();
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostThreadMessageW(self, WM_USER + 2, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, one, FALSE, INFINITE, QS_POSTMESSAGE),
              WAIT_OBJECT_0 + 1);
    poster.join();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    usertest::DrainQueue();
}

} // namespace
