/*
 * Keeps a parsed copy of the settings file in memory and in step with the disk. Reads and writes
 * take the mutex and parse the file again when its path or stamp differs from what was loaded. A
 * write also holds a lock file against other processes, lets the callback change a copy, and
 * adopts that copy only after the file has been replaced. Reads take no lock file; they rely on
 * the file being swapped as a whole by a rename.
 */
#include "SettingsStore.h"

#include <platform/files.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::detail {
namespace {

const char kFileName[] = "settings.conf";
// The temporary files ReplaceFileContents writes beside the file.
const char kTempPrefix[] = "settings.conf.tmp-";

// Appends to `text`, so callers pass an empty string. After a read error the result is false and
// `text` may hold a part of the file.
bool ReadAll(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Removes temporary files that a writer left when it died. Only called under the lock file, when
// no other writer can be between writing and renaming.
void RemoveStaleTemps(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (struct dirent* de = ::readdir(dir)) {
        // Matched by prefix, as only the start of the name is fixed. The settings file itself is
        // shorter than the prefix and cannot match.
        if (std::string(de->d_name).rfind(kTempPrefix, 0) == 0)
            ::unlinkat(::dirfd(dir), de->d_name, 0);
    }
    ::closedir(dir);
}

// Holds an exclusive lock for as long as the object lives. It locks a file of its own because the
// settings file is replaced on each save, and a lock on it would stay with the old inode.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open((folder + "/settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    // A copy would close the same descriptor a second time and drop the lock early.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

SettingsStore& SettingsStore::Instance() {
    static SettingsStore store;
    return store;
}

// Reads root_, so callers hold mutex_. Relative paths in the environment are ignored: with
// XDG_CONFIG_HOME=conf and HOME=/home/u the result is /home/u/.config/qel-suite.
std::string SettingsStore::Folder() {
    if (!root_.empty())
        return root_;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
    }
    return base + "/qel-suite";
}

std::string SettingsStore::FilePath() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return Folder() + "/" + kFileName;
}

// Only marks the contents as stale; the next Read or Write loads from the new folder. An empty
// string returns to the folder taken from the environment.
void SettingsStore::SetRoot(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    root_ = folder;
    loaded_ = false;
}

// Save hands the hook on while mutex_ and the lock file are held.
void SettingsStore::SetBeforeRenameHook(std::function<bool(const std::string&)> hook) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    beforeRename_ = std::move(hook);
}

// A missing file gives the default stamp. The inode helps to notice a replacement that has the
// same size and time as the file before it.
SettingsStore::Stamp SettingsStore::CurrentStamp() {
    Stamp stamp;
    struct stat st;
    if (::stat((Folder() + "/" + kFileName).c_str(), &st) == 0) {
        stamp.exists = true;
        stamp.mtimeNs =
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        stamp.size = st.st_size;
        stamp.inode = st.st_ino;
    }
    return stamp;
}

void SettingsStore::ReloadIfChanged() {
    const std::string path = Folder() + "/" + kFileName;
    // Taken before the file is read. If the file is replaced in between, the remembered stamp is
    // the older one and the next call reloads; the other order would hide the change.
    const Stamp stamp = CurrentStamp();
    if (loaded_ && loadedFrom_ == path && stamp == stamp_)
        return;
    std::string text;
    data_ = (stamp.exists && ReadAll(path, text)) ? ParseSettings(text) : SettingsData{};
    stamp_ = stamp;
    loadedFrom_ = path;
    loaded_ = true;
}

// The callback runs with mutex_ held and must copy what it wants to keep, since a later reload or
// write replaces data_.
void SettingsStore::Read(const std::function<void(const SettingsData&)>& read) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ReloadIfChanged();
    read(data_);
}

LONG SettingsStore::Write(const std::function<bool(SettingsData&, LONG& status)>& change) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The folder must exist before the lock file can be created in it.
    const std::string folder = Folder();
    if (!plat::MakeFolders(folder))
        return ERROR_ACCESS_DENIED;
    FolderLock fileLock(folder);
    if (!fileLock.ok())
        return ERROR_ACCESS_DENIED;
    // Reloaded only once the lock is held, so the change builds on what another process saved last
    // and does not overwrite it.
    ReloadIfChanged();
    // Changing a copy leaves data_ intact when the callback declines or the save fails.
    SettingsData updated = data_;
    LONG status = ERROR_SUCCESS;
    if (!change(updated, status))
        return status;
    const LONG saved = Save(updated);
    if (saved != ERROR_SUCCESS) {
        loaded_ = false; // what is on the disk stays the truth
        return saved;
    }
    data_ = std::move(updated);
    // Taken while the lock file is still held, so it describes the file just written and the next
    // Read need not parse it again.
    stamp_ = CurrentStamp();
    return status;
}

// Needs the lock file to be held: otherwise RemoveStaleTemps could delete the temporary file of
// another writer at work. Translates the errno value of the replacement into a Win32 error.
LONG SettingsStore::Save(const SettingsData& data) {
    const std::string folder = Folder();
    RemoveStaleTemps(folder);
    switch (plat::ReplaceFileContents(folder + "/" + kFileName, FormatSettings(data), 0600,
                                      beforeRename_)) {
    case 0:
        return ERROR_SUCCESS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_WRITE_FAULT;
    }
}

} // namespace plat::detail
