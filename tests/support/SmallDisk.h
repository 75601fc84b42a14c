#pragma once
// A small file system of its own: a tmpfs of `size` mounted on `folder` (made when missing), read-
// only or not, for a full or read-only disk under a test's own folder. Needs root; Mounted() is
// false where it cannot be had. It is unmounted when it goes, so the folder can be removed.

#include <filesystem>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

class SmallDisk {
public:
    SmallDisk(std::filesystem::path folder, const std::string& size, bool readOnly)
        : m_folder(std::move(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
        const std::string options = "size=" + size;
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_folder.c_str(), "tmpfs",
                                                readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::filesystem::path& Path() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

} // namespace testsupport
