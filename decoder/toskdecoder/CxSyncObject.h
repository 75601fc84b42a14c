// The library's own synchronisation objects: a base over one waitable handle, a semaphore, a
// mutex, an event, a critical section, and scoped single and multiple locks. The channel picture
// lock is a CxMutex; the channel queues and the player's audio list are guarded by
// CxCriticalSections; CxSemaphore, CxEvent and CxMultiLock complete the family for callers that
// need them.
#pragma once

#include <platform/sync.h>
#include <platform/types.h>

#include <cstdint>
#include <memory>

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

// Holds several objects (those with a handle: not critical sections) for a scope: all of them,
// or whichever comes first. Eight fit in place; more go on the heap.
class CxMultiLock {
public:
    // lockNow: lock all of them at once without a time limit.
    CxMultiLock(CxSyncObject* const* objects, uint32_t count, BOOL lockNow = FALSE);
    ~CxMultiLock() { Unlock(); }
    CxMultiLock(const CxMultiLock&) = delete;
    CxMultiLock& operator=(const CxMultiLock&) = delete;

    // The wait's result: WAIT_OBJECT_0 (+ index without waitAll) marks the objects taken;
    // WAIT_OBJECT_0 + count is a message (wakeMask not 0, see MsgWaitForMultipleObjects);
    // WAIT_TIMEOUT, or WAIT_FAILED when an object has no handle or the count is 0.
    DWORD Lock(uint32_t milliseconds = INFINITE, BOOL waitAll = TRUE, DWORD wakeMask = 0);
    // Unlocks every object this lock holds; TRUE when it holds none afterwards.
    BOOL Unlock();
    BOOL Unlock(int32_t count, int32_t* previous);
    BOOL IsLocked(uint32_t index) const { return index < m_count && m_locked[index]; }

private:
    static constexpr uint32_t kInPlace = 8;
    CxSyncObject* m_objectsInPlace[kInPlace] = {};
    HANDLE m_handlesInPlace[kInPlace] = {};
    BOOL m_lockedInPlace[kInPlace] = {};
    CxSyncObject** m_objects = m_objectsInPlace;
    HANDLE* m_handles = m_handlesInPlace;
    BOOL* m_locked = m_lockedInPlace;
    std::unique_ptr<CxSyncObject*[]> m_objectsHeap;
    std::unique_ptr<HANDLE[]> m_handlesHeap;
    std::unique_ptr<BOOL[]> m_lockedHeap;
    uint32_t m_count = 0;
};

} // namespace tosk
