/*
 * Stages output in a temporary file beside its target: Create checks the target and makes the
 * empty file, Path names it for writing, and Commit flushes it and renames it into place. A
 * non-empty m_temp marks a staged file, so Remove may be called at any time and does nothing
 * without one.
 */
#include "player/avi/StagedFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "a.avi" gives ".", "/a.avi" gives "/" and "/v/a.avi" gives "/v".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool CStagedFile::ReplacesAFile(const std::string& target) {
    struct stat st;
    return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int CStagedFile::CheckTarget(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return kNotAFile;
    // The file's own bits and flags (an immutable file stops root too); a read-only disk is the
    // folder's reason as well.
    if (::access(target.c_str(), W_OK) != 0)
        return errno == EACCES || errno == EPERM ? kReadOnlyFile : errno;
    return 0;
}

int CStagedFile::Create(const std::string& target) {
    // A file still staged by an earlier Create is deleted first, even if this call then fails, so
    // one object stages at most one file.
    Remove();
    std::string finalPath = target;
    if (const int err = CheckTarget(target); err != 0)
        return err;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists) {
        char resolved[PATH_MAX];
        if (!::realpath(target.c_str(), resolved))
            return errno;
        finalPath = resolved;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = finalPath + ".tmp-" + RandomSuffix();
        // O_EXCL makes open fail on a name already taken; only that failure is tried again with a
        // new suffix.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // The umask narrows the mode given to open, so the old file's bits are set on the
        // descriptor afterwards.
        if (exists)
            ::fchmod(fd, st.st_mode & 0777);
        ::close(fd);
        m_target = finalPath;
        m_temp = std::move(temp);
        return 0;
    }
    return EEXIST;
}

int CStagedFile::Commit() {
    if (m_temp.empty())
        return ENOENT;
    int err = 0;
    const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
    } else {
        // The contents go to the disk before the rename; the other way round, a crash could leave
        // the target's name on an incomplete file.
        if (::fsync(fd) != 0)
            err = errno;
        ::close(fd);
    }
    if (!err && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        err = errno;
    if (err) {
        Remove();
        return err;
    }
    // The temporary name is gone after the rename, so the destructor has nothing left to unlink.
    m_temp.clear();
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced here, so a folder that cannot be opened or flushed does not
    // turn the result into an error.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

void CStagedFile::Remove() {
    if (m_temp.empty())
        return;
    ::unlink(m_temp.c_str());
    m_temp.clear();
}
