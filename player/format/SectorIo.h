// Whole-sector writes to a file descriptor at a sector position.

#pragma once

#include <platform/types.h>

#include <cstdint>

// Writes `count` sectors of `bytesPerSector` bytes at sector `first`, resuming short writes.
// False with errno set on failure (ENOSPC for a write that stops at the end of the medium).
bool WriteSectors(int fd, uint64_t first, DWORD bytesPerSector, const BYTE* data, DWORD count);
