/*
 * Picks the backend for a path by its file type and records the error text that failing devices
 * report.
 */
#include "player/format/BlockDevice.h"

#include "player/format/ImageDevice.h"
#include "player/format/LinuxDevice.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Returns false so that a failing method can record its reason and leave in one statement.
bool BlockDevice::Fail(std::string what) {
    lastError_ = std::move(what);
    return false;
}

bool BlockDevice::FailErrno(const std::string& what) {
    return Fail(what + ": " + std::strerror(errno));
}

std::unique_ptr<BlockDevice> OpenBlockDevice(const std::string& path, std::string* error) {
    // stat follows symbolic links, so a link to a device counts as the device.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISBLK(st.st_mode))
        return LinuxDevice::Open(path, error);
    if (S_ISREG(st.st_mode))
        return ImageDevice::Open(path, error);
    if (error)
        *error = path + ": neither a block device nor an image file";
    return nullptr;
}
