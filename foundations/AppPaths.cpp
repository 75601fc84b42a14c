/*
 * The executable's folder and file name are cut from the module path, asked of the system anew on
 * each call. A failed system call gives an empty string.
 */
#include "foundations/AppPaths.h"

#include <platform/files.h>

#include <vector>

namespace {

CString ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return CString();
        // A result equal to the buffer size means the name was cut, so only a smaller one is
        // accepted.
        if (n < buffer.size())
            return CString(buffer.data(), static_cast<int>(n));
        buffer.resize(buffer.size() * 2); // never cut a long path short
    }
}

// -1 without a separator, so callers adding 1 get an empty folder and the whole string as file
// name.
int LastSeparator(const CString& path) {
    const int back = path.ReverseFind(L'\\');
    const int slash = path.ReverseFind(L'/');
    return back > slash ? back : slash;
}

} // namespace

CString GetExeDirectory() {
    const CString path = ExecutablePath();
    return path.Left(LastSeparator(path) + 1);
}

CString GetAppDirectory() {
    return GetExeDirectory();
}

CString GetExeFileName(BOOL full) {
    const CString path = ExecutablePath();
    return full ? path : path.Mid(LastSeparator(path) + 1);
}

CString GetCaptureFilePath() {
    wchar_t folder[1024];
    const DWORD n = GetTempPathW(1024, folder);
    if (n == 0 || n >= 1024)
        return CString();
    return CString(folder) + L"capture.bmp";
}
