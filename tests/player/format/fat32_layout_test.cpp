// The FAT32 layout and the three template sectors, byte by byte.

#include "player/format/Fat32Layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kMB = 1048576;

// A zero in fatSize or clusters means the row does not check that figure; sectorsPerCluster is
// compared in each row that fits.
struct LayoutCase {
    uint64_t totalSectors;
    DWORD bytesPerSector;
    Fat32LayoutError error;
    DWORD sectorsPerCluster, fatSize, clusters; // when it fits
};

TEST(Fat32Layout, SizesAtTheEdgesOfFat32) {
    // The rows sit around the limits. At 256 MB there are 524,288 sectors: 32 reserved and two
    // FATs of 4,033 leave 516,190 one-sector clusters, and their entries plus the two reserved
    // ones fill 4,032.75 sectors, rounded up to 4,033. The same 256 MB in sectors of 4,096 bytes
    // is 65,536 sectors, which is too few.
    const LayoutCase cases[] = {
        {65535, 512, Fat32LayoutError::TooFewSectors, 0, 0, 0},
        {65536, 512, Fat32LayoutError::TooFewClusters, 0, 0, 0}, // FAT 504, 64,496 clusters
        {256 * kMB / 512, 512, Fat32LayoutError::None, 1, 4033, 516190},
        {8192 * kMB / 512, 512, Fat32LayoutError::None, 8, 0, 0},
        {8193 * kMB / 512, 512, Fat32LayoutError::None, 16, 0, 0},
        {16385 * kMB / 512, 512, Fat32LayoutError::None, 32, 0, 0},
        {32769 * kMB / 512, 512, Fat32LayoutError::None, 64, 0, 0},
        {0xFFFFFFFE, 512, Fat32LayoutError::None, 64, 0, 0},
        {0xFFFFFFFF, 512, Fat32LayoutError::TooManySectors, 0, 0, 0},
        {8192 * kMB / 4096, 4096, Fat32LayoutError::None, 1, 0, 0},
        {32769 * kMB / 4096, 4096, Fat32LayoutError::None, 8, 0, 0},
        {256 * kMB / 4096, 4096, Fat32LayoutError::TooFewClusters, 0, 0, 0},
        {1 << 20, 520, Fat32LayoutError::BadSectorSize, 0, 0, 0},
        {1 << 20, 0, Fat32LayoutError::BadSectorSize, 0, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.totalSectors << " sectors of " << c.bytesPerSector);
        Fat32Layout layout;
        ASSERT_EQ(ComputeFat32Layout(c.totalSectors, c.bytesPerSector, 0, &layout), c.error);
        // For a refused size only the error counts; nothing here relies on what the layout then
        // holds.
        if (c.error != Fat32LayoutError::None)
            continue;
        EXPECT_EQ(layout.sectorsPerCluster, c.sectorsPerCluster);
        if (c.fatSize) {
            EXPECT_EQ(layout.fatSize, c.fatSize);
        }
        if (c.clusters) {
            EXPECT_EQ(layout.clusters, c.clusters);
        }
    }
}

// An upper bound belongs to the smaller cluster: 512 MB keeps clusters of 512 bytes and 513 MB
// moves to 4 KB. The steps are set in bytes, so 4 KB is 8 sectors of 512 but 1 sector of 4,096.
TEST(Fat32Layout, ClusterSizeFollowsThePartitionSizeInMegabytes) {
    const struct {
        uint64_t megabytes;
        DWORD bytesPerSector, sectors;
    } cases[] = {
        {1, 512, 1},      {512, 512, 1},      {513, 512, 8},    {8192, 512, 8},
        {8193, 512, 16},  {16384, 512, 16},   {16385, 512, 32}, {32768, 512, 32},
        {32769, 512, 64}, {2000000, 512, 64}, {513, 4096, 1},   {32769, 4096, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fat32SectorsPerCluster(c.megabytes * kMB, c.bytesPerSector), c.sectors)
            << c.megabytes << " MB";
}

// With the two reserved FAT entries left out of the FAT size, a volume can end up one FAT sector
// short of its clusters; this counts them in for every size near such a boundary.
TEST(Fat32Layout, TheFatAlwaysHoldsEveryClusterAndTheTwoReservedEntries) {
    int nearMisses = 0;
    // With one-sector clusters the shortfall comes once in 130 sizes, at totals of the form 130 *
    // F + 31. The step of 7 shares no factor with 130, so the scan still lands on such sizes with
    // a seventh of the calls.
    for (uint64_t total = 65536; total < 65536 + 4'000'000; total += 7) {
        Fat32Layout layout;
        if (ComputeFat32Layout(total, 512, 0, &layout) != Fat32LayoutError::None)
            continue;
        const uint64_t entriesBytes = (uint64_t{layout.clusters} + 2) * 4;
        ASSERT_LE(entriesBytes, uint64_t{layout.fatSize} * 512) << total;
        // Solves 512 * F = 4 * clusters for a FAT of F sectors, where clusters = (total - 32 - 2 *
        // F) / sectorsPerCluster. For 524,321 sectors it gives 4,033, which holds 516,224 entries,
        // while the 516,223 clusters left need 516,225.
        const uint64_t naive = 4 * (total - 32) / (layout.sectorsPerCluster * 512 + 8) + 1;
        nearMisses += naive < layout.fatSize;
    }
    EXPECT_GT(nearMisses, 0) << "the scan no longer crosses a size the naive formula gets wrong";
}

TEST(Fat32Layout, VolumeIdFromTheLocalTime) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 12;
    t.wHour = 23;
    t.wMinute = 5;
    t.wSecond = 42;
    t.wMilliseconds = 678;
    // Each pair is packed as low byte and high byte: 3,084 for the date plus 10,819 for the
    // seconds make 0x364F. The 678 milliseconds are cut to 67 hundredths, not rounded. The high
    // half is 5,893 + 2,026 = 0x1EEF, so the ID is 0x1EEF364F.
    const DWORD low = (12 + 12 * 256) + (67 + 42 * 256);
    const DWORD high = (5 + 23 * 256) + 2026;
    EXPECT_EQ(Fat32VolumeId(t), (high << 16) | low);
}

// Reads a little-endian number of at most four bytes, since the result has 32 bits; the bytes 00
// 20 give 0x2000. The caller keeps offset + size within the sector, as the index is not checked.
uint32_t Le(const std::vector<BYTE>& s, size_t offset, size_t size) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= uint32_t{s[offset + i]} << (8 * i);
    return v;
}

TEST(Fat32Layout, TemplateSectorsCarryTheFixedFields) {
    for (DWORD bps : {512u, 4096u}) {
        SCOPED_TRACE(bps);
        Fat32Layout layout;
        ASSERT_EQ(ComputeFat32Layout(8192 * kMB / bps, bps, 0, &layout), Fat32LayoutError::None);
        std::vector<BYTE> boot(bps), info(bps), fat(bps);
        FillFat32BootSector(boot, layout, DiskGeometry{bps, 63, 255}, 2048, 0x12345678);
        FillFat32FsInfo(info, layout);
        FillFat32FirstFatSector(fat);

        EXPECT_EQ(std::memcmp(boot.data(), "\xEB\x5A\x90MSWIN4.1", 11), 0);
        // The signature is expected at 510 and again in the last two bytes of the sector. With
        // 512-byte sectors both rows name the same place; with 4,096 the second is at 4,094.
        const struct {
            size_t offset, size;
            uint32_t value;
        } fields[] = {
            {11, 2, bps},
            {13, 1, layout.sectorsPerCluster},
            {14, 2, 32},
            {16, 1, 2},
            {17, 2, 0},
            {19, 2, 0},
            {21, 1, 0xF8},
            {22, 2, 0},
            {24, 2, 63},
            {26, 2, 255},
            {28, 4, 2048},
            {32, 4, layout.totalSectors},
            {36, 4, layout.fatSize},
            {44, 4, 2},
            {48, 2, 1},
            {50, 2, 6},
            {64, 1, 0x80},
            {66, 1, 0x29},
            {67, 4, 0x12345678},
            {510, 2, 0xAA55},
            {bps - 2, 2, 0xAA55},
        };
        for (const auto& f : fields)
            EXPECT_EQ(Le(boot, f.offset, f.size), f.value) << "boot sector offset " << f.offset;
        EXPECT_EQ(std::memcmp(boot.data() + 71, "NO NAME    FAT32   ", 19), 0);

        EXPECT_EQ(Le(info, 0, 4), 0x41615252u);
        EXPECT_EQ(Le(info, 484, 4), 0x61417272u);
        // The root directory already occupies cluster 2, so one cluster fewer is free and the
        // search for space starts at 3.
        EXPECT_EQ(Le(info, 488, 4), layout.clusters - 1);
        EXPECT_EQ(Le(info, 492, 4), 3u);
        // Reading four bytes also proves that 508 and 509 are zero in front of the signature at
        // 510.
        EXPECT_EQ(Le(info, 508, 4), 0xAA550000u);

        // Entry 0 repeats the media byte 0xF8 of boot offset 21, and entry 2 ends the one-cluster
        // chain of the root directory. Entry 3 must be zero, or the free hint above would point at
        // a used cluster.
        EXPECT_EQ(Le(fat, 0, 4), 0x0FFFFFF8u);
        EXPECT_EQ(Le(fat, 4, 4), 0x0FFFFFFFu);
        EXPECT_EQ(Le(fat, 8, 4), 0x0FFFFFFFu);
        EXPECT_EQ(Le(fat, 12, 4), 0u);
    }
}

} // namespace
