// The lock of the shared code: a recursive critical section, and a lock held for the lifetime of
// a local object.
#pragma once

#include <platform/sync.h>

// Embedded by value in the object it guards. The owning thread may lock it again and must unlock
// it as often.
class CLockSection {
public:
    CLockSection() { InitializeCriticalSection(&m_section); }
    ~CLockSection() { DeleteCriticalSection(&m_section); }
    CLockSection(const CLockSection&) = delete;
    CLockSection& operator=(const CLockSection&) = delete;

    void Lock() { EnterCriticalSection(&m_section); }
    void Unlock() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

// Holds a section from construction to the end of the scope, or until Unlock() releases it early.
class CScopedSectionLock {
public:
    // `section` must not be NULL.
    explicit CScopedSectionLock(CLockSection* section) : m_section(section), m_held(true) {
        m_section->Lock();
    }
    ~CScopedSectionLock() { Unlock(); }
    CScopedSectionLock(const CScopedSectionLock&) = delete;
    CScopedSectionLock& operator=(const CScopedSectionLock&) = delete;

    // Releases the section once; later calls do nothing.
    void Unlock() {
        if (m_held) {
            m_section->Unlock();
            m_held = false;
        }
    }

private:
    CLockSection* m_section;
    bool m_held;
};
