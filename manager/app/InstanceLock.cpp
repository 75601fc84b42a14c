/*
 * Takes an exclusive, non-blocking flock on a per-user file in the constructor and keeps the
 * descriptor open until the destructor, whose close gives the lock up.
 */
#include "manager/app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::string CInstanceLock::PathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/" + name + ".lock";
    return "/tmp/" + name + "-" + std::to_string(::geteuid()) + ".lock";
}

CInstanceLock::CInstanceLock(const std::string& name) : m_path(PathFor(name)) {
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another open of the file holds the lock; other errors leave the flag
        // false.
        m_elsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    m_fd = fd;
}

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}
