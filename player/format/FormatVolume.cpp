/*
 * Turns a block device into an empty FAT32 volume or reports why it did not. The checks that can
 * refuse the job run first, so a failure that goes through Refuse leaves the volume untouched;
 * once writing starts, failures go through WriteFailed. After a successful Flush the volume counts
 * as formatted, and trouble with the partition type or the release no longer changes the TRUE
 * result.
 */
#include "player/format/FormatVolume.h"

#include <platform/files.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sectors per clearing write: 64 KB with 512-byte sectors, 512 KB with 4,096-byte ones.
constexpr DWORD kBurstSectors = 128;

BOOL Refuse(FormatReport* report, std::string detail) {
    report->outcome = FormatOutcome::Refused;
    report->detail = std::move(detail);
    return FALSE;
}

BOOL WriteFailed(FormatReport* report, const BlockDevice& device) {
    report->outcome = FormatOutcome::WriteFailed;
    report->detail = device.LastError();
    return FALSE;
}

} // namespace

BOOL FormatVolumeFat32(BlockDevice& device, const Fat32FormatParams& params, FormatReport* out,
                       const SYSTEMTIME* time) {
    // Stands in for a null `out`, so the code below can fill the report without checking.
    FormatReport scratch;
    FormatReport* report = out ? out : &scratch;
    *report = FormatReport{};

    SYSTEMTIME now{};
    if (!time)
        GetLocalTime(&now);
    report->volumeId = Fat32VolumeId(time ? *time : now);

    if (!device.Lock())
        return Refuse(report, device.LastError());
    DiskGeometry geometry;
    PartitionInfo partition;
    if (!device.GetGeometry(&geometry) || !device.GetPartition(&partition))
        return Refuse(report, device.LastError());
    // Must come before the divisions by the sector size below, which run ahead of
    // ComputeFat32Layout's own check.
    if (geometry.bytesPerSector == 0)
        return Refuse(report, Fat32LayoutErrorText(Fat32LayoutError::BadSectorSize));

    // An incomplete sector at the end of the partition is left out.
    const uint64_t totalSectors = partition.length / geometry.bytesPerSector;
    DWORD sectorsPerCluster = params.sectorsPerCluster;
    if (!sectorsPerCluster)
        sectorsPerCluster = Fat32SectorsPerCluster(partition.length, geometry.bytesPerSector);
    Fat32Layout& layout = report->layout;
    const Fat32LayoutError fit =
        ComputeFat32Layout(totalSectors, geometry.bytesPerSector, sectorsPerCluster, &layout);
    if (fit != Fat32LayoutError::None)
        return Refuse(report, Fat32LayoutErrorText(fit));

    const size_t bps = layout.bytesPerSector;
    // The vectors start out zeroed, as the fill functions need.
    std::vector<BYTE> boot(bps), fsInfo(bps), firstFat(bps);
    FillFat32BootSector(boot, layout, geometry, partition.hiddenSectors, report->volumeId);
    FillFat32FsInfo(fsInfo, layout);
    FillFat32FirstFatSector(firstFat);

    // From here on the volume is being overwritten: a failed write leaves it unusable.
    const std::vector<BYTE> zeros(kBurstSectors * bps);
    const uint64_t cleared = layout.ClearedSectors();
    // The last burst is cut to the rest: FATs of 2,044 sectors and clusters of 8 make 32 + 4,088 +
    // 8 = 4,128 sectors, so 32 full bursts and one of 32 sectors.
    for (uint64_t sector = 0; sector < cleared; sector += kBurstSectors) {
        const DWORD count = static_cast<DWORD>(std::min<uint64_t>(kBurstSectors, cleared - sector));
        if (!device.Write(sector, zeros.data(), count))
            return WriteFailed(report, device);
    }
    // Written after the zeros, which cover the same sectors. With a fatSize of 2,044 the FATs
    // begin at sectors 32 and 2,076.
    const struct {
        uint64_t sector;
        const std::vector<BYTE>& data;
    } templates[] = {
        {0, boot},
        {1, fsInfo},
        {kFat32BackupBootSector, boot},
        {kFat32BackupBootSector + 1, fsInfo},
        {kFat32ReservedSectors, firstFat},
        {kFat32ReservedSectors + uint64_t{layout.fatSize}, firstFat},
    };
    for (const auto& t : templates)
        if (!device.Write(t.sector, t.data.data(), 1))
            return WriteFailed(report, device);
    if (!device.Flush())
        return WriteFailed(report, device);

    report->outcome = FormatOutcome::Formatted;
    if (!device.SetPartitionType(kFat32PartitionType)) {
        // Readers that go by the partition type may not take the card for FAT32; the file system
        // itself is complete, so this is only logged.
        std::fprintf(stderr, "format: partition type not set to FAT32: %s\n",
                     device.LastError().c_str());
    }
    // Comes after SetPartitionType, because LinuxDevice::Release rereads the table which that call
    // changed.
    if (!device.Release()) {
        report->outcome = FormatOutcome::FormattedWithWarning;
        report->detail = device.LastError();
    }
    return TRUE;
}

BOOL FormatDriveFat32(const std::string& devicePath, FormatReport* report) {
    FormatReport scratch;
    if (!report)
        report = &scratch;
    std::string error;
    // Lives until this function returns, so its destructor also cleans up after a refusal or a
    // failed write, where Release is not called.
    auto device = OpenBlockDevice(devicePath, &error);
    if (!device)
        return Refuse(report, error);
    return FormatVolumeFat32(*device, Fat32FormatParams{}, report);
}
