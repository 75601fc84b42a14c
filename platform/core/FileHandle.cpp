// File handles over POSIX file descriptors: open dispositions, in-process sharing rules, reads and
// writes, position, size, flush, end of file and advisory byte-range locks (open-file-description
// locks, so that two handles of one process exclude each other as on Windows).
#include "PathText.h"

#include <platform/files.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {
namespace {

// Access and share modes of every open handle, by file identity, for the sharing check.
class ShareTable {
public:
    using Key = std::pair<dev_t, ino_t>;

    // Registers an opener unless it conflicts with one already there.
    bool Acquire(Key key, DWORD access, DWORD share) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Creates an empty entry for a new file. A refusal needs an existing opener, so it never
        // leaves an empty entry behind.
        auto& openers = table_[key];
        for (const Opener& o : openers) {
            // Sharing is checked both ways: the new access against what each opener shares, then
            // each opener's access against what the newcomer shares. If the first opener reads and
            // shares only reading, a second one asking to write is refused by the second test,
            // whatever it shares itself.
            if (((access & GENERIC_READ) && !(o.share & FILE_SHARE_READ)) ||
                ((access & GENERIC_WRITE) && !(o.share & FILE_SHARE_WRITE)) ||
                ((o.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
                ((o.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)))
                return false;
        }
        openers.push_back({access, share});
        return true;
    }

    void Release(Key key, DWORD access, DWORD share) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = table_.find(key);
        if (it == table_.end())
            return;
        auto& openers = it->second;
        // Openers with equal access and share modes are interchangeable, so removing the first
        // match is enough, and only one may go for each closed handle.
        auto found = std::find_if(openers.begin(), openers.end(), [&](const Opener& o) {
            return o.access == access && o.share == share;
        });
        if (found != openers.end())
            openers.erase(found);
        // Dropping the empty entry keeps the table limited to files that are open.
        if (openers.empty())
            table_.erase(it);
    }

private:
    struct Opener {
        DWORD access;
        DWORD share;
    };
    std::mutex mutex_;
    std::map<Key, std::vector<Opener>> table_;
};

ShareTable& Shares() {
    static ShareTable table;
    return table;
}

// Owns the descriptor and one registration in the share table, and gives both back when destroyed.
// It must therefore be built only after Acquire has succeeded, with the same key, access and share
// values.
class FileObject final : public KernelObject {
public:
    FileObject(int fd, ShareTable::Key key, DWORD access, DWORD share)
        : fd_(fd), key_(key), access_(access), share_(share) {}
    ~FileObject() override {
        ::close(fd_);
        Shares().Release(key_, access_, share_);
    }
    // A copy would close the descriptor and release the registration a second time.
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int fd() const { return fd_; }
    bool CanRead() const { return access_ & GENERIC_READ; }
    bool CanWrite() const { return access_ & GENERIC_WRITE; }

    // Ranges locked through this handle, for UnlockFileEx's exact-match rule.
    struct HeldLock {
        uint64_t start;
        uint64_t length;
        // Kept so that UnlockFileEx can take the lock again in its original mode.
        bool exclusive;
    };
    // One entry for each successful LockFileEx call. The same range may appear more than once, and
    // each unlock removes one entry.
    std::vector<HeldLock> locks;

private:
    int fd_;
    // Device and inode read at opening, so the release finds the right entry even if the path has
    // been renamed or deleted since.
    ShareTable::Key key_;
    DWORD access_;
    DWORD share_;
};

// Sets the last error itself, so callers only have to return their failure value on null.
FileObject* FileFromHandle(HANDLE handle) {
    FileObject* file = HandleAs<FileObject>(handle);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// With neither access bit the file is still opened read-only, since POSIX needs some mode; CanRead
// stays false, so ReadFile refuses such a handle.
int OpenFlags(DWORD access) {
    const bool r = access & GENERIC_READ;
    const bool w = access & GENERIC_WRITE;
    return (r && w) ? O_RDWR : w ? O_WRONLY : O_RDONLY;
}

// Both CreateFile variants end here. The order matters: the file is opened without truncation,
// examined, registered for sharing, and only then emptied if the disposition asks for it. Until
// the FileObject exists, each failure after the open has to close the descriptor itself.
HANDLE OpenPath(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Relies on the disposition constants being consecutive, from CREATE_NEW to TRUNCATE_EXISTING.
    // Truncating also needs write access, so that combination is refused before anything is
    // opened.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Opened without blocking, so that a FIFO or a device that waits for a peer cannot hang the
    // call; the descriptor blocks again once it is known to be open.
    int oflags = OpenFlags(access) | O_CLOEXEC | O_NONBLOCK;
    if (flags & FILE_FLAG_WRITE_THROUGH)
        oflags |= O_DSYNC;

    int fd = -1;
    bool existed = false;
    // Another process may create or delete the file between the two opens, so the pair is
    // repeated. The limit of eight keeps a constantly changing path from looping forever.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
            disposition == OPEN_ALWAYS) {
            // O_EXCL lets the kernel decide atomically whether this call created the file. That
            // answer sets existed, on which the read-only check, the truncation and the final
            // error code depend.
            fd = ::open(path.c_str(), oflags | O_CREAT | O_EXCL, 0666);
            if (fd >= 0)
                break;
            // An existing file is an error only for CREATE_NEW; CREATE_ALWAYS and OPEN_ALWAYS go
            // on to the plain open below.
            if (errno != EEXIST || disposition == CREATE_NEW) {
                SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : detail::PathError(errno, path));
                return INVALID_HANDLE_VALUE;
            }
        }
        fd = ::open(path.c_str(), oflags);
        if (fd >= 0) {
            existed = true;
            break;
        }
        // The file went away between the two opens: try to create it again.
        if (errno != ENOENT || disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
            SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : detail::PathError(errno, path));
            return INVALID_HANDLE_VALUE;
        }
    }
    if (fd < 0) {
        // Reached only when every attempt saw the file appear and vanish again.
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    struct stat st;
    // Opening a directory read-only succeeds on POSIX, so it has to be recognised here by its
    // type.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A file whose owner may not write it carries the read-only attribute, and Windows refuses
    // to open such a file for writing whoever asks; so does this layer, also for root.
    if (existed && (access & GENERIC_WRITE) && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const int status = ::fcntl(fd, F_GETFL);
    // Clears just the one flag and keeps the other status flags as they were.
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // Identity by device and inode makes hard links and different spellings of a path meet the
    // same sharing rules.
    const ShareTable::Key key{st.st_dev, st.st_ino};
    if (!Shares().Acquire(key, access, share)) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // From here the object owns the descriptor and the registration, so a later failure deletes it
    // and must not close fd separately.
    auto* file = new FileObject(fd, key, access, share);
    // Truncation happens only after the sharing check, so a refused open changes nothing.
    if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
        ::ftruncate(fd, 0) != 0) {
        // Saved first, because the destructor calls close, which may change errno.
        const int err = errno;
        delete file;
        SetLastError(Win32ErrorFromErrno(err));
        return INVALID_HANDLE_VALUE;
    }
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (flags & FILE_FLAG_RANDOM_ACCESS)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // The last error is set on success too: it tells callers of CREATE_ALWAYS and OPEN_ALWAYS
    // whether the file was there before.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return ToHandle(file);
}

// Moves the handle's own file position, so a transfer with an OVERLAPPED leaves the position just
// after the bytes it moved. Without one, the transfer starts at the current position.
bool SeekTo(FileObject* file, const OVERLAPPED* overlapped) {
    if (!overlapped)
        return true;
    // The high word is widened before the shift: OffsetHigh 1 and Offset 16 give 4294967312.
    const off_t offset = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) |
                                            overlapped->Offset);
    if (::lseek(file->fd(), offset, SEEK_SET) < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool Seek(FileObject* file, int64_t distance, DWORD method, int64_t& position) {
    int whence;
    switch (method) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const off_t result = ::lseek(file->fd(), static_cast<off_t>(distance), whence);
    if (result < 0) {
        // The whence value is known to be good here, so EINVAL is reported as a target before the
        // start of the file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Win32ErrorFromErrno(errno));
        return false;
    }
    position = result;
    return true;
}

// A Win32 range (offset, length) as an fcntl range; lengths that reach past the largest offset
// cover the rest of the file.
void FillRange(struct flock& fl, uint64_t start, uint64_t length) {
    const uint64_t maxOff = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(std::min(start, maxOff));
    // In fcntl a length of 0 means up to the end of the file, however far it grows. Start 100 with
    // length 2^64 - 1 therefore becomes start 100, length 0. A Win32 length of 0 would turn into
    // the same thing, so callers must leave such ranges out.
    fl.l_len = (length > maxOff - std::min(start, maxOff)) ? 0 : static_cast<off_t>(length);
}

} // namespace
} // namespace plat

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The security attributes and the template handle are ignored.
    return plat::OpenPath(plat::Utf8Path(fileName), desiredAccess, shareMode, creationDisposition,
                          flagsAndAttributes);
}

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return plat::OpenPath(plat::detail::AnsiPathToUtf8(fileName), desiredAccess, shareMode,
                          creationDisposition, flagsAndAttributes);
}

// Reads until the request is met or the file ends. Reaching the end is a success with a smaller
// count, possibly 0, so callers detect it by the count and not by the return value.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read)
        *read = 0;
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    // Tested against the access the handle was opened with, before the position is moved.
    if (!file->CanRead()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!buffer && toRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!plat::SeekTo(file, overlapped))
        return FALSE;
    DWORD done = 0;
    auto* bytes = static_cast<char*>(buffer);
    // A single read may return fewer bytes than asked, as pipes do, so the loop continues from
    // done.
    while (done < toRead) {
        const ssize_t n = ::read(file->fd(), bytes + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Reports the bytes that did arrive before the error; the file position has already
            // moved past them.
            if (read)
                *read = done;
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read)
        *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped) {
    if (written)
        *written = 0;
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!buffer && toWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!plat::SeekTo(file, overlapped))
        return FALSE;
    DWORD done = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    // Repeats after a short write, so TRUE means that all the bytes were taken.
    while (done < toWrite) {
        const ssize_t n = ::write(file->fd(), bytes + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            SetLastError(Win32ErrorFromErrno(errno)); // ENOSPC and EDQUOT: ERROR_DISK_FULL
            return FALSE;
        }
        if (n == 0) { // nothing taken and no error: the device is full
            if (written)
                *written = done;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    // Without a high word the distance is a signed 32-bit number, so -1 moves back one byte.
    int64_t move = distance;
    // With a high word the low part is unsigned and must not be sign-extended: high 0 with low -1
    // means 4294967295, while high -1 with low -16 means -16.
    if (distanceHigh)
        move =
            static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                 static_cast<DWORD>(distance));
    if (!distanceHigh) {
        // Without a high word the result has to fit in 31 bits: check before moving.
        int64_t current;
        // A seek by 0 reads the position without changing it, so that it can be restored below.
        if (!plat::Seek(file, 0, FILE_CURRENT, current))
            return INVALID_SET_FILE_POINTER;
        int64_t target;
        if (!plat::Seek(file, move, moveMethod, target))
            return INVALID_SET_FILE_POINTER;
        if (target > 0x7FFFFFFF) {
            // Puts the old position back, because a refused call must not move the pointer. The
            // error is set afterwards, so that it is the one the caller sees.
            plat::Seek(file, current, FILE_BEGIN, target);
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        SetLastError(NO_ERROR);
        return static_cast<DWORD>(target);
    }
    int64_t position;
    if (!plat::Seek(file, move, moveMethod, position))
        return INVALID_SET_FILE_POINTER;
    *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
    // A low word of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER but can belong to a real position.
    // Clearing the last error lets the caller tell the two apart.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(position & 0xFFFFFFFFu);
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                      DWORD moveMethod) {
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    int64_t position;
    if (!plat::Seek(file, distance.QuadPart, moveMethod, position))
        return FALSE;
    if (newPosition)
        newPosition->QuadPart = position;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (::fstat(file->fd(), &st) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    // Serves the same purpose as in SetFilePointer: a size whose low word is 0xFFFFFFFF looks like
    // INVALID_FILE_SIZE, and only the cleared error shows success.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL FlushFileBuffers(HANDLE handle) {
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    if (::fsync(file->fd()) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) {
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The current position becomes the new size. A position beyond the end extends the file with
    // zeros, and one before it cuts the rest off.
    const off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd(), position) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL LockFileEx(HANDLE handle, DWORD flags, DWORD, DWORD bytesLow, DWORD bytesHigh,
                LPOVERLAPPED overlapped) {
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t start =
        (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
    const uint64_t length = (static_cast<uint64_t>(bytesHigh) << 32) | bytesLow;
    const bool exclusive = flags & LOCKFILE_EXCLUSIVE_LOCK;
    // The kernel grants a write lock only on a descriptor open for writing, so an exclusive lock
    // needs write access. A shared lock needs either kind of access.
    if (exclusive ? !file->CanWrite() : !(file->CanRead() || file->CanWrite())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // An empty range is recorded but never reaches the kernel, where length 0 would lock the rest
    // of the file.
    if (length != 0) {
        struct flock fl {};
        // A read lock needs a readable descriptor, so a shared request on a write-only handle
        // takes the stricter write lock instead.
        fl.l_type = exclusive ? F_WRLCK : (file->CanRead() ? F_RDLCK : F_WRLCK);
        plat::FillRange(fl, start, length);
        // Without LOCKFILE_FAIL_IMMEDIATELY the call blocks until the range is free.
        const int cmd = (flags & LOCKFILE_FAIL_IMMEDIATELY) ? F_OFD_SETLK : F_OFD_SETLKW;
        while (::fcntl(file->fd(), cmd, &fl) != 0) {
            if (errno == EINTR)
                continue;
            SetLastError((errno == EAGAIN || errno == EACCES) ? ERROR_LOCK_VIOLATION
                                                              : Win32ErrorFromErrno(errno));
            return FALSE;
        }
    }
    // Recorded only once the kernel has granted the lock, so the list never names a range that was
    // refused.
    file->locks.push_back({start, length, exclusive});
    return TRUE;
}

BOOL UnlockFileEx(HANDLE handle, DWORD, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped) {
    plat::FileObject* file = plat::FileFromHandle(handle);
    if (!file)
        return FALSE;
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t start =
        (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
    const uint64_t length = (static_cast<uint64_t>(bytesHigh) << 32) | bytesLow;
    // Start and length must both equal those of an earlier lock: after locking 0 to 99, unlocking
    // 0 to 49 fails with ERROR_NOT_LOCKED. The mode is not compared, so the oldest matching entry
    // goes first.
    auto it = std::find_if(file->locks.begin(), file->locks.end(), [&](const auto& held) {
        return held.start == start && held.length == length;
    });
    if (it == file->locks.end()) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // Removed before the loop below, which would otherwise lock the range again.
    file->locks.erase(it);
    if (length != 0) {
        // Overlapping locks of this handle merge in the kernel: unlock, then take back the rest.
        struct flock fl {};
        fl.l_type = F_UNLCK;
        plat::FillRange(fl, start, length);
        ::fcntl(file->fd(), F_OFD_SETLK, &fl);
        // With locks at 0 and 50, each 100 bytes long, unlocking the first also frees bytes 50 to
        // 99 of the second. Taking every remaining lock again restores them.
        for (const auto& held : file->locks) {
            if (held.length == 0)
                continue;
            struct flock again {};
            // Must choose the type as LockFileEx does, or a lock would change its mode when a
            // neighbour is unlocked.
            again.l_type = held.exclusive ? F_WRLCK : (file->CanRead() ? F_RDLCK : F_WRLCK);
            plat::FillRange(again, held.start, held.length);
            ::fcntl(file->fd(), F_OFD_SETLK, &again);
        }
    }
    return TRUE;
}
