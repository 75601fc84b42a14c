/*
 * Turns one Linux file system entry into Win32 attributes, times and size. ReadFileInfo examines
 * the entry itself and then, for a symbolic link, what it leads to, and fills the result only when
 * the first look succeeds. LeafName gives callers holding a whole path the name that decides the
 * hidden bit.
 */
#include "FileInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace plat::detail {
namespace {

FILETIME ToFileTime(const struct statx_timestamp& ts) {
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

} // namespace

int ReadFileInfo(int dirFd, const char* path, const std::string& leaf, FileInfo& info) {
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    struct statx own {};
    if (::statx(dirFd, path, AT_SYMLINK_NOFOLLOW, mask, &own) != 0)
        return errno;
    struct statx target = own;
    const bool link = S_ISLNK(own.stx_mode);
    if (link && ::statx(dirFd, path, 0, mask, &target) != 0)
        target = own; // a dangling link: report the link itself

    DWORD attributes = 0;
    // The type, write permission, size and times come from the target, the reparse bit from the
    // link, so a link to a folder carries both DIRECTORY and REPARSE_POINT.
    if (S_ISDIR(target.stx_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (link)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (!(target.stx_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    info.attributes = attributes;
    info.size = S_ISDIR(target.stx_mode) ? 0 : target.stx_size;
    info.write = ToFileTime(target.stx_mtime);
    info.access = ToFileTime(target.stx_atime);
    // Creation time where the file system keeps one, else the last change of the contents.
    info.creation = (target.stx_mask & STATX_BTIME) ? ToFileTime(target.stx_btime) : info.write;
    return 0;
}

std::string LeafName(const std::string& path) {
    std::string::size_type end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? path : "/";
    // For "/a/b/", end is 3 and slash is 2, which leaves "b".
    std::string::size_type slash = path.find_last_of('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

} // namespace plat::detail
