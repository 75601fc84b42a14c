// Helpers for the host program: narrow-text forms of the folder functions, the host executable's
// path, file position, size and exact reads, text conversions between the ANSI code page, UTF-8
// and wide text, random numbers and the host's network adapters.
//
// Narrow paths and texts are in the ANSI code page (the configured legacy code page), as
// everywhere at the library's boundary; paths returned use '/'.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// True for a folder (or a link to one), whatever other attributes it has.
bool IsDirectoryPathA(const char* path);
// Creates every missing folder along the path, the last component included.
void CreateDirectoryTreeA(const char* path);
// Deletes the folder with everything in it; links inside are removed, never followed.
void DeleteFolderTreeA(const char* folder);
// The folder of the host executable with its trailing '/'; empty when it cannot be read.
std::string GetExeDirectoryA();
// The host executable's full path (full non-zero), or only its file name.
std::string GetExeFileNameA(int full);

// The current position of a file handle; -1 for a null or invalid handle or an error.
int64_t GetFilePosition(HANDLE file);
// The size of the file at path (no wildcards); false when there is none.
bool GetFileSizeByName(const char* path, uint64_t* size);
// Reads count bytes from the start of the file; true only when exactly count bytes were read.
bool ReadFileExact(const char* path, void* buffer, size_t count);

// Empty when the text is not valid in the ANSI code page.
std::wstring AnsiToWideStrict(const std::string& text);
// Characters the code page lacks become '?'.
std::string WideToAnsiString(const std::wstring& text);
// UTF-8 in a new array (the caller frees it with delete[]); null when the text holds characters
// that have no UTF-8 form.
char* WideToUtf8Alloc(const std::wstring& text);
// AnsiToWideStrict, then WideToUtf8Alloc (an invalid text gives an empty one).
char* AnsiToUtf8Alloc(const std::string& text);
// The text as strict UTF-8; when it is not valid UTF-8, as strict ANSI; else empty.
std::wstring Utf8OrAnsiToWide(const char* text);

// Not for security: one generator seeded once per thread.
uint16_t Random16();
uint32_t Random32();

#define NETWORK_ADAPTER_MAX 10

#pragma pack(push, 1)

typedef struct NetworkAdapterEntry {
    char IpAddress[20];  // dotted IPv4 text
    char MacAddress[13]; // upper-case hexadecimal, two digits per byte
} NetworkAdapterEntry;

typedef struct NetworkAdapterList {
    int32_t Count;
    NetworkAdapterEntry Entries[NETWORK_ADAPTER_MAX];
} NetworkAdapterList;

#pragma pack(pop)

static_assert(sizeof(NetworkAdapterEntry) == 33);
static_assert(sizeof(NetworkAdapterList) == 334);

// Lists the host's IPv4 addresses, one entry per address, at most 10, skipping loopback adapters
// and adapters without an IPv4 address. The first entry of an adapter carries its hardware
// address. False for a null list or when the adapters cannot be read.
bool GetNetworkAdapters(NetworkAdapterList* list);
