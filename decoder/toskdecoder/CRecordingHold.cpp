/*
 * Takes a non-blocking flock through a descriptor of its own, and the hold lasts as long as that
 * descriptor stays open.
 */
#include "decoder/toskdecoder/CRecordingHold.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tosk {

bool CRecordingHold::HoldShared(const std::string& utf8Path) {
    return Hold(utf8Path, LOCK_SH);
}

bool CRecordingHold::HoldExclusive(const std::string& utf8Path) {
    return Hold(utf8Path, LOCK_EX);
}

bool CRecordingHold::Hold(const std::string& utf8Path, int operation) {
    // The earlier hold goes first, so a failed call leaves nothing held.
    Release();
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINTR repeats the try; a conflicting lock fails at once with EWOULDBLOCK, because of
    // LOCK_NB.
    int rc;
    do
        rc = ::flock(fd, operation | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CRecordingHold::Release() {
    if (m_fd >= 0) {
        ::close(m_fd); // drops the lock with the descriptor
        m_fd = -1;
    }
}

} // namespace tosk
