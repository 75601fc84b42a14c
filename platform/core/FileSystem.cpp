// Attributes, folders, deletion, path helpers and the program's own folders.
#include "FileInfo.h"
#include "PathText.h"

#include <platform/files.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

// Relative paths resolve against the current directory through AT_FDCWD. A failure travels through
// the last error, since the returned INVALID_FILE_ATTRIBUTES says nothing about the cause.
DWORD AttributesOf(const std::string& path) {
    detail::FileInfo info;
    const int err = detail::ReadFileInfo(AT_FDCWD, path.c_str(), detail::LeafName(path), info);
    if (err != 0) {
        SetLastError(detail::PathError(err, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.attributes;
}

BOOL MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        SetLastError(detail::PathError(errno, path));
        return FALSE;
    }
    return TRUE;
}

// A link to a folder counts as a folder here and is itself removed, even when the target has
// entries. A link to a file, or one that leads nowhere, is refused with ERROR_DIRECTORY.
BOOL RemoveFolder(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        struct stat target;
        if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (::unlink(path.c_str()) != 0) { // the link, never what it leads to
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        return TRUE;
    }
    if (::rmdir(path.c_str()) != 0) {
        const int err = errno;
        // POSIX lets rmdir report a folder with entries as either ENOTEMPTY or EEXIST, so both map
        // to one Win32 error.
        SetLastError(err == ENOTEMPTY || err == EEXIST ? ERROR_DIR_NOT_EMPTY
                     : err == ENOTDIR                  ? ERROR_DIRECTORY
                                                       : detail::PathError(err, path));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveFile(const std::string& path) {
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder passes the test below and is unlinked
    // without touching the folder.
    if (::lstat(path.c_str(), &st) != 0) {
        SetLastError(detail::PathError(errno, path));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastError(detail::PathError(errno, path));
        return FALSE;
    }
    return TRUE;
}

// Follows links, so a dangling link does not exist here, although AttributesOf still reports it.
// The last error is left alone.
bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminator and cuts a long result without an error. A completely filled
        // buffer may therefore be a cut path, and the loop tries again with twice the room.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// A folder of ours: a real folder (not a link), owned by this user and closed to everyone else.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Group and other bits are removed rather than refused, so a folder of ours with mode 0755
    // becomes 0700 and is accepted.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

// Tries the runtime folder, then a per-user name under TMPDIR or /tmp, then a fresh mkdtemp
// folder; an empty string means that none worked. The mkdir results are ignored because
// IsPrivateFolder decides either way, also for a folder left by an earlier call.
std::string PrivateTempFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string folder = std::string(runtime) + "/qel-tmp";
        ::mkdir(folder.c_str(), 0700);
        if (IsPrivateFolder(folder))
            return folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    const std::string folder = base + "/qel-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    if (IsPrivateFolder(folder))
        return folder;
    // Someone else holds that name: use a folder of our own making for this process.
    static std::mutex mutex;
    // Shared by all threads under the mutex, so the process keeps one fallback folder instead of
    // making one per call. It is made anew once the check fails, for instance after the folder was
    // deleted.
    static std::string made;
    std::lock_guard<std::mutex> lock(mutex);
    if (made.empty() || !IsPrivateFolder(made)) {
        std::string templ = folder + "-XXXXXX";
        if (::mkdtemp(templ.data()))
            made = templ;
        else
            made.clear();
    }
    return made;
}

} // namespace

bool MakeFolders(const std::string& path) {
    if (path.empty())
        return false;
    // Starting at 1 skips the empty prefix before a leading slash: "/a/b" makes "/a" at 2 and
    // "/a/b" at 4.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string prefix = path.substr(0, at);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    // EEXIST also comes back for a plain file, so only this check proves that the full path is a
    // folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes a temporary file beside the target, flushes it and renames it over the target. Both names
// lie in one folder, so the rename swaps the contents in one step and a reader finds the old text
// or the new, never a mixture. Returns 0 or an errno; a false from beforeRename stops before the
// swap with ECANCELED.
int ReplaceFileContents(const std::string& path, std::string_view text, unsigned mode,
                        const std::function<bool(const std::string&)>& beforeRename) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return errno;
    ::fchmod(fd, static_cast<mode_t>(mode)); // mkstemp's 0600 is the safe fallback
    int err = 0;
    for (size_t done = 0; !err && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // write may take only part of the text, so done advances by what was accepted. Zero
        // progress counts as a full disk, which also keeps the loop from spinning.
        if (n <= 0)
            err = n == 0 ? ENOSPC : errno;
        else
            done += static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // incomplete data.
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && beforeRename && !beforeRename(temp))
        return ECANCELED;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.c_str());
        return err;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    // Syncing the folder makes the new name itself durable. Failures are ignored here because the
    // replacement has already taken place.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace plat

DWORD GetFileAttributesW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return plat::AttributesOf(plat::Utf8Path(path));
}

DWORD GetFileAttributesA(LPCSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return plat::AttributesOf(plat::detail::AnsiPathToUtf8(path));
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID out) {
    if (!path || !out || level != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string p = plat::Utf8Path(path);
    plat::detail::FileInfo info;
    const int err =
        plat::detail::ReadFileInfo(AT_FDCWD, p.c_str(), plat::detail::LeafName(p), info);
    if (err != 0) {
        SetLastError(plat::detail::PathError(err, p));
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
    data->dwFileAttributes = info.attributes;
    data->ftCreationTime = info.creation;
    data->ftLastAccessTime = info.access;
    data->ftLastWriteTime = info.write;
    // A size of 5 GiB is 0x140000000: high part 1, low part 0x40000000.
    data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFFu);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return plat::MakeFolder(plat::Utf8Path(path));
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return plat::MakeFolder(plat::detail::AnsiPathToUtf8(path));
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return plat::RemoveFolder(plat::Utf8Path(path));
}

BOOL RemoveDirectoryA(LPCSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return plat::RemoveFolder(plat::detail::AnsiPathToUtf8(path));
}

BOOL DeleteFileW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return plat::RemoveFile(plat::Utf8Path(path));
}

BOOL DeleteFileA(LPCSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return plat::RemoveFile(plat::detail::AnsiPathToUtf8(path));
}

BOOL PathFileExistsW(LPCWSTR path) {
    return path && plat::Exists(plat::Utf8Path(path));
}

BOOL PathFileExistsA(LPCSTR path) {
    return path && plat::Exists(plat::detail::AnsiPathToUtf8(path));
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
    if (!path)
        return nullptr;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        // A separator starts a new name only when a further character that is no separator
        // follows, so "C:\dir\" gives "dir\" and not an empty string. The result points into the
        // caller's own text.
        if ((plat::IsSeparator(*p) || *p == L':') && p[1] && !plat::IsSeparator(p[1]))
            name = p + 1;
    }
    return const_cast<LPWSTR>(name);
}

BOOL PathIsUNCW(LPCWSTR path) {
    return path && path[0] == L'\\' && path[1] == L'\\';
}

BOOL PathStripToRootW(LPWSTR path) {
    if (!path)
        return FALSE;
    if (PathIsUNCW(path)) {
        // "\\server\share": keep the server and the share.
        int separators = 0;
        // "\\srv\share\x" is cut at the second separator after the prefix, leaving "\\srv\share";
        // with fewer separators the text stays whole.
        for (wchar_t* p = path + 2; *p; ++p) {
            if (plat::IsSeparator(*p) && ++separators == 2) {
                *p = 0;
                break;
            }
        }
        return TRUE;
    }
    if (plat::IsSeparator(path[0])) {
        path[1] = 0;
        return TRUE;
    }
    if (path[0] && path[1] == L':') {
        // "C:\x" keeps "C:\", while the drive-relative "C:x" keeps "C:".
        path[plat::IsSeparator(path[2]) ? 3 : 2] = 0;
        return TRUE;
    }
    path[0] = 0;
    return FALSE;
}

// Works on the text alone: the path need not exist, and ".." drops the preceding name without
// asking whether that is a link. For example "/a/./b/../c/" becomes "/a/c/".
DWORD GetFullPathNameW(LPCWSTR path, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (filePart)
        *filePart = nullptr;
    if (!path || !path[0]) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::wstring text(path);
    for (wchar_t& c : text)
        if (c == L'\\')
            c = L'/';
    if (text[0] != L'/') {
        wchar_t cwd[4096];
        const DWORD n = GetCurrentDirectoryW(4096, cwd);
        if (n == 0 || n >= 4096) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        text = std::wstring(cwd) + L"/" + text;
    }
    const bool trailing = text.back() == L'/';
    std::vector<std::wstring> parts;
    size_t start = 0;
    // A text ending in '/' gives one last empty part, dropped like those between doubled slashes,
    // which also covers a current directory of "/".
    while (start <= text.size()) {
        size_t end = text.find(L'/', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring part = text.substr(start, end - start);
        if (part == L"..") {
            // ".." at the root stays at the root.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::wstring full;
    for (const std::wstring& part : parts)
        full += L"/" + part;
    if (full.empty() || trailing)
        full += L"/";
    const DWORD result = plat::detail::CopyOut(full, bufferLength, buffer);
    // Set only when the text was copied whole and names something after the last slash; otherwise
    // it stays null.
    if (result < bufferLength && filePart && full.back() != L'/')
        *filePart = buffer + full.rfind(L'/') + 1;
    return result;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::wstring path = plat::WidePathFromUtf8(plat::ExecutablePath());
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Room is needed for the terminator too: a path of 10 characters with size 10 is cut to 9 and
    // returns 10. A whole copy always returns less than size.
    if (path.size() >= size) {
        std::wmemcpy(buffer, path.c_str(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Converted first, so the size check and the returned length count bytes of the ANSI text, not
    // wide characters.
    const std::string path =
        plat::detail::WideToAnsiName(plat::WidePathFromUtf8(plat::ExecutablePath()));
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.c_str(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    const std::string folder = plat::PrivateTempFolder();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return plat::detail::CopyOut(plat::WidePathFromUtf8(folder) + L"/", bufferLength, buffer);
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    std::vector<char> cwd(4096);
    // ERANGE only means that the buffer was too small, so it doubles; other errors end the call.
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE) {
            SetLastError(Win32ErrorFromErrno(errno));
            return 0;
        }
        cwd.resize(cwd.size() * 2);
    }
    return plat::detail::CopyOut(plat::WidePathFromUtf8(cwd.data()), bufferLength, buffer);
}
