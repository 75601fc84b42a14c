/*
 * Turns a HANDLE back into its kernel object and then destroys it or waits on it; a handle with no
 * object sets ERROR_INVALID_HANDLE.
 */
#include <platform/handle.h>

BOOL CloseHandle(HANDLE handle) {
    plat::KernelObject* object = plat::FromHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete object;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    plat::KernelObject* object = plat::FromHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}
