/*
 * Holds a recording through an advisory flock on its own descriptor: shared holds coexist, an
 * exclusive one tolerates no other, and a conflict fails at once.
 */
#include "decoder/common/RecordingHold.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool Lock(int fd, int operation) {
    int rc;
    do
        rc = ::flock(fd, operation | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

bool CRecordingHold::HoldShared(const std::string& utf8Path) {
    return Hold(utf8Path, LOCK_SH);
}

bool CRecordingHold::HoldExclusive(const std::string& utf8Path) {
    return Hold(utf8Path, LOCK_EX);
}

// Leaves m_fd alone: this lock lives with the caller's open file, not with this object.
bool CRecordingHold::TryExclusive(int fd) {
    return fd >= 0 && Lock(fd, LOCK_EX);
}

bool CRecordingHold::Hold(const std::string& utf8Path, int operation) {
    // The old hold goes first, so a failed call leaves nothing held.
    Release();
    // Not blocking: a FIFO named as a recording must not hang the open.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (!Lock(fd, operation)) {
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
