/*
 * Matches the mount table against the removable drives and finds which resulting volume a path
 * lies on. ListRemovableVolumes reads the table text, lets ParseMountInfo split it and keeps the
 * mounts whose source is a listed drive. VolumeHolding then works on that list by comparing text
 * alone, without touching the file system.
 */
#include "player/recordings/RemovableVolumes.h"

#include "player/format/KernelText.h"

#include <fstream>
#include <set>
#include <sstream>

#include <climits>
#include <cstdlib>

namespace {

// Resolves symbolic links, so a mount source given as a link can still match a drive's path. A
// path that cannot be resolved is returned as it is.
std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool Holds(const std::string& mountPoint, const std::string& path) {
    // The root ends in the separator itself, so the boundary test below would reject "/media".
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    // The character after the prefix must be a separator: "/media/card" holds "/media/card/a" but
    // not "/media/card2/a".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        MountInfoLine mount;
        if (ParseMountInfoLine(line, &mount) && !mount.source.empty())
            entries.push_back({mount.mountPoint, mount.source});
    }
    return entries;
}

std::vector<RemovableVolume> ListRemovableVolumes(const VolumeSources& sources) {
    std::ifstream in(sources.mountInfo);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<RemovableDrive> drives = ListRemovableDrives(sources.drives);
    std::vector<RemovableVolume> volumes;
    std::set<std::string> seen;
    for (const MountEntry& mount : ParseMountInfo(text.str())) {
        if (mount.mountPoint == "/" || mount.source.empty() || mount.source[0] != '/')
            continue;
        const std::string device = Canonical(mount.source);
        for (const RemovableDrive& drive : drives) {
            // The insert runs only after a path has matched, so `seen` holds just the drives
            // already listed and a later mount of one adds nothing.
            if ((drive.path == mount.source || drive.path == device) &&
                seen.insert(drive.path).second) {
                volumes.push_back({mount.mountPoint, drive.path, drive.label});
                break;
            }
        }
    }
    return volumes;
}

// With "/media/a" and "/media/a/b" mounted, "/media/a/b/c" belongs to the second. Between equal
// mount points the first stays.
int VolumeHolding(const std::vector<RemovableVolume>& volumes, const std::string& path) {
    int best = -1;
    for (size_t i = 0; i < volumes.size(); ++i)
        if (Holds(volumes[i].mountPoint, path) &&
            (best < 0 || volumes[i].mountPoint.size() > volumes[size_t(best)].mountPoint.size()))
            best = static_cast<int>(i);
    return best;
}
