/*
 * Wraps the platform's waitable objects and critical section behind one Lock and Unlock interface,
 * with scoped locks on top. The base class waits on and closes the handle, while derived classes
 * create it and decide what Unlock releases. The critical section has no handle, so it replaces
 * Lock as well and can be used in CxSingleLock but not in CxMultiLock.
 */
#include "decoder/toskdecoder/CxSyncObject.h"

#include <platform/user.h>

namespace tosk {

CxSyncObject::~CxSyncObject() {
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

BOOL CxSyncObject::Lock(uint32_t milliseconds) {
    if (!m_handle)
        return FALSE;
    const DWORD result = WaitForSingleObject(m_handle, milliseconds);
    // An abandoned mutex does belong to the waiting thread, so it counts as locked and must be
    // unlocked. A time-out or failed wait gives FALSE.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

BOOL CxSyncObject::Unlock(int32_t, int32_t*) {
    return TRUE;
}

CxSemaphore::CxSemaphore(LONG initial, LONG maximum) {
    m_handle = CreateSemaphoreW(nullptr, initial, maximum, nullptr);
}

// FALSE when the count is already at its maximum, as with the default 1 of 1 before any Lock.
BOOL CxSemaphore::Unlock() {
    return m_handle && ReleaseSemaphore(m_handle, 1, nullptr);
}

BOOL CxSemaphore::Unlock(int32_t count, int32_t* previous) {
    LONG before = 0;
    if (!m_handle || !ReleaseSemaphore(m_handle, count, &before))
        return FALSE;
    if (previous)
        *previous = before;
    return TRUE;
}

CxEvent::CxEvent(BOOL initialState, BOOL manualReset) {
    // CreateEventW takes the reset mode before the initial state, the reverse of this constructor.
    m_handle = CreateEventW(nullptr, manualReset, initialState, nullptr);
}

CxMutex::CxMutex(BOOL initialOwner) {
    m_handle = CreateMutexW(nullptr, initialOwner, nullptr);
}

BOOL CxMutex::Unlock() {
    // Fails when the calling thread does not own the mutex.
    return m_handle && ReleaseMutex(m_handle);
}

CxCriticalSection::CxCriticalSection() {
    InitializeCriticalSection(&m_section);
}

CxCriticalSection::~CxCriticalSection() {
    DeleteCriticalSection(&m_section);
}

BOOL CxCriticalSection::Lock(uint32_t) {
    EnterCriticalSection(&m_section);
    return TRUE;
}

BOOL CxCriticalSection::Unlock() {
    LeaveCriticalSection(&m_section);
    return TRUE;
}

CxSingleLock::CxSingleLock(CxSyncObject* object, BOOL lockNow)
    : m_object(object), m_handle(object ? object->Handle() : nullptr) {
    if (lockNow)
        Lock(INFINITE);
}

BOOL CxSingleLock::Lock(uint32_t milliseconds) {
    // A second Lock takes nothing more, so the single Unlock in the destructor stays enough even
    // for a recursive object.
    if (!m_object || m_locked)
        return m_locked;
    m_locked = m_object->Lock(milliseconds);
    return m_locked;
}

BOOL CxSingleLock::Unlock() {
    if (m_object && m_locked) {
        // If the object refuses, the lock still counts as held and FALSE is returned.
        if (m_object->Unlock())
            m_locked = FALSE;
    }
    return !m_locked;
}

CxMultiLock::CxMultiLock(CxSyncObject* const* objects, uint32_t count, BOOL lockNow)
    : m_count(objects ? count : 0) {
    // All three arrays move to the heap together, from the ninth object on.
    if (m_count > kInPlace) {
        m_objectsHeap = std::make_unique<CxSyncObject*[]>(m_count);
        m_handlesHeap = std::make_unique<HANDLE[]>(m_count);
        m_lockedHeap = std::make_unique<BOOL[]>(m_count);
        m_objects = m_objectsHeap.get();
        m_handles = m_handlesHeap.get();
        m_locked = m_lockedHeap.get();
    }
    for (uint32_t i = 0; i < m_count; ++i) {
        m_objects[i] = objects[i];
        m_handles[i] = objects[i] ? objects[i]->Handle() : nullptr;
        m_locked[i] = FALSE;
    }
    if (lockNow)
        Lock(INFINITE, TRUE, 0);
}

DWORD CxMultiLock::Lock(uint32_t milliseconds, BOOL waitAll, DWORD wakeMask) {
    if (m_count == 0)
        return WAIT_FAILED;
    // One entry without a handle fails the whole call before the wait, so nothing is taken.
    for (uint32_t i = 0; i < m_count; ++i)
        if (!m_handles[i])
            return WAIT_FAILED;
    const DWORD result =
        wakeMask ? MsgWaitForMultipleObjects(m_count, m_handles, waitAll, milliseconds, wakeMask)
                 : WaitForMultipleObjects(m_count, m_handles, waitAll, milliseconds);
    // With three objects and waitAll FALSE, a result of WAIT_OBJECT_0 + 1 marks only the second,
    // and a message, WAIT_OBJECT_0 + 3, marks none.
    if (result < WAIT_OBJECT_0 + m_count) {
        if (waitAll) {
            for (uint32_t i = 0; i < m_count; ++i)
                m_locked[i] = TRUE;
        } else {
            m_locked[result - WAIT_OBJECT_0] = TRUE;
        }
    }
    return result;
}

BOOL CxMultiLock::Unlock() {
    BOOL none = TRUE;
    for (uint32_t i = 0; i < m_count; ++i) {
        // A marked entry had a handle, so its object is not null. One that fails to unlock stays
        // marked and the loop goes on to the rest.
        if (m_locked[i] && m_objects[i]->Unlock())
            m_locked[i] = FALSE;
        none = none && !m_locked[i];
    }
    return none;
}

BOOL CxMultiLock::Unlock(int32_t count, int32_t* previous) {
    BOOL none = TRUE;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_locked[i] && m_objects[i]->Unlock(count, previous))
            m_locked[i] = FALSE;
        none = none && !m_locked[i];
    }
    return none;
}

} // namespace tosk
