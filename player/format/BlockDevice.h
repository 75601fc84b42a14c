// A volume to be formatted, as the formatter sees it: exclusive use, its geometry and partition,
// sector writes, and the release that ends the exclusive use.

#pragma once

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>

struct DiskGeometry {
    DWORD bytesPerSector = 0;
    DWORD sectorsPerTrack = 0;
    DWORD tracksPerCylinder = 0; // heads
};

struct PartitionInfo {
    uint64_t length = 0;     // bytes
    DWORD hiddenSectors = 0; // sectors before the partition on its disk
};

class BlockDevice {
public:
    virtual ~BlockDevice() = default;

    // Takes the volume for this process alone; false while another program uses it.
    virtual bool Lock() = 0;
    virtual bool GetGeometry(DiskGeometry* geometry) = 0;
    virtual bool GetPartition(PartitionInfo* partition) = 0;
    // Writes `count` whole sectors from `data` starting at sector `first`.
    virtual bool Write(uint64_t first, const BYTE* data, DWORD count) = 0;
    // Makes the writes durable; false when they may not have reached the medium.
    virtual bool Flush() = 0;
    // Sets the type byte of the partition's entry in its disk's table; false where there is no
    // table entry or it cannot be changed.
    virtual bool SetPartitionType(BYTE type) = 0;
    // Gives the volume back to the system.
    virtual bool Release() = 0;

    // What the last failed call ran into, for the log.
    const std::string& LastError() const { return lastError_; }

protected:
    bool Fail(std::string what);
    bool FailErrno(const std::string& what);

private:
    std::string lastError_;
};

// Opens a device path: a block device through the Linux backend, a regular file as an image.
// Null, with the reason in `error`, when it cannot be opened for exclusive writing.
std::unique_ptr<BlockDevice> OpenBlockDevice(const std::string& path, std::string* error);
