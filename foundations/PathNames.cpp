/*
 * Takes paths apart as plain text, with platform calls for file names, roots and absolute forms.
 * The text-based functions share the rule that a missing separator or dot, reported as -1, returns
 * the input whole. Apart from GetFullPath, which fills a caller's buffer, the functions that split
 * return new strings.
 */
#include "foundations/PathNames.h"

#include <platform/files.h>
#include <platform/text.h>

#include <cwchar>
#include <vector>

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

int LastSeparator(const CString& path) {
    const int back = path.ReverseFind(L'\\');
    const int slash = path.ReverseFind(L'/');
    // With neither separator present both are -1, and so is the result.
    return back > slash ? back : slash;
}

CString WithoutTrailingSeparator(const CString& path) {
    const int n = path.GetLength();
    // Removes one separator at most: "a//" becomes "a/", and "/" becomes empty.
    return (n > 0 && IsSeparator(path[n - 1])) ? path.Left(n - 1) : path;
}

} // namespace

CString GetFolderOfPath(const CString& path) {
    const int cut = LastSeparator(path);
    return cut < 0 ? path : path.Left(cut + 1);
}

CString GetFileNameOfPath(const CString& path) {
    return CString(PathFindFileNameW(path));
}

CString GetFileTitleOfPath(const CString& path) {
    const CString name = GetFileNameOfPath(path);
    const int dot = name.ReverseFind(L'.');
    return dot > 0 ? name.Left(dot) : name;
}

CString StripExtension(const CString& text) {
    // Looks at the whole text, folders included: "v1.2/map" gives "v1".
    const int dot = text.ReverseFind(L'.');
    return dot < 0 ? text : text.Left(dot);
}

CString GetExtension(const CString& text) {
    const int dot = text.ReverseFind(L'.');
    return dot < 0 ? text : text.Mid(dot + 1);
}

CString GetDrivePrefix(const CString& path) {
    if (!path.IsEmpty() && path[0] == L'/')
        return CString(L"/");
    return path.Left(3);
}

CString GetPathRoot(const CString& path) {
    wchar_t buffer[MAX_PATH];
    // Capped at 259 characters so that the terminating NUL still fits in the buffer.
    const int n = path.GetLength() < MAX_PATH - 1 ? path.GetLength() : MAX_PATH - 1;
    std::wmemcpy(buffer, path.GetString(), static_cast<size_t>(n));
    buffer[n] = 0;
    PathStripToRootW(buffer);
    return CString(buffer);
}

BOOL GetFullPath(LPWSTR out, LPCWSTR path) {
    if (!out)
        return FALSE;
    // On success this returns the length without the NUL; when the buffer is too small, the size
    // needed including it. Hence only a result below MAX_PATH means that `out` was filled.
    const DWORD n = path ? GetFullPathNameW(path, MAX_PATH, out, nullptr) : 0;
    if (n == 0) {
        const size_t length = path ? std::wcslen(path) : 0;
        const size_t kept = length < MAX_PATH - 1 ? length : MAX_PATH - 1;
        if (path)
            std::wmemcpy(out, path, kept);
        out[kept] = 0;
        return FALSE;
    }
    // Linux volumes keep the case and the Unicode spelling of names: nothing to correct.
    return n < MAX_PATH;
}

int ComparePaths(const CString& a, const CString& b) {
    return _wcsicmp(WithoutTrailingSeparator(a), WithoutTrailingSeparator(b));
}
