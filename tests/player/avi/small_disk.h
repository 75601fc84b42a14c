// A small file system of its own (a tmpfs mounted with `options`), for a full or read-only output
// folder. Needs root; Mounted() is false where it cannot be had.
#pragma once

#include "platform/media/avi_tools.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace avitest {

class SmallDisk {
public:
    explicit SmallDisk(const std::string& options) {
        if (geteuid() == 0 && std::system(("mount -t tmpfs -o " + options + " tmpfs " +
                                           m_dir.path.string() + " 2>/dev/null")
                                              .c_str()) == 0)
            m_mounted = true;
    }
    ~SmallDisk() {
        if (m_mounted)
            std::system(("umount " + m_dir.path.string()).c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::filesystem::path& Path() const { return m_dir.path; }
    bool Empty() const { return std::filesystem::is_empty(m_dir.path); }

private:
    qeltest::TempDir m_dir{"avi-disk"};
    bool m_mounted = false;
};

} // namespace avitest
