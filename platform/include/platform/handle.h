// Kernel-object handles (HANDLE): events, mutexes, threads and files share one base so that
// CloseHandle and WaitForSingleObject work on any of them, as on Windows.
#pragma once

#include <platform/types.h>

namespace plat {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits until the object is signalled or `milliseconds` pass (INFINITE waits forever).
    // Returns WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (objects that cannot be waited on).
    virtual DWORD Wait(DWORD milliseconds) {
        (void)milliseconds;
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Gives back what a successful Wait took, for a wait for several objects that could not take
    // them all (an auto-reset event is set again, a semaphore count or a mutex released).
    virtual void UndoWait() {}
    // The address this object's signals are announced under to waits for several objects.
    virtual const void* SignalKey() const { return this; }
};

// The handle of an object is its address; INVALID_HANDLE_VALUE and nullptr name none.
inline HANDLE ToHandle(KernelObject* object) {
    return static_cast<HANDLE>(object);
}

// The object behind a handle, or nullptr for nullptr / INVALID_HANDLE_VALUE.
inline KernelObject* FromHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<KernelObject*>(handle);
}

// The object behind a handle if it is of type T.
template <typename T> T* HandleAs(HANDLE handle) {
    return dynamic_cast<T*>(FromHandle(handle));
}

} // namespace plat

// Deletes the object behind the handle. FALSE for a null or invalid handle.
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
