/*
 * Answers what holds a block device, from tables filled once. Read goes through the mounts and
 * then the swap areas, filing each use by device number and, through Note, by name under the
 * device folder. Of looks in both maps and turns to the holders folder in sysfs last, which it
 * reads at the time of the call.
 */
#include "player/format/DiskUse.h"

#include "player/format/KernelText.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

std::string Number(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The first entry of a folder, "" when it is empty or missing.
std::string FirstEntry(const std::string& dir) {
    std::string first;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // Skips "." and "..", which readdir also returns.
            if (e->d_name[0] != '.') {
                first = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return first;
}

} // namespace

void DiskUse::Note(const std::string& sourcePath, const std::string& use) {
    if (sourcePath.empty() || sourcePath[0] != '/')
        return;
    struct stat st {};
    // st_rdev is the number of the device the node stands for; st_dev would be that of the file
    // system holding the node.
    if (stat(sourcePath.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        m_byNumber.emplace(Number(st.st_rdev), use);
    char resolved[PATH_MAX];
    // Links are resolved to reach the kernel name: if /dev/mapper/data points to ../dm-0, the
    // entry is "dm-0". When that fails, the path is used as given.
    const std::string path = realpath(sourcePath.c_str(), resolved) ? resolved : sourcePath;
    const std::string prefix = m_dev + "/";
    if (path.compare(0, prefix.size(), prefix) == 0)
        m_byName.emplace(path.substr(prefix.size()), use);
}

DiskUse DiskUse::Read(const DiskUseSources& sources) {
    DiskUse use;
    use.m_dev = sources.dev;
    std::ifstream mounts(sources.mountInfo);
    for (std::string line; std::getline(mounts, line);) {
        MountInfoLine mount;
        if (!ParseMountInfoLine(line, &mount))
            continue;
        const std::string what = "mounted at " + mount.mountPoint;
        // emplace keeps the first entry, so a device mounted twice reports its first mount point,
        // and a mount wins over swap.
        use.m_byNumber.emplace(mount.number, what);
        if (!mount.source.empty())
            use.Note(mount.source, what);
    }
    std::ifstream swaps(sources.swaps);
    std::string header;
    // The first line holds column titles.
    std::getline(swaps, header);
    for (std::string line; std::getline(swaps, line);) {
        std::istringstream fields(line);
        std::string name, type;
        if (!(fields >> name >> type))
            continue;
        name = UnescapeMountField(name);
        if (type == "partition") {
            use.Note(name, "swap");
        } else {
            struct stat st {};
            if (stat(name.c_str(), &st) == 0) // a swap file: its file system stays in use
                use.m_byNumber.emplace(Number(st.st_dev), "swap");
        }
    }
    return use;
}

// The name is tried first, then the number from the "dev" file, such as "8:17", which also finds
// devices listed under another path.
std::string DiskUse::Of(const std::string& name, const std::string& sysDir) const {
    if (const auto byName = m_byName.find(name); byName != m_byName.end())
        return byName->second;
    const std::string number = ReadFirstLine(sysDir + "/dev");
    if (!number.empty())
        if (const auto byNumber = m_byNumber.find(number); byNumber != m_byNumber.end())
            return byNumber->second;
    const std::string holder = FirstEntry(sysDir + "/holders");
    if (!holder.empty())
        return "used by " + holder;
    return {};
}
