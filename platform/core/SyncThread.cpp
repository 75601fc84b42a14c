// Worker threads with a start latch, waitable handles and small stable thread ids.
#include <platform/sync.h>

#include <atomic>
#include <pthread.h>

static_assert(sizeof(pthread_t) <= sizeof(unsigned long),
              "the handle keeps pthread_t in an unsigned long");

namespace plat {
namespace {

// Starts at 1, because 0 means "no id yet" in t_threadId and "no owner" in a Mutex.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() {
    // Relaxed order is enough: the ids need only be distinct.
    return g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Shared by the Thread object and the running thread; whichever lets go last frees it.
struct Thread::State {
    Routine routine;
    // Manual reset, so that every wait succeeds once the thread has ended, however many there are.
    Event done{true, false};
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
    DWORD id = 0;

    // The start latch.
    std::mutex latchLock;
    std::condition_variable latch;
    DWORD suspendCount = 0;
    bool abandoned = false; // the handle went away before the thread was ever resumed
};

namespace {

void* ThreadMain(void* arg) {
    // The thread keeps its own reference: the handle may be closed while it runs.
    std::shared_ptr<Thread::State> state(*static_cast<std::shared_ptr<Thread::State>*>(arg));
    // The constructor allocated this pointer for the hand-over, and the new thread owns it from
    // here.
    delete static_cast<std::shared_ptr<Thread::State>*>(arg);
    // Set before the routine runs, so GetCurrentThreadId inside it returns the id that the creator
    // sees.
    t_threadId = state->id;
    bool run;
    {
        std::unique_lock lock(state->latchLock);
        // The condition is checked before sleeping, so a Resume that came earlier is not lost.
        state->latch.wait(lock, [&] { return state->suspendCount == 0 || state->abandoned; });
        run = !state->abandoned;
    }
    DWORD code = 0;
    if (run)
        code = state->routine();
    // The order matters: the routine's captures are destroyed and the exit code is stored before
    // `done` is set, so a woken waiter reads the final code and not STILL_ACTIVE.
    state->routine = nullptr;
    state->exitCode.store(code);
    state->done.Set();
    return nullptr;
}

} // namespace

Thread::Thread(Routine routine, bool suspended, size_t stackSize) {
    auto state = std::make_shared<State>();
    state->routine = std::move(routine);
    state->id = NewThreadId();
    state->suspendCount = suspended ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t defaultSize = 0;
    pthread_attr_getstacksize(&attr, &defaultSize);
    // A request can only raise the size; 0 or anything below the default keeps the default.
    if (stackSize > defaultSize)
        pthread_attr_setstacksize(&attr, stackSize);
    auto* arg = new std::shared_ptr<State>(state);
    pthread_t native{};
    const int rc = pthread_create(&native, &attr, &ThreadMain, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread took the pointer over, so it is freed here. m_state stays empty, which the
        // other methods treat as "never started".
        delete arg;
        return;
    }
    m_state = std::move(state);
    m_id = m_state->id;
    m_native = static_cast<unsigned long>(native);
}

Thread::~Thread() {
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->latchLock);
        // A thread still held at the latch would otherwise wait forever; it now ends without
        // running its routine.
        if (m_state->suspendCount != 0) {
            m_state->abandoned = true;
            m_state->latch.notify_all();
        }
    }
    // A started thread has to be joined or detached once, or its resources are never given back. A
    // thread cannot join itself, hence the comparison.
    const pthread_t native = static_cast<pthread_t>(m_native);
    // A finished thread is joined (it only has its last steps left); a running one goes on alone.
    if (m_state->done.IsSet() && !pthread_equal(native, pthread_self()))
        pthread_join(native, nullptr);
    else
        pthread_detach(native);
}

DWORD Thread::Resume() {
    if (!m_state)
        return static_cast<DWORD>(-1);
    std::lock_guard lock(m_state->latchLock);
    const DWORD previous = m_state->suspendCount;
    // Testing `previous` keeps the unsigned count from wrapping below zero. A thread created
    // suspended returns 1 on the first call and starts; later calls return 0.
    if (previous > 0 && --m_state->suspendCount == 0)
        m_state->latch.notify_all();
    return previous;
}

DWORD Thread::Wait(DWORD milliseconds) {
    if (!m_state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Waits for the event and does not join, so it can time out and be repeated.
    return m_state->done.Wait(milliseconds);
}

// The end of the thread is announced by `done` under its own key, so a listener has to register
// that key and not the address of this object.
const void* Thread::SignalKey() const {
    return m_state ? m_state->done.SignalKey() : this;
}

DWORD Thread::ExitCode() const {
    return m_state ? m_state->exitCode.load() : STILL_ACTIVE;
}

} // namespace plat

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread =
        std::make_unique<plat::Thread>([routine, parameter] { return routine(parameter); },
                                       (creationFlags & CREATE_SUSPENDED) != 0, stackSize);
    // On failure the unique_ptr deletes the object, and no handle is given out.
    if (!thread->Started()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Unless it was created suspended, the thread may already be running before the id is stored
    // here.
    if (threadId)
        *threadId = thread->Id();
    return plat::ToHandle(thread.release());
}

DWORD ResumeThread(HANDLE thread) {
    plat::Thread* t = plat::HandleAs<plat::Thread>(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return t->Resume();
}

// Checks the handle only; the priority has no effect.
BOOL SetThreadPriority(HANDLE thread, int) {
    if (!plat::HandleAs<plat::Thread>(thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    plat::Thread* t = plat::HandleAs<plat::Thread>(thread);
    if (!t || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = t->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // Threads not started through Thread, such as the main one, get their id on the first call,
    // from the same counter and so without clashes.
    if (plat::t_threadId == 0)
        plat::t_threadId = plat::NewThreadId();
    return plat::t_threadId;
}

// Returns the new value, as callers that count references expect.
LONG InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
