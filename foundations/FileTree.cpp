/*
 * Creates and deletes folder trees and queries single paths. Deletion works depth first, emptying
 * a folder before removing it. Neither operation reports failure, so a caller that depends on the
 * outcome has to check the path itself.
 */
#include "foundations/FileTree.h"

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would count
// as a link.
bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

BOOL IsDirectoryPath(const CString& path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Parents come first: "/a/b/c" tries "/", "/a/" and "/a/b/", then the whole path, which the loop
// misses without a trailing separator.
void CreateDirectoryTree(const CString& path) {
    for (int i = 0; i < path.GetLength(); ++i) {
        if (!IsSeparator(path[i]))
            continue;
        const CString part = path.Left(i + 1);
        if (!PathFileExistsW(part))
            CreateDirectoryW(part, nullptr);
    }
    CreateDirectoryW(path, nullptr);
}

void DeleteFolderTree(const CString& folder) {
    if (folder.IsEmpty())
        return;
    CString base = folder;
    if (!IsSeparator(base[base.GetLength() - 1]))
        base += L'/';
    // The folder named by the caller may itself be a link: remove the link, not what it leads to.
    if (IsLink(GetFileAttributesW(base.Left(base.GetLength() - 1)))) {
        RemoveDirectoryW(base.Left(base.GetLength() - 1));
        return;
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(base + L"*.*", &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const CString name = data.cFileName;
        // Following these would lead back into this folder or up into its parent.
        if (name == L"." || name == L"..")
            continue;
        const CString path = base + name;
        const DWORD attributes = data.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            DeleteFolderTree(path + L'/'); // looks again before it descends
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryW(path); // a link to a folder: only the link goes
        else
            DeleteFileW(path);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // Succeeds only on an empty folder, so an entry that could not be deleted keeps its parents
    // too.
    RemoveDirectoryW(folder);
}

// 0 stands for an empty file as well as for a failed query.
ULONGLONG GetFileSize64(const CString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.IsEmpty() || !GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// In UTC; all fields are zero when the time cannot be read.
SYSTEMTIME GetFileWriteTime(const CString& path) {
    SYSTEMTIME time{};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.IsEmpty() || !GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return time;
    if (!FileTimeToSystemTime(&data.ftLastWriteTime, &time))
        time = SYSTEMTIME{};
    return time;
}
