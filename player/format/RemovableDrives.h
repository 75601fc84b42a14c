// The removable cards this machine has, with their partitions, and the ones the formatter may
// touch.
//
// A removable medium is a disk the kernel marks removable (a card in a USB card reader, a stick)
// or an SD card in a card slot (MMC bus, card type "SD"); an internal eMMC (type "MMC") or a USB
// disk that says it is fixed is not. The formatter offers and formats only removable media that
// nothing holds: no partition of the disk mounted (so never the disk of "/" or "/boot"), used as
// swap, or built on by a device-mapper or RAID device.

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
    std::string mountInfo = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
};

// Where recordings may be searched for: removable media and any other disk on the USB or MMC
// bus (readers that do not say they are removable), in use or not.
std::vector<RemovableDrive> ListRemovableDrives(const DriveSources& sources = {});

// What the formatter offers: the removable media that nothing holds.
std::vector<RemovableDrive> ListFormattableDrives(const DriveSources& sources = {});

// Why the block device of kernel name `name` ("sdb1", "mmcblk0") must not be formatted, "" when
// it may: not a removable medium, or its disk is held (see above). A loop device is a file, not a
// disk: only the holding is checked for it (it is never offered). Asked again at format time,
// since the list may be stale.
std::string FormatRefusal(const std::string& name, const DriveSources& sources = {});

// "7.4 GB", "512 MB": the size as the format dialog shows it.
std::string FormatDriveSize(uint64_t bytes);
