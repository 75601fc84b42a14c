// Critical sections: a recursive mutex constructed in the caller's CRITICAL_SECTION.
#include <platform/sync.h>

#include <new>

namespace {
// std::launder is needed because the pointer comes from the raw storage, not from the placement
// new.
std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque));
}
} // namespace

// The mutex lives inside the section, which must not be moved or copied afterwards.
void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    new (section->opaque) std::recursive_mutex();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    using std::recursive_mutex;
    // Ends the mutex only; the memory stays the caller's.
    MutexOf(section).~recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    MutexOf(section).lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    MutexOf(section).unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return MutexOf(section).try_lock() ? TRUE : FALSE;
}
