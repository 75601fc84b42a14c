// The removable cards this machine has: disks that say they are removable, and USB or MMC card
// readers (which often do not), with their partitions. Fixed system disks never appear.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RemovableDrive {
    std::string path;  // "/dev/sdb1", or the disk itself when it has no partitions
    uint64_t size = 0; // bytes
    std::string model; // the reader's or card's model, as the kernel reports it
    std::string label; // the file system's label, "" when it has none
};

struct DriveSources {
    std::string sysBlock = "/sys/block";
    std::string byLabel = "/dev/disk/by-label";
    std::string dev = "/dev";
};

std::vector<RemovableDrive> ListRemovableDrives(const DriveSources& sources = {});

// "7.4 GB", "512 MB": the size as the format dialog shows it.
std::string FormatDriveSize(uint64_t bytes);
