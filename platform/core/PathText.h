// Internal helpers of the file layer: path spelling between wide, ANSI and on-disk (UTF-8) forms.
#pragma once

#include <platform/types.h>

#include <string>

namespace plat::detail {

// The on-disk name of a narrow (ANSI code page) path, '\' turned into '/'.
std::string AnsiPathToUtf8(const char* path);
// A wide file name in the ANSI code page, for the A forms of the find calls.
std::string WideToAnsiName(const std::wstring& name);

// Copies `text` with its terminator into a caller's buffer of `size` characters in the Win32 way:
// returns the length without the terminator, or the size needed (with it) when the buffer is short.
DWORD CopyOut(const std::wstring& text, DWORD size, wchar_t* buffer);
DWORD CopyOut(const std::string& text, DWORD size, char* buffer);

// Upper case of a character for case-insensitive name comparisons, independent of the process
// locale.
wchar_t FoldCase(wchar_t c);

// Win32 error for a failed path operation: ENOENT becomes ERROR_PATH_NOT_FOUND when the folder part
// of the path is missing too.
DWORD PathError(int err, const std::string& path);

} // namespace plat::detail
