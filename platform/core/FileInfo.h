// Internal: the Win32 view (attributes, times, size) of one file system entry.
#pragma once

#include <platform/files.h>

#include <string>

namespace plat::detail {

struct FileInfo {
    DWORD attributes = 0;
    FILETIME creation{};
    FILETIME access{};
    FILETIME write{};
    uint64_t size = 0;
};

// Reads the entry `path` (relative to the folder `dirFd`, or AT_FDCWD) without following a final
// symbolic link; `leaf` is its name, which decides FILE_ATTRIBUTE_HIDDEN. Returns 0 or an errno.
int ReadFileInfo(int dirFd, const char* path, const std::string& leaf, FileInfo& info);

// The last component of a '/'-separated path, ignoring trailing separators.
std::string LeafName(const std::string& path);

} // namespace plat::detail
