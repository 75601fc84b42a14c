/*
 * Gives the formatter exclusive use of a real block device through ioctls, sysfs and libfdisk.
 * Open takes the device with O_EXCL and checks what it has actually opened before it hands out an
 * object. GetGeometry must run before GetPartition and Write, which use the sector size it stores
 * in bytesPerSector_. SetPartitionType notes the changed disk in parentDisk_; Release closes the
 * device first and then has the kernel reread that disk's table.
 */
#include "player/format/LinuxDevice.h"

#include "player/format/KernelText.h"

#include "player/format/RemovableDrives.h"
#include "player/format/SectorIo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <libfdisk/libfdisk.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The disk that holds partition `name` and the partition's number, from sysfs; false for a
// whole disk.
bool ParentOf(const std::string& name, std::string* disk, int* number) {
    const std::string sys = "/sys/class/block/" + name;
    // Only partitions have this attribute, so for a whole disk the read gives an empty string.
    const std::string partition = ReadFirstLine(sys + "/partition");
    if (partition.empty())
        return false;
    char resolved[PATH_MAX];
    if (!realpath(sys.c_str(), resolved))
        return false;
    // The sysfs entry links into the device tree, where a partition's directory lies inside its
    // disk's: .../block/sdb/sdb1 gives the disk sdb.
    std::string dir = resolved;
    dir.erase(dir.rfind('/'));
    *disk = BaseName(dir);
    *number = std::atoi(partition.c_str());
    // atoi gives 0 for text that is no number, and partitions count from 1.
    return *number > 0;
}

} // namespace

// Compares device numbers instead of paths, as one device can be reached by several names. Returns
// the first match in this process's mount table, or an empty string when there is none.
std::string MountPointOf(dev_t device) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, number, root, mountPoint;
        fields >> id >> parent >> number >> root >> mountPoint;
        if (number == wanted)
            return mountPoint;
    }
    return {};
}

std::unique_ptr<BlockDevice> LinuxDevice::Open(const std::string& path, std::string* error) {
    // On a block device O_EXCL without O_CREAT fails with EBUSY while the device is mounted or
    // held exclusively by someone else.
    const int fd = open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the calls below can overwrite errno.
        const int code = errno;
        std::string why = path + ": " + std::strerror(code);
        struct stat st {};
        if (code == EBUSY && stat(path.c_str(), &st) == 0) {
            const std::string mountPoint = MountPointOf(st.st_rdev);
            why = path + " is in use" +
                  (mountPoint.empty() ? std::string() : ", mounted at " + mountPoint);
        } else if (code == EACCES || code == EPERM) {
            why = path + ": formatting a card needs administrator rights";
        }
        if (error)
            *error = why;
        return nullptr;
    }
    // The list the user chose from may be stale (a card swapped for another disk, a partition
    // mounted since): what the device is now decides, while it is held exclusively.
    struct stat st {};
    char resolved[PATH_MAX];
    std::string name;
    // fstat asks the open descriptor, not the path, which could name something else by now.
    if (fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
        // The kernel's name is found by device number, so a path through a link works too: 8:17
        // may resolve to a directory named sdb1.
        const std::string link = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                 std::to_string(minor(st.st_rdev));
        if (realpath(link.c_str(), resolved))
            name = BaseName(resolved);
    }
    // An empty refusal lets the device through. The name stays empty when the path is no block
    // device or sysfs has no entry for it.
    const std::string refusal =
        name.empty() ? path + " is not a block device of this machine" : FormatRefusal(name);
    if (!refusal.empty()) {
        // No object owns the descriptor yet, so it has to be closed here.
        close(fd);
        if (error)
            *error = refusal;
        return nullptr;
    }
    return std::unique_ptr<BlockDevice>(new LinuxDevice(fd, path, name));
}

LinuxDevice::~LinuxDevice() {
    // Release leaves -1 behind; a device given up before that is closed here.
    if (fd_ >= 0)
        close(fd_);
}

bool LinuxDevice::Lock() {
    return true; // the exclusive open already keeps mounts and other exclusive users out
}

bool LinuxDevice::GetGeometry(DiskGeometry* geometry) {
    int sectorSize = 0;
    if (ioctl(fd_, BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0)
        return FailErrno("sector size of " + path_);
    bytesPerSector_ = static_cast<DWORD>(sectorSize);
    hd_geometry geo{};
    if (ioctl(fd_, HDIO_GETGEO, &geo) != 0 || geo.heads == 0 || geo.sectors == 0) {
        geo.heads = 255; // devices without a geometry of their own (loop devices, some readers)
        geo.sectors = 63;
    }
    *geometry = DiskGeometry{bytesPerSector_, geo.sectors, geo.heads};
    return true;
}

bool LinuxDevice::GetPartition(PartitionInfo* partition) {
    uint64_t length = 0;
    if (ioctl(fd_, BLKGETSIZE64, &length) != 0)
        return FailErrno("size of " + path_);
    // The partition's start in 512-byte units, as sysfs gives it; 0 for a whole disk.
    const uint64_t start =
        std::strtoull(ReadFirstLine("/sys/class/block/" + name_ + "/start").c_str(), nullptr, 10);
    // Converts 512-byte units to the device's own sectors: a start of 8,192 on a device with
    // 4,096-byte sectors becomes 1,024.
    const uint64_t hidden = bytesPerSector_ ? start * 512 / bytesPerSector_ : start;
    // The boot sector has only 4 bytes for this count.
    if (hidden > 0xFFFFFFFFull)
        return Fail(path_ + " starts beyond the reach of FAT32's hidden-sector count");
    *partition = PartitionInfo{length, static_cast<DWORD>(hidden)};
    return true;
}

bool LinuxDevice::Write(uint64_t first, const BYTE* data, DWORD count) {
    return WriteSectors(fd_, first, bytesPerSector_, data, count) ||
           FailErrno("write to " + path_ + " at sector " + std::to_string(first));
}

bool LinuxDevice::Flush() {
    return fsync(fd_) == 0 || FailErrno("flush of " + path_);
}

bool LinuxDevice::SetPartitionType(BYTE type) {
    std::string disk;
    int number = 0;
    if (!ParentOf(name_, &disk, &number))
        return Fail(path_ + " is a whole disk without a partition table");
    fdisk_context* context = fdisk_new_context();
    if (!context)
        return Fail("out of memory");
    bool done = false;
    const std::string diskPath = "/dev/" + disk;
    if (fdisk_assign_device(context, diskPath.c_str(), 0) != 0) {
        Fail("cannot open " + diskPath + " to change the partition type");
    } else if (!fdisk_is_label(context, DOS)) {
        Fail(diskPath + " has no MBR partition table");
    } else {
        fdisk_parttype* fat32 =
            fdisk_label_get_parttype_from_code(fdisk_get_label(context, nullptr), type);
        // libfdisk counts partitions from 0 and sysfs from 1, so sdb1 is index 0. The new type
        // exists only in memory until fdisk_write_disklabel puts it on the disk.
        if (fat32 && fdisk_set_partition_type(context, number - 1, fat32) == 0 &&
            fdisk_write_disklabel(context) == 0) {
            // Set only after a successful write; it tells Release that there is a table to reread.
            parentDisk_ = diskPath;
            done = true;
        } else {
            Fail("cannot write the partition type on " + diskPath);
        }
    }
    fdisk_deassign_device(context, 1); // reread the table once the partition is closed
    fdisk_unref_context(context);
    return done;
}

bool LinuxDevice::Release() {
    const bool closed = close(fd_) == 0;
    // Reset even when close failed: Linux has freed the descriptor by then, and a second close in
    // the destructor could hit another file that got the same number.
    fd_ = -1;
    if (!closed)
        return FailErrno("close of " + path_);
    if (!parentDisk_.empty()) {
        // BLKRRPART is refused while a partition of the disk is in use, which is why the close
        // comes first. A failure is only logged, as the new type is already on the disk and just
        // the kernel's view of it is old.
        const int disk = open(parentDisk_.c_str(), O_RDONLY | O_CLOEXEC);
        if (disk < 0 || ioctl(disk, BLKRRPART) != 0)
            std::fprintf(stderr, "format: %s: partition table not reread: %s\n",
                         parentDisk_.c_str(), std::strerror(errno));
        if (disk >= 0)
            close(disk);
    }
    return true;
}
