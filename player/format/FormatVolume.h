// Formatting a volume as FAT32.

#pragma once

#include "player/format/BlockDevice.h"
#include "player/format/Fat32Layout.h"

#include <platform/types.h>

#include <string>

struct Fat32FormatParams {
    DWORD sectorsPerCluster = 0; // 0: chosen from the partition size
};

enum class FormatOutcome {
    Formatted,
    FormattedWithWarning, // formatted, but the volume could not be released cleanly
    Refused,              // nothing was written: the volume is as it was
    WriteFailed,          // a write failed part-way: the volume is no longer usable
};

struct FormatReport {
    FormatOutcome outcome = FormatOutcome::Refused;
    Fat32Layout layout;
    DWORD volumeId = 0;
    std::string detail; // what went wrong, or the warning
};

// Formats `device` as FAT32, in this order: exclusive use, geometry and partition, layout, the
// reserved area, both FATs and the root cluster zeroed, boot sector and FSInfo at sectors 0/1
// and 6/7, the first sector of each FAT, the partition type 0x0C, release. `time` gives the
// volume id (the local time now when null). TRUE when the volume was formatted, even if its
// release or the partition type change was refused (see the report).
BOOL FormatVolumeFat32(BlockDevice& device, const Fat32FormatParams& params, FormatReport* report,
                       const SYSTEMTIME* time = nullptr);

// Opens the device path and formats it with the cluster size chosen from its size.
BOOL FormatDriveFat32(const std::string& devicePath, FormatReport* report);
