// A disk image in a regular file as a block device: the whole file is the partition.

#pragma once

#include "player/format/BlockDevice.h"

// Values that a plain file cannot tell about itself. ComputeFat32Layout accepts bytesPerSector
// only as a power of two from 512 to 4,096.
struct ImageDeviceOptions {
    DWORD bytesPerSector = 512;
    DWORD sectorsPerTrack = 63;
    DWORD tracksPerCylinder = 255;
    DWORD hiddenSectors = 0;
};

class ImageDevice final : public BlockDevice {
public:
    static std::unique_ptr<BlockDevice> Open(const std::string& path, std::string* error,
                                             const ImageDeviceOptions& options = {});
    ~ImageDevice() override;

    bool Lock() override;
    bool GetGeometry(DiskGeometry* geometry) override;
    bool GetPartition(PartitionInfo* partition) override;
    bool Write(uint64_t first, const BYTE* data, DWORD count) override;
    bool Flush() override;
    bool SetPartitionType(BYTE type) override;
    bool Release() override;

private:
    // Private, so outside code gets a device only through Open, which passes in an open
    // descriptor.
    ImageDevice(int fd, const ImageDeviceOptions& options) : fd_(fd), options_(options) {}

    // Owned by this object and closed in its destructor.
    int fd_;
    ImageDeviceOptions options_;
};
