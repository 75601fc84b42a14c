// What the running system holds of its block devices: mounted file systems (the root and /boot
// among them), swap areas, and device-mapper or RAID devices built on a disk (their "holders").
// Read once from the mount table, the swap table and sysfs; devices are matched by their device
// number and by their kernel name.
#pragma once

#include <map>
#include <string>

struct DiskUseSources {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
    std::string dev = "/dev"; // where the device nodes of the sources' paths live
};

class DiskUse {
public:
    static DiskUse Read(const DiskUseSources& sources = {});

    // What holds the block device whose sysfs folder is `sysDir` (named `name`, e.g. "sdb1"):
    // "mounted at /media/card", "swap", "used by dm-0"; "" when nothing does.
    std::string Of(const std::string& name, const std::string& sysDir) const;

private:
    void Note(const std::string& sourcePath, const std::string& use);

    std::map<std::string, std::string> m_byNumber; // "8:17" -> use
    std::map<std::string, std::string> m_byName;   // "sdb1" -> use
    std::string m_dev;
};
