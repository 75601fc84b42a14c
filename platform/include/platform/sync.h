// Threads and waits: critical sections, events, mutexes and threads in the Win32 shape, built on
// the small C++ classes plat::Event, plat::Mutex and plat::Thread.
//
// Timed waits measure their time-out on the platform clock (platform/clock.h): under a
// ManualClock a timed wait ends when a test advances the clock past its deadline, never by
// itself.
#pragma once

#include <platform/handle.h>
#include <platform/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// ---- Critical sections ---------------------------------------------------------------------

// Recursive: the owning thread may enter again and must leave as often as it entered.
struct CRITICAL_SECTION {
    alignas(std::recursive_mutex) unsigned char opaque[sizeof(std::recursive_mutex)];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// TRUE when the section was entered without waiting.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// ---- Threads, constants --------------------------------------------------------------------

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);

namespace plat {

namespace detail {
// Waits on `cv` until `ready` (called with `mutex` held; it may consume the state) returns true
// or `milliseconds` pass on the platform clock. Call without holding `mutex`. True when ready.
bool WaitOn(std::mutex& mutex, std::condition_variable& cv, DWORD milliseconds,
            const std::function<bool()>& ready);
// How many timed waits are parked on a manual clock (lets tests advance time only once a waiter
// has taken its deadline).
size_t ManualClockWaiters();

// Waits for several objects at once listen on one board: an object that becomes signalled (an
// event set, a semaphore or mutex released, a thread ended) tells the listeners of that object
// only. `object` is the object's KernelObject::SignalKey(), an address never dereferenced.
void AnnounceSignal(const void* object);
class SignalListener {
public:
    // Listens to the signals of `objects`; `wake` (may be empty) runs on each announcement of
    // one of them, for listeners that sleep elsewhere.
    explicit SignalListener(const std::vector<KernelObject*>& objects,
                            std::function<void()> wake = {});
    ~SignalListener();
    SignalListener(const SignalListener&) = delete;
    SignalListener& operator=(const SignalListener&) = delete;

    // Forgets earlier announcements: call before trying the objects.
    void Arm();
    // True once an announcement came after Arm.
    bool Signalled();
    // Waits until Signalled() or `milliseconds` pass.
    bool Wait(DWORD milliseconds);
    // Runs `undo` (giving back what a try took) without telling this listener itself.
    void Quietly(const std::function<void()>& undo);

    struct State;

private:
    State* m_state;
};

// The pieces of a wait for several objects, shared with the message wait.
// The objects behind the handles, checked; WAIT_FAILED (last error set) for bad arguments.
DWORD CollectWaitObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                         std::vector<KernelObject*>* objects);
// One try without waiting: WAIT_OBJECT_0 (+ index for any), WAIT_TIMEOUT with nothing taken, or
// WAIT_FAILED for an object that cannot be waited on.
DWORD TryWaitObjects(const std::vector<KernelObject*>& objects, bool waitAll,
                     SignalListener& listener);
// The platform clock's deadline of a time-out, and the milliseconds left to it (INFINITE: none).
uint64_t WaitDeadline(DWORD milliseconds);
DWORD MillisUntil(uint64_t deadline);
} // namespace detail

// A Win32-style event: manual reset (stays signalled until Reset) or auto reset (a successful
// wait consumes the signal and releases exactly one waiter).
class Event final : public KernelObject {
public:
    Event(bool manualReset, bool initialState) : m_manual(manualReset), m_set(initialState) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // WAIT_OBJECT_0 or WAIT_TIMEOUT.
    DWORD Wait(DWORD milliseconds) override;
    void UndoWait() override {
        if (!m_manual)
            Set();
    }
    bool IsSet() const;

private:
    const bool m_manual;
    bool m_set;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
};

// A Win32-style semaphore: a count between 0 and a maximum; a wait takes one when it is above 0.
class Semaphore final : public KernelObject {
public:
    Semaphore(LONG initial, LONG maximum) : m_count(initial), m_maximum(maximum) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    DWORD Wait(DWORD milliseconds) override;
    // Adds `count`; false (and no change) when that would pass the maximum.
    bool Release(LONG count, LONG* previous);
    void UndoWait() override { Release(1, nullptr); }

private:
    LONG m_count;
    const LONG m_maximum;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// A Win32-style mutex: owned by one thread, recursive; a wait acquires it. A named one (made by
// CreateMutexW with a name) also holds the name between processes (platform/user/InstanceChannel).
class Mutex : public KernelObject {
public:
    explicit Mutex(bool initiallyOwned = false);
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    DWORD Wait(DWORD milliseconds) override;
    // False when the calling thread does not own the mutex.
    bool Release();
    void UndoWait() override { Release(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    DWORD m_owner = 0;
    DWORD m_count = 0;
};

// A worker thread. Created suspended, it does not run its routine until Resume(). Waiting on it
// ends when the routine has returned. Destroying the object never stops the thread: a running
// thread goes on detached, a thread that was never resumed ends without running its routine.
class Thread final : public KernelObject {
public:
    using Routine = std::function<DWORD()>;

    // stackSize 0 uses the default stack; a smaller request than the default is rounded up.
    Thread(Routine routine, bool suspended, size_t stackSize = 0);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the thread could not be created.
    bool Started() const { return m_state != nullptr; }
    // Lowers the suspend count; the routine starts when it reaches 0. Returns the previous count.
    DWORD Resume();
    DWORD Wait(DWORD milliseconds) override;
    // Its end is announced by the event that a wait on it waits for.
    const void* SignalKey() const override;
    // STILL_ACTIVE until the routine has returned, then its result.
    DWORD ExitCode() const;
    DWORD Id() const { return m_id; }

    // What the handle and the running thread share; defined where threads are made.
    struct State;

private:
    std::shared_ptr<State> m_state;
    DWORD m_id = 0;
    unsigned long m_native = 0;
};

} // namespace plat

// ---- Win32 calls ---------------------------------------------------------------------------

// Names are accepted and ignored: every event and mutex is private to the process.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// With a name the mutex also marks the name between this user's processes: a lock file in the
// user's runtime folder. When another process holds the name, the handle is a mutex of this
// process only and GetLastError is ERROR_ALREADY_EXISTS. Closing the handle gives the name up.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// NULL (ERROR_INVALID_PARAMETER) unless 0 <= initial <= maximum and maximum > 0.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, LPCWSTR name);
// FALSE (ERROR_TOO_MANY_POSTS) when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LPLONG previous);
BOOL ReleaseMutex(HANDLE mutex);

#define MAXIMUM_WAIT_OBJECTS 64
// Waits until one (waitAll FALSE: WAIT_OBJECT_0 + the lowest index signalled) or all of the
// objects (waitAll TRUE: taken together, WAIT_OBJECT_0) are signalled, or the time passes
// (WAIT_TIMEOUT). WAIT_FAILED for a count of 0 or above MAXIMUM_WAIT_OBJECTS, a handle that cannot
// be waited on, or a handle given twice with waitAll.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
// Returns the previous suspend count, (DWORD)-1 for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
// Accepted for compatibility; the scheduler's default policy is kept.
BOOL SetThreadPriority(HANDLE thread, int priority);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// A small number, stable for the life of the thread, never 0.
DWORD GetCurrentThreadId();

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
