// Win32 mutexes: owned by a thread, recursive, acquired by a wait.
#include <platform/sync.h>

namespace plat {

// Starts at one, so the creator owes one Release.
Mutex::Mutex(bool initiallyOwned) {
    if (initiallyOwned) {
        m_owner = GetCurrentThreadId();
        m_count = 1;
    }
}

DWORD Mutex::Wait(DWORD milliseconds) {
    const DWORD self = GetCurrentThreadId();
    const bool acquired = detail::WaitOn(m_mutex, m_cv, milliseconds, [this, self] {
        // The test and the taking happen in one step. The owner passes without sleeping and only
        // raises the count.
        if (m_count != 0 && m_owner != self)
            return false;
        m_owner = self;
        ++m_count;
        return true;
    });
    return acquired ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool Mutex::Release() {
    {
        std::lock_guard lock(m_mutex);
        // Only the owner may release; a free mutex is refused as well.
        if (m_count == 0 || m_owner != GetCurrentThreadId())
            return false;
        // After two waits by the owner the count is 2; the first Release leaves 1 and wakes
        // nobody.
        if (--m_count != 0)
            return true;
        m_owner = 0;
        m_cv.notify_all(); // under the lock, as for events
    }
    // Reaches threads that wait for several objects, which do not sleep on m_cv.
    detail::AnnounceSignal(static_cast<const KernelObject*>(this)); // its SignalKey()
    return true;
}

namespace user {
HANDLE OpenNamedMutex(bool initialOwner, LPCWSTR name); // InstanceChannel.cpp
}

} // namespace plat

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    // An empty name counts as no name.
    if (name && name[0])
        return plat::user::OpenNamedMutex(initialOwner != FALSE, name);
    return plat::ToHandle(new plat::Mutex(initialOwner != FALSE));
}

BOOL ReleaseMutex(HANDLE mutex) {
    plat::Mutex* m = plat::HandleAs<plat::Mutex>(mutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!m->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
