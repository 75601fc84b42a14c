/*
 * Serves the block device calls from a disk image, with the geometry taken from the options and
 * the length from the file. Open builds the object only around a valid descriptor, and the
 * destructor closes it. Release just drops the lock and leaves the file open.
 */
#include "player/format/ImageDevice.h"

#include "player/format/SectorIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<BlockDevice> ImageDevice::Open(const std::string& path, std::string* error,
                                               const ImageDeviceOptions& options) {
    // Without O_CREAT a missing image is an error, and O_NOFOLLOW refuses a path whose last part
    // is a symbolic link.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<BlockDevice>(new ImageDevice(fd, options));
}

ImageDevice::~ImageDevice() {
    close(fd_);
}

bool ImageDevice::Lock() {
    // LOCK_NB fails at once instead of waiting. The lock is advisory: it holds off only programs
    // that also use flock.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0)
        return FailErrno("the image is in use");
    return true;
}

bool ImageDevice::GetGeometry(DiskGeometry* geometry) {
    *geometry =
        DiskGeometry{options_.bytesPerSector, options_.sectorsPerTrack, options_.tracksPerCylinder};
    return true;
}

bool ImageDevice::GetPartition(PartitionInfo* partition) {
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        return FailErrno("size of the image");
    *partition = PartitionInfo{static_cast<uint64_t>(st.st_size), options_.hiddenSectors};
    return true;
}

bool ImageDevice::Write(uint64_t first, const BYTE* data, DWORD count) {
    return WriteSectors(fd_, first, options_.bytesPerSector, data, count) ||
           FailErrno("write at sector " + std::to_string(first));
}

bool ImageDevice::Flush() {
    return fsync(fd_) == 0 || FailErrno("flush");
}

bool ImageDevice::SetPartitionType(BYTE) {
    return true; // an image has no partition table
}

bool ImageDevice::Release() {
    return flock(fd_, LOCK_UN) == 0 || FailErrno("unlock");
}
