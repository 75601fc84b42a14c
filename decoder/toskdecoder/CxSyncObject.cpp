#include "decoder/toskdecoder/CxSyncObject.h"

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
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

BOOL CxSyncObject::Unlock(int32_t, int32_t*) {
    return TRUE;
}

CxSemaphore::CxSemaphore(LONG initial, LONG maximum) {
    m_handle = CreateSemaphoreW(nullptr, initial, maximum, nullptr);
}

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
    m_handle = CreateEventW(nullptr, manualReset, initialState, nullptr);
}

CxMutex::CxMutex(BOOL initialOwner) {
    m_handle = CreateMutexW(nullptr, initialOwner, nullptr);
}

BOOL CxMutex::Unlock() {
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
    if (!m_object || m_locked)
        return m_locked;
    m_locked = m_object->Lock(milliseconds);
    return m_locked;
}

BOOL CxSingleLock::Unlock() {
    if (m_object && m_locked) {
        if (m_object->Unlock())
            m_locked = FALSE;
    }
    return !m_locked;
}

} // namespace tosk
