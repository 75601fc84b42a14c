// Files, folders, directory search and path helpers in the Win32 shape.
//
// Wide paths name files by their UTF-8 spelling (independent of the process locale); narrow (A)
// paths are in the ANSI code page. Both '\' and '/' separate path components; paths that this
// layer returns use '/'. File handles are kernel objects: CloseHandle closes them. Byte-range
// locks are advisory (they bind only other lockers, not readers and writers).
#pragma once

#include <platform/handle.h>
#include <platform/types.h>

#include <functional>
#include <string>
#include <string_view>

// Error codes used only by the file layer (winerror.h values).
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIR_NOT_EMPTY
#define ERROR_DIR_NOT_EMPTY 145L
#endif
#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif
#ifndef ERROR_BAD_ARGUMENTS
#define ERROR_BAD_ARGUMENTS 160L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef NO_ERROR
#define NO_ERROR 0L
#endif

// Access rights, sharing, dispositions, attributes and flags.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001u
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002u

using PLARGE_INTEGER = LARGE_INTEGER*;
using LPFILETIME = FILETIME*;
using LPSYSTEMTIME = SYSTEMTIME*;

// Only Offset/OffsetHigh are used: synchronous handles read, write and lock at that position.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

// --- Open, read, write, position, size, locks ----------------------------------------------------

// Sharing is enforced between handles of this process as on Windows (ERROR_SHARING_VIOLATION);
// attributes are ignored; FILE_FLAG_WRITE_THROUGH writes synchronously, the access-pattern flags
// are hints. Opening a folder fails with ERROR_ACCESS_DENIED. CREATE_ALWAYS and OPEN_ALWAYS set
// ERROR_ALREADY_EXISTS when the file was there.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to `toRead` bytes (fewer only at the end of the file). With an OVERLAPPED, reads at its
// offset and leaves the file pointer after what was read.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
// Writes all bytes, retrying short writes. A full disk gives FALSE with ERROR_DISK_FULL and the
// count of bytes that did get written.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped);

// Without `distanceHigh` the distance is a signed 32-bit value and the new position must fit in
// 31 bits. On success the last error is NO_ERROR, so a position whose low word is
// INVALID_SET_FILE_POINTER can be told from a failure.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                      DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL FlushFileBuffers(HANDLE file);
// Ends the file at the current position (grows or shrinks it).
BOOL SetEndOfFile(HANDLE file);

// Advisory byte-range locks between handles (also of the same process). The range starts at the
// OVERLAPPED's offset. An exclusive lock needs a handle opened with GENERIC_WRITE.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh,
                LPOVERLAPPED overlapped);
// Releases exactly a range that this handle locked; anything else is ERROR_NOT_LOCKED.
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh,
                  LPOVERLAPPED overlapped);

// --- Directory search
// ------------------------------------------------------------------------------

// The last path component is a pattern matched with plat::WildcardMatch; the folder part is taken
// as it stands. "." and ".." are listed; "." and ".." come first, then the names in
// case-insensitive order. Nothing matching: ERROR_FILE_NOT_FOUND; a missing folder:
// ERROR_PATH_NOT_FOUND. Symbolic links are reported as themselves (FILE_ATTRIBUTE_REPARSE_POINT,
// plus FILE_ATTRIBUTE_DIRECTORY when they lead to a folder) with the size and times of their
// target.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

// --- Attributes and folders
// ------------------------------------------------------------------------

// FILE_ATTRIBUTE_DIRECTORY for folders, READONLY when the owner may not write, HIDDEN for names
// that begin with '.', REPARSE_POINT for symbolic links (not followed), NORMAL when no other bit is
// set.
DWORD GetFileAttributesW(LPCWSTR path);
DWORD GetFileAttributesA(LPCSTR path);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
// Removes an empty folder, or a symbolic link to a folder (not what it leads to).
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL RemoveDirectoryA(LPCSTR path);
// Removes a file or a symbolic link; a folder gives ERROR_ACCESS_DENIED.
BOOL DeleteFileW(LPCWSTR path);
BOOL DeleteFileA(LPCSTR path);

// --- Paths
// -----------------------------------------------------------------------------------------

BOOL PathFileExistsW(LPCWSTR path);
BOOL PathFileExistsA(LPCSTR path);
// The last component (after the last '\', '/' or ':' that is not the final character).
LPWSTR PathFindFileNameW(LPCWSTR path);
// Cuts a path to its root in place: "/" for an absolute path, "X:\" for a drive path,
// "\\server\share" for a UNC path. FALSE (and an empty text) for a relative path.
BOOL PathStripToRootW(LPWSTR path);
// A path that begins with two backslashes.
BOOL PathIsUNCW(LPCWSTR path);
// The absolute form of a path, '/'-separated, with "." and ".." resolved as text (links are not
// read). Returns the length without the terminator, or the size needed (with it) when the buffer is
// too small.
DWORD GetFullPathNameW(LPCWSTR path, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

// The running program's own file (/proc/self/exe). Only the program's own module (NULL) is known.
// A short buffer receives a cut, terminated text and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// A private per-user folder for temporary files (mode 0700, created when missing), ending in '/'.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);

// --- Times
// -----------------------------------------------------------------------------------------

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// Applies the local time zone's offset in force at that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
// The wall-clock time now, in the local time zone.
void GetLocalTime(LPSYSTEMTIME systemTime);

namespace plat {

// The file name that a wide path stands for: UTF-8, '\' turned into '/'. Code units that are not
// characters become U+FFFD, except U+DC80..U+DCFF, which stand for the undecodable bytes of a name
// read from the disk and turn back into those bytes.
std::string Utf8Path(const wchar_t* path);
std::string Utf8Path(const std::wstring& path);
// The wide name of a file name read from the disk (bytes that are not UTF-8 become U+DC80..U+DCFF).
std::wstring WidePathFromUtf8(const std::string& name);

// Windows wildcard matching of one file name, case-insensitive: '*' any run, '?' one character (or
// none before a '.' or at the end), "*.*" everything, a trailing "." or ".*" also names without
// an extension, "*." names without a dot.
bool WildcardMatch(const wchar_t* pattern, const wchar_t* name);

// FILETIME (100 ns since 1601) from POSIX seconds and nanoseconds, and back.
FILETIME FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);
int64_t UnixSecondsFromFileTime(const FILETIME& fileTime);

// Creates every missing folder of an on-disk path (mode 0700 for the ones made here); true when
// the path is a folder afterwards.
bool MakeFolders(const std::string& path);

// Replaces the file at `path` by one holding `text`, so that readers see the old contents or the
// new, never a part: a temporary file beside it (`path` + ".tmp-XXXXXX", given `mode`), flushed to
// the disk, renamed over the file, and the rename made durable. Returns 0, or the errno of the
// step that failed (ENOSPC for a disk that took no more), after removing the temporary file.
// `beforeRename`, when given, runs with the temporary file's path just before the rename; when it
// returns false nothing is renamed, the temporary file stays (as after a crash) and the result is
// ECANCELED.
int ReplaceFileContents(const std::string& path, std::string_view text, unsigned mode = 0600,
                        const std::function<bool(const std::string&)>& beforeRename = nullptr);

} // namespace plat
