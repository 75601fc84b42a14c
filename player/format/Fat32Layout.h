// The FAT32 layout of a volume and its three template sectors: the boot sector, the FSInfo sector
// and the first sector of each FAT.

#pragma once

#include "player/format/BlockDevice.h"

#include <platform/types.h>

#include <cstdint>
#include <span>

constexpr DWORD kFat32ReservedSectors = 32;
constexpr DWORD kFat32BackupBootSector = 6;
constexpr DWORD kFat32NumberOfFats = 2;
constexpr BYTE kFat32PartitionType = 0x0C; // FAT32 with LBA addressing

enum class Fat32LayoutError {
    None,
    TooFewSectors,  // fewer than 65,536 sectors
    TooManySectors, // 0xFFFFFFFF sectors or more
    BadSectorSize,  // not a power of two from 512 to 4,096 bytes
    BadClusterSize, // a cluster of 0 sectors, or of more than 128
    TooFewClusters, // 65,535 clusters or fewer: that would be FAT16
    TooManyClusters,
    FatTooSmall,
};

struct Fat32Layout {
    DWORD bytesPerSector = 0;
    DWORD sectorsPerCluster = 0;
    DWORD totalSectors = 0;
    DWORD fatSize = 0; // sectors per FAT
    DWORD clusters = 0;

    // The sectors zeroed before the templates go down: reserved area, both FATs, root cluster.
    uint64_t ClearedSectors() const {
        return kFat32ReservedSectors + uint64_t{kFat32NumberOfFats} * fatSize + sectorsPerCluster;
    }
};

// Sectors per cluster for a partition of `length` bytes: 1 sector up to 512 MB, then 4, 8, 16 and
// 32 KB clusters up to 8, 16, 32 GB and above.
DWORD Fat32SectorsPerCluster(uint64_t length, DWORD bytesPerSector);

// Lays out `totalSectors` sectors with `sectorsPerCluster` (0: chosen from the size). The FAT is
// sized for every cluster plus the two reserved entries 0 and 1.
Fat32LayoutError ComputeFat32Layout(uint64_t totalSectors, DWORD bytesPerSector,
                                    DWORD sectorsPerCluster, Fat32Layout* layout);

const char* Fat32LayoutErrorText(Fat32LayoutError error);

// The volume id made from a local time.
DWORD Fat32VolumeId(const SYSTEMTIME& time);

// Fill one zeroed sector each (bytesPerSector long).
void FillFat32BootSector(std::span<BYTE> sector, const Fat32Layout& layout,
                         const DiskGeometry& geometry, DWORD hiddenSectors, DWORD volumeId);
void FillFat32FsInfo(std::span<BYTE> sector, const Fat32Layout& layout);
void FillFat32FirstFatSector(std::span<BYTE> sector);
