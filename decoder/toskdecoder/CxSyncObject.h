// The library's own synchronisation objects: a base over one waitable handle, a semaphore, a
// mutex, an event, a critical section, and a scoped single lock. The channel picture lock is a
// CxMutex; the channel queues and the player's audio list are guarded by CxCriticalSections;
// CxSemaphore and CxEvent complete the family for callers that need them.
#pragma once

#include <platform/sync.h>
#include <platform/types.h>

#include <cstdint>

namespace tosk {

class CxSyncObject {
public:
    CxSyncObject() = default;
    // Closes the handle.
    virtual ~CxSyncObject();
    CxSyncObject(const CxSyncObject&) = delete;
    CxSyncObject& operator=(const CxSyncObject&) = delete;

    // Waits for the handle: TRUE when it was acquired (or abandoned by its owner).
    virtual BOOL Lock(uint32_t milliseconds = INFINITE);
    virtual BOOL Unlock(int32_t count, int32_t* previous);
    virtual BOOL Unlock() = 0;

    HANDLE Handle() const { return m_handle; }

protected:
    HANDLE m_handle = nullptr;
};

class CxSemaphore final : public CxSyncObject {
public:
    CxSemaphore(LONG initial = 1, LONG maximum = 1);
    // Releases one count.
    BOOL Unlock() override;
    // Releases `count`, *previous (when given) receives the count before.
    BOOL Unlock(int32_t count, int32_t* previous) override;
};

class CxMutex final : public CxSyncObject {
public:
    explicit CxMutex(BOOL initialOwner = FALSE);
    BOOL Unlock() override;
    using CxSyncObject::Unlock;
};

// Lock waits for the event; Unlock does nothing (the event is set by its owner).
class CxEvent final : public CxSyncObject {
public:
    explicit CxEvent(BOOL initialState = FALSE, BOOL manualReset = FALSE);
    BOOL Unlock() override { return TRUE; }
    using CxSyncObject::Unlock;
    BOOL Set() { return m_handle && SetEvent(m_handle); }
    BOOL Reset() { return m_handle && ResetEvent(m_handle); }
};

// Recursive, like the section it wraps. Lock ignores the time and always enters.
class CxCriticalSection final : public CxSyncObject {
public:
    CxCriticalSection();
    ~CxCriticalSection() override;
    BOOL Lock(uint32_t milliseconds = INFINITE) override;
    BOOL Unlock() override;
    using CxSyncObject::Unlock;

private:
    CRITICAL_SECTION m_section;
};

// Holds one object locked for a scope.
class CxSingleLock {
public:
    // lockNow: lock at once without a time limit.
    explicit CxSingleLock(CxSyncObject* object, BOOL lockNow = FALSE);
    ~CxSingleLock() { Unlock(); }
    CxSingleLock(const CxSingleLock&) = delete;
    CxSingleLock& operator=(const CxSingleLock&) = delete;

    BOOL Lock(uint32_t milliseconds = INFINITE);
    // TRUE when no longer locked.
    BOOL Unlock();
    BOOL IsLocked() const { return m_locked; }

private:
    CxSyncObject* m_object;
    HANDLE m_handle;
    BOOL m_locked = FALSE;
};

} // namespace tosk
