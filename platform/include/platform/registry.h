// The registry calls of the system over a settings store of our own: one text file under
// $XDG_CONFIG_HOME/qel-suite/ (or ~/.config/qel-suite/) that holds the keys of HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER and HKEY_CLASSES_ROOT. Every change rewrites the file atomically (a temporary
// file, flushed to the disk, then renamed over the old one) under a lock file, so a crash leaves
// either the old or the new file and two processes do not lose each other's changes.
// Key and value names compare case-insensitively; values are REG_SZ, REG_EXPAND_SZ or REG_DWORD.
#pragma once

#include <platform/files.h>
#include <platform/types.h>

#include <functional>
#include <string>

using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;
using PLONG = LONG*;

#define HKEY_CLASSES_ROOT                                                                          \
    (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000))))
#define HKEY_CURRENT_USER                                                                          \
    (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE                                                                         \
    (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002))))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif

// Results are Win32 error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_MORE_DATA (buffer too small; the size needed is returned), ERROR_INVALID_HANDLE,
// ERROR_ACCESS_DENIED (writing through a key opened for reading), ERROR_WRITE_FAULT or
// ERROR_DISK_FULL (the store could not be saved; nothing changed).
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition);
// Sizes are in bytes; a string's size counts its terminator (sizeof(WCHAR) per character).
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
// The default value of a subkey (created when missing); only REG_SZ.
LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD dataSize);
// The default value of an existing subkey; an unset default value reads as an empty string.
LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG dataSize);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegCloseKey(HKEY key);

namespace plat {

// Puts the store's file into `folder` (created when missing); an empty text restores the default.
void SetSettingsRootForTesting(const std::string& folder);
// The file that holds the store now.
std::string SettingsFilePath();
// Called when a new version of the file has been written and flushed under its temporary name,
// just before it replaces the old one. Returning false stops the save there, as a crash would (the
// temporary file stays behind); the change then fails with ERROR_WRITE_FAULT. Tests only.
void SetSettingsBeforeRenameHookForTesting(std::function<bool(const std::string& tempPath)> hook);

} // namespace plat
