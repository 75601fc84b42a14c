#pragma once
// A file that may not be written by whoever runs the test: for root, whom permission bits do not
// stop, the file system's immutable flag (chattr +i); for anyone else, no write permission. Both
// are undone when it goes, so the test's folder can be removed. Made() says whether the file now
// refuses writes (a file system without the flag cannot make one for root).

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path path) : m_path(std::move(path)) {
        m_set = ::geteuid() == 0 ? Immutable(true) : ::chmod(m_path.c_str(), 0444) == 0;
    }
    ~ReadOnlyFile() {
        if (!m_set)
            return;
        if (::geteuid() == 0)
            Immutable(false);
        else
            ::chmod(m_path.c_str(), 0644);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Made() const { return m_set && ::access(m_path.c_str(), W_OK) != 0; }
    // How it was made, for the test's log.
    static const char* How() { return ::geteuid() == 0 ? "immutable flag" : "mode 0444"; }

private:
    bool Immutable(bool on) const {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::filesystem::path m_path;
    bool m_set = false;
};

} // namespace testsupport
