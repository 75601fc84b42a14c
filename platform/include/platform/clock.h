// The one source of time for the whole suite. Pacing, heartbeats, reconnects, timers and
// time-outs all read it, so a test can install a ManualClock and drive time by hand.
#pragma once

#include <platform/types.h>

#include <atomic>
#include <cstdint>

namespace plat {

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic time in microseconds from an arbitrary origin.
    virtual uint64_t NowMicros() const = 0;
    // Called by waits that want time to pass: the steady clock sleeps, a manual clock does not.
    virtual void SleepMicros(uint64_t micros) = 0;
    // True for clocks whose time only moves when a test advances it.
    virtual bool IsManual() const { return false; }
};

// The process clock: CLOCK_MONOTONIC and nanosleep.
IClock& SteadyClock();

// The clock in force (the steady clock unless a test installed another).
IClock& Clock();

// Installs a clock for the whole process; nullptr restores the steady clock. The clock must outlive
// its installation. Not meant to be switched while other threads read time.
void SetClock(IClock* clock);

// A clock that a test drives. Advance() wakes whoever waits on time (timers, pumps) through the
// listeners registered by the layer.
class ManualClock final : public IClock {
public:
    explicit ManualClock(uint64_t startMicros = 1'000'000) : m_now(startMicros) {}
    uint64_t NowMicros() const override { return m_now.load(); }
    void SleepMicros(uint64_t micros) override { Advance(micros); }
    bool IsManual() const override { return true; }
    void Advance(uint64_t micros);
    void AdvanceMs(uint64_t ms) { Advance(ms * 1000); }
    // Advance in two halves, for a test that makes something else happen at the new time before
    // the waits on the clock look at it: the time moves and nobody is woken; then the waiters
    // re-check their deadlines.
    void MoveQuietly(uint64_t micros) { m_now.fetch_add(micros); }
    void WakeWaiters();

private:
    std::atomic<uint64_t> m_now;
};

// Called after a manual clock moves; the message pumps use it to re-check their timers.
using ClockListener = void (*)(void* context);
void AddClockListener(ClockListener listener, void* context);
void RemoveClockListener(ClockListener listener, void* context);

} // namespace plat

// Milliseconds since start, wrapping at 32 bits as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);
