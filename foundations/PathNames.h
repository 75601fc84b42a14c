// Splitting paths and file names. Both '\' and '/' count as separators.
#pragma once

#include <platform/cstring.h>

// The path up to and including its last separator; the whole path when it has none.
CString GetFolderOfPath(const CString& path);
// The last component of the path.
CString GetFileNameOfPath(const CString& path);
// The file name without its extension; a name whose only '.' is its first character (".cfg")
// keeps it.
CString GetFileTitleOfPath(const CString& path);
// The text before its last '.', wherever that is; the whole text without a '.'.
CString StripExtension(const CString& text);
// The text after its last '.'; the whole text without a '.'.
CString GetExtension(const CString& text);
// The drive root of a path: "/" for an absolute path, "X:\" for a drive path, else the first three
// characters.
CString GetDrivePrefix(const CString& path);
// The root of the path (PathStripToRootW on a copy of at most 259 characters).
CString GetPathRoot(const CString& path);
// The absolute form of `path` into `out` (MAX_PATH characters). FALSE when it cannot be formed
// (`out` then holds the path itself, cut to 259 characters) or needs MAX_PATH characters or more.
BOOL GetFullPath(LPWSTR out, LPCWSTR path);
// 0 when the paths are equal ignoring case, also when one has a trailing separator more;
// otherwise the case-insensitive order of the two with one trailing separator removed from each.
int ComparePaths(const CString& a, const CString& b);
