// A Linux block device (a card's partition, or a whole card without a partition table) opened
// for exclusive writing: the kernel refuses the exclusive open while it is mounted or in use.

#pragma once

#include "player/format/BlockDevice.h"

class LinuxDevice final : public BlockDevice {
public:
    static std::unique_ptr<BlockDevice> Open(const std::string& path, std::string* error);
    ~LinuxDevice() override;

    bool Lock() override;
    bool GetGeometry(DiskGeometry* geometry) override;
    bool GetPartition(PartitionInfo* partition) override;
    bool Write(uint64_t first, const BYTE* data, DWORD count) override;
    bool Flush() override;
    bool SetPartitionType(BYTE type) override;
    bool Release() override;

private:
    LinuxDevice(int fd, std::string path, std::string name)
        : fd_(fd), path_(std::move(path)), name_(std::move(name)) {}

    int fd_;
    std::string path_;
    std::string name_;       // kernel name, e.g. "sdb1"
    std::string parentDisk_; // set when the partition table was changed and must be reread
    DWORD bytesPerSector_ = 0;
};

// Where the device with this device number is mounted, or "" (from /proc/self/mountinfo).
std::string MountPointOf(dev_t device);
