// Formatting through a scripted device: the order of the steps, refusals that leave the volume
// untouched, and failures part-way that are reported rather than fatal.

#include "player/format/FormatVolume.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Stands in for a disk: written sectors are kept by number, and the control calls are logged in
// order. Writes are not logged in calls, so the log shows just lock, flush, type and release.
// Everything succeeds until a flag is set.
class ScriptedDevice : public BlockDevice {
public:
    uint64_t totalSectors = 524288;
    DWORD bytesPerSector = 512;
    bool lockRefused = false, geometryRefused = false, flushFails = false, typeRefused = false,
         releaseRefused = false;
    // Counted from zero, so 0 fails the very first call and -1 fails none.
    int failWriteNumber = -1; // the n-th write call fails
    // Writing a sector again replaces its content, so the size of the map is the number of
    // different sectors written, however often each was.
    std::map<uint64_t, std::vector<BYTE>> sectors;
    int writes = 0;
    std::vector<std::string> calls;

    bool Lock() override {
        calls.push_back("lock");
        // Fail runs only when the flag is set and makes the call return false; its text is what
        // the tests later find in report.detail.
        return !lockRefused || Fail("in use by another program");
    }
    bool GetGeometry(DiskGeometry* g) override {
        *g = DiskGeometry{bytesPerSector, 32, 64};
        return !geometryRefused || Fail("no geometry");
    }
    bool GetPartition(PartitionInfo* p) override {
        *p = PartitionInfo{totalSectors * bytesPerSector, 8192};
        return true;
    }
    bool Write(uint64_t first, const BYTE* data, DWORD count) override {
        // The count goes up for a failing call too, so just that one call fails and later ones
        // would succeed. A failed call stores nothing.
        if (writes++ == failWriteNumber)
            return Fail("medium removed");
        for (DWORD i = 0; i < count; ++i)
            sectors[first + i].assign(data + size_t{i} * bytesPerSector,
                                      data + size_t{i + 1} * bytesPerSector);
        return true;
    }
    bool Flush() override {
        calls.push_back("flush");
        return !flushFails || Fail("flush failed");
    }
    bool SetPartitionType(BYTE type) override {
        calls.push_back("type " + std::to_string(type));
        return !typeRefused || Fail("no table");
    }
    bool Release() override {
        calls.push_back("release");
        return !releaseRefused || Fail("still busy");
    }
};

const SYSTEMTIME kTime{2026, 12, 6, 12, 23, 5, 42, 678};

TEST(FormatVolume, WritesTheVolumeAndReleasesIt) {
    ScriptedDevice device;
    FormatReport report;
    ASSERT_TRUE(FormatVolumeFat32(device, {}, &report, &kTime));
    EXPECT_EQ(report.outcome, FormatOutcome::Formatted);
    EXPECT_EQ(report.volumeId, Fat32VolumeId(kTime));
    // The flush comes before the partition type is changed and the volume is released last. Type
    // 12 is 0x0C, FAT32 with LBA addressing.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"lock", "flush", "type 12", "release"}));
    // Everything up to the end of the root cluster was written; the backups equal the originals.
    EXPECT_EQ(device.sectors.size(), report.layout.ClearedSectors());
    EXPECT_EQ(device.sectors[0], device.sectors[6]);
    EXPECT_EQ(device.sectors[1], device.sectors[7]);
    // The two FAT copies start at 32 and, with 4,033 sectors each on this 256 MB device, at 4,065.
    EXPECT_EQ(device.sectors[32], device.sectors[32 + report.layout.fatSize]);
    EXPECT_EQ(device.sectors[0][28], 0x00); // hidden sectors 8192 = 0x2000
    EXPECT_EQ(device.sectors[0][29], 0x20);
}

TEST(FormatVolume, RefusalsLeaveTheVolumeUntouched) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each changes one
        // setting of an otherwise working device.
        void (*setUp)(ScriptedDevice&);
    } cases[] = {
        {"in use", [](ScriptedDevice& d) { d.lockRefused = true; }},
        {"no geometry", [](ScriptedDevice& d) { d.geometryRefused = true; }},
        {"65,535 sectors", [](ScriptedDevice& d) { d.totalSectors = 65535; }},
        {"65,536 sectors", [](ScriptedDevice& d) { d.totalSectors = 65536; }},
        {"too large", [](ScriptedDevice& d) { d.totalSectors = 0x1'0000'0000; }},
        {"odd sector size", [](ScriptedDevice& d) { d.bytesPerSector = 520; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device;
        c.setUp(device);
        FormatReport report;
        EXPECT_FALSE(FormatVolumeFat32(device, {}, &report, &kTime));
        EXPECT_EQ(report.outcome, FormatOutcome::Refused);
        EXPECT_FALSE(report.detail.empty());
        // Holds for each kind of refusal, so the checks on lock, geometry and size must all come
        // before the first write.
        EXPECT_TRUE(device.sectors.empty());
    }
}

TEST(FormatVolume, AFailedWriteIsReportedNotFatal) {
    for (int failing : {0, 3, 40}) { // while zeroing, and among the template sectors
        ScriptedDevice device;
        device.failWriteNumber = failing;
        FormatReport report;
        EXPECT_FALSE(FormatVolumeFat32(device, {}, &report, &kTime));
        EXPECT_EQ(report.outcome, FormatOutcome::WriteFailed);
        EXPECT_EQ(report.detail, "medium removed");
    }
    // Here every write succeeds and only the flush fails. That still counts as WriteFailed, since
    // the data may not have reached the medium.
    ScriptedDevice device;
    device.flushFails = true;
    FormatReport report;
    EXPECT_FALSE(FormatVolumeFat32(device, {}, &report, &kTime));
    EXPECT_EQ(report.outcome, FormatOutcome::WriteFailed);
}

// The volume is complete by the time these steps run, so the result is true with a warning. With
// both refused, the detail is that of the release, the later step; a refused type change alone is
// not covered.
TEST(FormatVolume, ARefusedReleaseOrTypeChangeStillFormats) {
    ScriptedDevice device;
    device.releaseRefused = true;
    device.typeRefused = true;
    FormatReport report;
    EXPECT_TRUE(FormatVolumeFat32(device, {}, &report, &kTime));
    EXPECT_EQ(report.outcome, FormatOutcome::FormattedWithWarning);
    EXPECT_EQ(report.detail, "still busy");
}

TEST(FormatVolume, AChosenClusterSizeIsKept) {
    ScriptedDevice device;
    FormatReport report;
    // The default parameters would give 1 sector per cluster at 256 MB. With 4 there are still
    // about 130,500 clusters, enough for FAT32, so the choice is not refused.
    ASSERT_TRUE(FormatVolumeFat32(device, Fat32FormatParams{4}, &report, &kTime));
    EXPECT_EQ(report.layout.sectorsPerCluster, 4u);
    // Offset 13 of the boot sector holds the cluster size, so the choice is checked on the device
    // as well as in the report.
    EXPECT_EQ(device.sectors[0][13], 4);
}

} // namespace
