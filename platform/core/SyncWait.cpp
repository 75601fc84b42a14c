// The timed wait under every waitable object, measured on the platform clock.
#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace plat::detail {
namespace {

// Waiters on a manual clock: each clock advance wakes them so that they re-check their deadline.
struct ManualWaiter {
    // Both pointers are borrowed from the WaitOnManualClock call that registered them; it takes
    // its entry out before it returns.
    std::mutex* mutex;
    std::condition_variable* cv;
};

std::mutex g_waitersLock;
std::vector<ManualWaiter> g_waiters;

// Takes the registry lock first and a waiter's mutex second, so whoever advances the clock must
// hold neither. WaitOnManualClock keeps to this order by not holding the two together.
void WakeManualWaiters(void*) {
    std::lock_guard registry(g_waitersLock);
    for (const ManualWaiter& w : g_waiters) {
        // Taking the waiter's lock closes the gap between its deadline check and its sleep.
        std::lock_guard lock(*w.mutex);
        w.cv->notify_all();
    }
}

void EnsureClockListener() {
    static std::once_flag once;
    std::call_once(once, [] { AddClockListener(&WakeManualWaiters, nullptr); });
}

bool WaitOnManualClock(IClock& clock, std::mutex& mutex, std::condition_variable& cv,
                       DWORD milliseconds, const std::function<bool()>& ready) {
    EnsureClockListener();
    // Widened before multiplying: in 32 bits the product would wrap beyond 4,294,967 ms.
    const uint64_t deadline = clock.NowMicros() + static_cast<uint64_t>(milliseconds) * 1000u;
    {
        // Registered before the first deadline check, so an advance that comes after that check
        // finds this waiter.
        std::lock_guard registry(g_waitersLock);
        g_waiters.push_back({&mutex, &cv});
    }
    bool result = false;
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // Tested before the deadline, so a condition met just as time runs out still counts as
            // success.
            if (ready()) {
                result = true;
                break;
            }
            if (clock.NowMicros() >= deadline)
                break;
            cv.wait(lock);
        }
    }
    std::lock_guard registry(g_waitersLock);
    // Several threads may wait on the same pair. Their entries are equal, so removing the first
    // match keeps the count right.
    auto it = std::find_if(g_waiters.begin(), g_waiters.end(),
                           [&](const ManualWaiter& w) { return w.mutex == &mutex && w.cv == &cv; });
    if (it != g_waiters.end())
        g_waiters.erase(it);
    return result;
}

} // namespace

size_t ManualClockWaiters() {
    std::lock_guard registry(g_waitersLock);
    return g_waiters.size();
}

bool WaitOn(std::mutex& mutex, std::condition_variable& cv, DWORD milliseconds,
            const std::function<bool()>& ready) {
    // INFINITE and 0 need no clock advance to finish. With 0 the code below tests `ready` and
    // returns at once.
    if (milliseconds != INFINITE && milliseconds != 0) {
        IClock& clock = Clock();
        if (clock.IsManual())
            return WaitOnManualClock(clock, mutex, cv, milliseconds, ready);
    }
    std::unique_lock lock(mutex);
    if (milliseconds == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return cv.wait_until(lock, deadline, ready);
}

} // namespace plat::detail
