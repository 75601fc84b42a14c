/*
 * Puts the Windows tick, counter and sleep functions on top of one replaceable clock that counts
 * microseconds. They ask Clock() on every call, so a clock installed with SetClock takes effect at
 * once, and the monotonic system clock serves when none is set. ManualClock notifies registered
 * listeners when it is advanced.
 */
#include <platform/clock.h>

#include <algorithm>
#include <mutex>
#include <time.h>
#include <vector>

namespace plat {
namespace {

class SteadyClockImpl final : public IClock {
public:
    uint64_t NowMicros() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1'000'000u +
               static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    }
    void SleepMicros(uint64_t micros) override {
        timespec ts{static_cast<time_t>(micros / 1'000'000u),
                    static_cast<long>((micros % 1'000'000u) * 1000u)};
        // On an interruption nanosleep writes the remaining time back into ts, so the loop sleeps
        // only the rest.
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
};

std::atomic<IClock*> g_clock{nullptr};

struct Listener {
    ClockListener fn;
    void* context;
};
std::mutex g_listenersLock;
std::vector<Listener> g_listeners;

} // namespace

IClock& SteadyClock() {
    static SteadyClockImpl clock;
    return clock;
}

IClock& Clock() {
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : SteadyClock();
}

void SetClock(IClock* clock) {
    // Storing null brings back the steady clock.
    g_clock.store(clock, std::memory_order_release);
}

void ManualClock::Advance(uint64_t micros) {
    MoveQuietly(micros);
    WakeWaiters();
}

void ManualClock::WakeWaiters() {
    std::vector<Listener> copy;
    {
        std::lock_guard lock(g_listenersLock);
        copy = g_listeners;
    }
    // The callbacks run on a copy with the lock released, so they can add or remove listeners
    // without deadlock; such changes count from the next wake.
    for (auto& l : copy)
        l.fn(l.context);
}

void AddClockListener(ClockListener listener, void* context) {
    std::lock_guard lock(g_listenersLock);
    g_listeners.push_back({listener, context});
}

void RemoveClockListener(ClockListener listener, void* context) {
    std::lock_guard lock(g_listenersLock);
    std::erase_if(g_listeners,
                  [&](const Listener& l) { return l.fn == listener && l.context == context; });
}

} // namespace plat

DWORD GetTickCount() {
    // The cast wraps to zero after 2^32 milliseconds, about 49.7 days.
    return static_cast<DWORD>(plat::Clock().NowMicros() / 1000u);
}

ULONGLONG GetTickCount64() {
    return plat::Clock().NowMicros() / 1000u;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter)
        return FALSE;
    counter->QuadPart = static_cast<LONGLONG>(plat::Clock().NowMicros());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency)
        return FALSE;
    // Must match the unit of QueryPerformanceCounter, which is microseconds.
    frequency->QuadPart = 1'000'000;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    plat::Clock().SleepMicros(static_cast<uint64_t>(milliseconds) * 1000u);
}
