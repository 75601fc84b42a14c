// The mounted volumes of removable cards: where the search dialog offers to look for recordings
// (the drive letters of the recorders' own system). A volume is a mount of a removable disk or of
// one of its partitions (ListRemovableDrives); the root file system and fixed disks never appear.
#pragma once

#include "player/format/RemovableDrives.h"

#include <string>
#include <vector>

struct RemovableVolume {
    std::string mountPoint; // "/media/user/CARD"
    std::string device;     // "/dev/sdb1"
    std::string label;      // the file system's label, "" when it has none
};

struct VolumeSources {
    std::string mountInfo = "/proc/self/mountinfo";
    DriveSources drives;
};

// In the order of the mount table; a device mounted twice appears once (its first mount).
std::vector<RemovableVolume> ListRemovableVolumes(const VolumeSources& sources = {});

// The mount points of a mountinfo text with their sources, in order ("\040" and the other octal
// escapes undone). Lines that do not parse are skipped.
struct MountEntry {
    std::string mountPoint;
    std::string source;
};
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// The index of the volume whose mount point holds `path` (the longest one), -1 for none.
int VolumeHolding(const std::vector<RemovableVolume>& volumes, const std::string& path);
