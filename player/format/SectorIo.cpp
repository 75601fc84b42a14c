/*
 * Loops over pwrite until all bytes are out; the explicit offset leaves the descriptor's file
 * position alone.
 */
#include "player/format/SectorIo.h"

#include <cerrno>
#include <unistd.h>

bool WriteSectors(int fd, uint64_t first, DWORD bytesPerSector, const BYTE* data, DWORD count) {
    size_t left = size_t{count} * bytesPerSector;
    off_t offset = static_cast<off_t>(first * bytesPerSector);
    while (left > 0) {
        const ssize_t n = pwrite(fd, data, left, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so one is supplied for the caller.
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        offset += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
