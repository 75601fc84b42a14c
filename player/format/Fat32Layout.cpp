/*
 * Computes the sizes of a FAT32 volume and fills the sectors that describe it, purely in memory.
 * ComputeFat32Layout checks its input, picks a cluster size when none is given and stores a layout
 * only when FATs and clusters fit together. The fill functions then turn that layout into bytes
 * with Put and PutText. They rely on zeroed sectors of at least 512 bytes, as they leave the bytes
 * between the fields alone and do not check the length.
 */
#include "player/format/Fat32Layout.h"

#include <cstring>

namespace {

// Writes the low `size` bytes of the value, lowest first, whatever the byte order of the machine:
// 0xAA55 at offset 510 puts 0x55 at 510 and 0xAA at 511. Higher bytes are dropped silently, so a
// value must fit its field.
void Put(std::span<BYTE> sector, size_t offset, size_t size, uint32_t value) {
    for (size_t i = 0; i < size; ++i)
        sector[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

// Copies exactly `size` characters and no terminator, so callers pad the text with blanks to the
// field's width.
void PutText(std::span<BYTE> sector, size_t offset, const char* text, size_t size) {
    std::memcpy(sector.data() + offset, text, size);
}

struct Field {
    uint16_t offset;
    uint8_t size;
    uint32_t value;
};

} // namespace

// Megabytes are rounded down before the comparisons. Example: 1,024 MB with 512-byte sectors gets
// 4 KB clusters, which is 4 * 1024 / 512 = 8 sectors. Above 512 MB bytesPerSector is the divisor
// and must not be 0.
DWORD Fat32SectorsPerCluster(uint64_t length, DWORD bytesPerSector) {
    const uint64_t megabytes = length / 1048576;
    if (megabytes <= 512)
        return 1;
    DWORD kilobytes = 32;
    if (megabytes <= 8192)
        kilobytes = 4;
    else if (megabytes <= 16384)
        kilobytes = 8;
    else if (megabytes <= 32768)
        kilobytes = 16;
    return kilobytes * 1024 / bytesPerSector;
}

Fat32LayoutError ComputeFat32Layout(uint64_t totalSectors, DWORD bytesPerSector,
                                    DWORD sectorsPerCluster, Fat32Layout* layout) {
    // A power of two has a single bit set, so v & (v - 1) is 0 for it: 4096 & 4095 is 0, while 520
    // & 519 is 512.
    if (bytesPerSector < 512 || bytesPerSector > 4096 || (bytesPerSector & (bytesPerSector - 1)))
        return Fat32LayoutError::BadSectorSize;
    // This lower limit also keeps the subtraction of the reserved sectors below from wrapping
    // around zero.
    if (totalSectors < 65536)
        return Fat32LayoutError::TooFewSectors;
    // The count is stored in 32 bits; under this limit the product with bytesPerSector also stays
    // well inside 64 bits.
    if (totalSectors >= 0xFFFFFFFFull)
        return Fat32LayoutError::TooManySectors;
    const uint64_t spc =
        sectorsPerCluster ? sectorsPerCluster
                          : Fat32SectorsPerCluster(totalSectors * bytesPerSector, bytesPerSector);
    if (spc == 0 || spc > 128)
        return Fat32LayoutError::BadClusterSize;

    // Each FAT holds 4 bytes for every cluster and for the reserved entries 0 and 1: with
    // F sectors per FAT, (T - 32 - 2F) / spc + 2 entries must fit in F * bps bytes, which holds
    // for F = (4 (T - 32) + 8 spc) / (spc * bps + 8) + 1.
    const uint64_t fatSize =
        (4 * (totalSectors - kFat32ReservedSectors) + 8 * spc) / (spc * bytesPerSector + 8) + 1;
    // Example with 1 GB in 512-byte sectors, T = 2,097,152 and spc = 8: F = 8,388,544 / 4,104 + 1
    // = 2,044, which leaves (2,097,120 - 4,088) / 8 = 261,629 clusters. Sectors that do not fill a
    // last cluster stay unused.
    const uint64_t clusters =
        (totalSectors - kFat32ReservedSectors - kFat32NumberOfFats * fatSize) / spc;
    if (clusters <= 65535)
        return Fat32LayoutError::TooFewClusters;
    // FAT32 uses only 28 bits of an entry for the cluster number.
    if (clusters >= 0x10000000)
        return Fat32LayoutError::TooManyClusters;
    // Checks the estimate against the real cluster count, rounded up to sectors: in the example
    // 261,631 entries take 1,046,524 bytes, which just fit into the 1,046,528 bytes of 2,044
    // sectors.
    const uint64_t entrySectors = ((clusters + 2) * 4 + bytesPerSector - 1) / bytesPerSector;
    if (entrySectors > fatSize)
        return Fat32LayoutError::FatTooSmall;

    *layout = Fat32Layout{bytesPerSector, static_cast<DWORD>(spc), static_cast<DWORD>(totalSectors),
                          static_cast<DWORD>(fatSize), static_cast<DWORD>(clusters)};
    return Fat32LayoutError::None;
}

const char* Fat32LayoutErrorText(Fat32LayoutError error) {
    switch (error) {
    case Fat32LayoutError::None:
        return "fits";
    case Fat32LayoutError::TooFewSectors:
        return "the partition is too small for FAT32";
    case Fat32LayoutError::TooManySectors:
        return "the partition is too large for FAT32";
    case Fat32LayoutError::BadSectorSize:
        return "the sector size is not supported";
    case Fat32LayoutError::BadClusterSize:
        return "the cluster size is not supported";
    case Fat32LayoutError::TooFewClusters:
        return "too few clusters for FAT32";
    case Fat32LayoutError::TooManyClusters:
        return "too many clusters for FAT32";
    case Fat32LayoutError::FatTooSmall:
        return "the FAT cannot hold every cluster";
    }
    return "unknown";
}

// The low half adds month and day to seconds and hundredths, the high half adds hour and minute to
// the year. Day 15, month 3 and 45.50 seconds give 0x030F + 0x2D32 = 0x3041 as the low half.
DWORD Fat32VolumeId(const SYSTEMTIME& t) {
    const WORD low = static_cast<WORD>(static_cast<WORD>(t.wDay + t.wMonth * 256) +
                                       static_cast<WORD>(t.wMilliseconds / 10 + t.wSecond * 256));
    const WORD high = static_cast<WORD>(static_cast<WORD>(t.wMinute + t.wHour * 256) + t.wYear);
    return (DWORD{high} << 16) | low;
}

void FillFat32BootSector(std::span<BYTE> sector, const Fat32Layout& layout,
                         const DiskGeometry& geometry, DWORD hiddenSectors, DWORD volumeId) {
    static const BYTE jump[3] = {0xEB, 0x5A, 0x90};
    std::memcpy(sector.data(), jump, sizeof jump);
    PutText(sector, 3, "MSWIN4.1", 8);
    // The zeros at 17, 19 and 22 carry meaning: they send readers to the 32-bit sector count at 32
    // and the FAT size at 36.
    const Field fields[] = {
        {11, 2, layout.bytesPerSector},
        {13, 1, layout.sectorsPerCluster},
        {14, 2, kFat32ReservedSectors},
        {16, 1, kFat32NumberOfFats},
        {17, 2, 0}, // root entries
        {19, 2, 0}, // 16-bit sector count
        {21, 1, 0xF8},
        {22, 2, 0}, // 16-bit FAT size
        {24, 2, geometry.sectorsPerTrack},
        {26, 2, geometry.tracksPerCylinder},
        {28, 4, hiddenSectors},
        {32, 4, layout.totalSectors},
        {36, 4, layout.fatSize},
        {40, 2, 0}, // flags
        {42, 2, 0}, // version
        {44, 4, 2}, // root directory cluster
        {48, 2, 1}, // FSInfo sector
        {50, 2, kFat32BackupBootSector},
        {64, 1, 0x80}, // drive number
        {66, 1, 0x29}, // extended boot signature
        {67, 4, volumeId},
    };
    for (const Field& f : fields)
        Put(sector, f.offset, f.size, f.value);
    PutText(sector, 71, "NO NAME    ", 11);
    PutText(sector, 82, "FAT32   ", 8);
    Put(sector, 510, 2, 0xAA55);
    // On larger sectors the signature stands at 510 and again in the sector's last two bytes.
    if (sector.size() != 512)
        Put(sector, sector.size() - 2, 2, 0xAA55);
}

void FillFat32FsInfo(std::span<BYTE> sector, const Fat32Layout& layout) {
    Put(sector, 0, 4, 0x41615252);
    Put(sector, 484, 4, 0x61417272);
    Put(sector, 488, 4, layout.clusters - 1); // cluster 2 holds the root directory
    // Hint where the search for a free cluster starts: the first one after the root directory.
    Put(sector, 492, 4, 3);
    Put(sector, 508, 4, 0xAA550000);
}

void FillFat32FirstFatSector(std::span<BYTE> sector) {
    // Entries 0 and 1 belong to no cluster; the low byte of entry 0 repeats the media byte 0xF8 of
    // the boot sector.
    Put(sector, 0, 4, 0x0FFFFFF8);
    Put(sector, 4, 4, 0x0FFFFFFF);
    Put(sector, 8, 4, 0x0FFFFFFF); // end of the root directory's chain
}
