/*
 * Tries a plain rename first and copies only when source and target lie on different file systems.
 * Helpers pass errno values up, ErrorOf turns them into Windows codes, and Failed stores the code
 * and returns false. The target is replaced only by a rename, so a reader sees the old file or the
 * complete new one.
 */
#include "player/frame/FileMove.h"

#include <platform/files.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies `from` into a new file beside `to` and renames it over `to`; 0, or the errno of the step
// that failed (the new file is then removed).
int CopyInto(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // The temporary file must be in the target's folder, since the final rename works only within
    // one file system.
    std::string temp = to + ".partXXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            err = got == 0 ? 0 : errno;
            break;
        }
        // write may take fewer bytes than asked, so the rest of the buffer is offered again. The
        // inner break leaves only this loop; the err check after it ends the copy.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                err = put < 0 ? errno : ENOSPC;
                break;
            }
            done += put;
        }
        if (err)
            break;
    }
    ::close(in);
    // Snapshots are readable like any file the user saves (mkostemp made it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (!err && ::fchmod(out, 0644 & ~mask) != 0)
        err = errno;
    // Some file systems report a failed write only at close, so its result counts before the
    // rename. An earlier error is kept, as it names the first cause.
    if (::close(out) != 0 && !err)
        err = errno;
    if (!err && std::rename(temp.c_str(), to.c_str()) != 0)
        err = errno;
    if (err)
        ::unlink(temp.c_str());
    return err;
}

// Why the step failed, for the user: what is at the target or its folder.
DWORD ErrorOf(int err, const std::string& source) {
    switch (err) {
    case EISDIR:
        return ERROR_DIRECTORY_NOT_SUPPORTED;
    case ENOENT:
    case ENOTDIR:
        // rename gives the same errno for a missing source and a missing target folder; looking
        // for the source tells them apart.
        return ::access(source.c_str(), F_OK) == 0 ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return Win32ErrorFromErrno(err);
    }
}

bool Failed(DWORD error) {
    SetLastError(error);
    return false;
}

} // namespace

bool MoveReplacingFile(LPCWSTR from, LPCWSTR to) {
    if (!from || !to || !*from || !*to)
        return Failed(ERROR_INVALID_PARAMETER);
    const std::string source = plat::Utf8Path(from);
    const std::string target = plat::Utf8Path(to);
    struct stat st;
    // rename needs write permission on the folder, not on the file it replaces, so a protected
    // target has to be caught here. A target that does not exist skips this test.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(target.c_str(), W_OK) != 0)
        return Failed(errno == EACCES || errno == EPERM ? ERROR_FILE_READ_ONLY
                                                        : ErrorOf(errno, source));
    if (std::rename(source.c_str(), target.c_str()) == 0)
        return true;
    // Any other error would stop a copy as well or must be reported, so only a move across file
    // systems goes on to CopyInto.
    if (errno != EXDEV)
        return Failed(ErrorOf(errno, source));
    if (const int err = CopyInto(source, target); err != 0)
        return Failed(ErrorOf(err, source));
    ::unlink(source.c_str());
    return true;
}
