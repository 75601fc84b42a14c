// Manual- and auto-reset events.
#include <platform/sync.h>

namespace plat {

void Event::Set() {
    // Notified under the lock: a woken waiter may destroy the event as soon as its wait returns.
    // Every waiter re-checks; an auto-reset signal is consumed by the first one only.
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_cv.notify_all();
    }
    detail::AnnounceSignal(static_cast<const KernelObject*>(this)); // its SignalKey()
}

void Event::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

DWORD Event::Wait(DWORD milliseconds) {
    const bool signalled = detail::WaitOn(m_mutex, m_cv, milliseconds, [this] {
        if (!m_set)
            return false;
        if (!m_manual)
            m_set = false;
        return true;
    });
    return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

} // namespace plat

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
    return plat::ToHandle(new plat::Event(manualReset != FALSE, initialState != FALSE));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    return plat::ToHandle(new plat::Event(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    plat::Event* e = plat::HandleAs<plat::Event>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    plat::Event* e = plat::HandleAs<plat::Event>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Reset();
    return TRUE;
}
