// Counting semaphores.
#include <platform/sync.h>

namespace plat {

DWORD Semaphore::Wait(DWORD milliseconds) {
    const bool taken = detail::WaitOn(m_mutex, m_cv, milliseconds, [this] {
        // Testing and taking one unit is a single step, so two waiters cannot take the same unit.
        if (m_count <= 0)
            return false;
        --m_count;
        return true;
    });
    return taken ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool Semaphore::Release(LONG count, LONG* previous) {
    // Notified under the lock: a woken waiter may destroy the semaphore once its wait returns.
    {
        std::lock_guard lock(m_mutex);
        // Subtracting avoids an overflow that adding could cause. With a maximum of 5 and a count
        // of 3, releasing 2 passes and releasing 3 is refused, leaving the count and `previous`
        // untouched.
        if (count <= 0 || count > m_maximum - m_count)
            return false;
        if (previous)
            *previous = m_count;
        m_count += count;
        // Several units may have been added, so all waiters are woken and those that find none
        // sleep again.
        m_cv.notify_all();
    }
    detail::AnnounceSignal(static_cast<const KernelObject*>(this)); // its SignalKey()
    return true;
}

} // namespace plat

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR) {
    // An initial count of zero is allowed: waiters then block until the first release.
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return plat::ToHandle(new plat::Semaphore(initial, maximum));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LPLONG previous) {
    plat::Semaphore* s = plat::HandleAs<plat::Semaphore>(semaphore);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!s->Release(count, previous)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}
