#include "foundations/FileGone.h"

#include <platform/files.h>

BOOL IsFileGone(LPCWSTR path) {
    if (!path || !*path)
        return FALSE;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // The attributes are the link's own: what it leads to may be gone.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !PathFileExistsW(path);
}
