// Folders and file facts by path.
#pragma once

#include <platform/cstring.h>
#include <platform/files.h>

// True for a folder (or a link to one), whatever other attribute bits it carries.
BOOL IsDirectoryPath(const CString& path);
// Creates every missing folder along the path, the last component included. Failures are not
// reported.
void CreateDirectoryTree(const CString& path);
// Deletes the folder with everything in it. Links inside the tree are removed, never followed;
// a folder that is itself a link loses only the link. Failures of single deletions are ignored
// (their folders then stay).
void DeleteFolderTree(const CString& folder);
// Size in bytes; 0 for an empty path, a missing file or a failed query.
ULONGLONG GetFileSize64(const CString& path);
// Last-write time in UTC; all fields 0 for an empty path, a missing file or a failed query.
SYSTEMTIME GetFileWriteTime(const CString& path);
