// Directory search: the folder is read once when the search starts; the entries whose names match
// the pattern are handed out in a fixed order ("." and ".." first, then case-insensitive).
#include "FileInfo.h"
#include "PathText.h"

#include <platform/files.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

struct FoundEntry {
    std::wstring name;
    detail::FileInfo info;
};

// Owns the sorted snapshot and a cursor into it. The vector does not change after construction, so
// an entry pointer from Next stays valid as long as the object lives.
class FindObject final : public KernelObject {
public:
    explicit FindObject(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}
    // The next entry, or nullptr after the last one.
    const FoundEntry* Next() { return next_ < entries_.size() ? &entries_[next_++] : nullptr; }

private:
    std::vector<FoundEntry> entries_;
    size_t next_ = 0;
};

int Rank(const std::wstring& name) {
    return name == L"." ? 0 : name == L".." ? 1 : 2;
}

// Ordering for std::sort: rank, then case-folded characters, then length, then the raw text. The
// last step separates names that differ only in case, such as "A" and "a", so the result does not
// depend on the order readdir delivers.
bool Before(const FoundEntry& a, const FoundEntry& b) {
    const int ra = Rank(a.name), rb = Rank(b.name);
    if (ra != rb)
        return ra < rb;
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        const wchar_t ca = detail::FoldCase(a.name[i]);
        const wchar_t cb = detail::FoldCase(b.name[i]);
        if (ca != cb)
            return ca < cb;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

// Splits the pattern at the last '/': only the final part may hold wildcards, and the folder part
// is opened literally. On success *first is the first entry, already counted as handed out, so the
// next call continues with the second.
HANDLE StartSearch(const std::string& pattern, const FoundEntry** first) {
    const std::string::size_type slash = pattern.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : pattern.substr(0, slash);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask.empty()) {
        SetLastError(pattern.empty() ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring wideMask = WidePathFromUtf8(mask);

    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // On success the stream owns dirFd and closedir closes it, so it is closed by hand only in the
    // failure branch.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<FoundEntry> entries;
    while (struct dirent* de = ::readdir(dir)) {
        FoundEntry entry;
        entry.name = WidePathFromUtf8(de->d_name);
        // cFileName has MAX_PATH places with the terminator, so the longest name kept is MAX_PATH
        // - 1 characters and Fill can copy without cutting.
        if (entry.name.size() >= MAX_PATH || !WildcardMatch(wideMask.c_str(), entry.name.c_str()))
            continue;
        // Looking the name up through dirFd keeps to the folder that was opened, even if its path
        // is renamed meanwhile.
        if (detail::ReadFileInfo(dirFd, de->d_name, de->d_name, entry.info) != 0)
            continue; // removed while we read the folder
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // No object is made for an empty result, so a valid handle comes with a first entry.
    if (entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(entries.begin(), entries.end(), Before);
    auto* find = new FindObject(std::move(entries));
    *first = find->Next();
    SetLastError(ERROR_SUCCESS);
    return ToHandle(find);
}

template <typename Data> void FillCommon(const FoundEntry& e, Data* data) {
    data->dwFileAttributes = e.info.attributes;
    data->ftCreationTime = e.info.creation;
    data->ftLastAccessTime = e.info.access;
    data->ftLastWriteTime = e.info.write;
    data->nFileSizeHigh = static_cast<DWORD>(e.info.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(e.info.size & 0xFFFFFFFFu);
    data->dwReserved0 = 0;
    data->dwReserved1 = 0;
}

void Fill(const FoundEntry& e, WIN32_FIND_DATAW* data) {
    std::memset(data, 0, sizeof *data);
    FillCommon(e, data);
    std::wmemcpy(data->cFileName, e.name.c_str(), e.name.size() + 1);
}

void Fill(const FoundEntry& e, WIN32_FIND_DATAA* data) {
    // The zeros also serve as the terminator, since the memcpy below copies the text without one.
    std::memset(data, 0, sizeof *data);
    FillCommon(e, data);
    const std::string name = detail::WideToAnsiName(e.name);
    // An ANSI name can need more bytes than the wide one has characters, so it is cut at MAX_PATH
    // - 1 bytes.
    std::memcpy(data->cFileName, name.c_str(), std::min<size_t>(name.size(), MAX_PATH - 1));
}

// Shared by both widths; Data picks the Fill overload. A bad handle is reported before a null
// data, and data stays untouched at the end of the list, which further calls report again.
template <typename Data> BOOL Advance(HANDLE handle, Data* data) {
    FindObject* find = HandleAs<FindObject>(handle);
    if (!find || !data) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const FoundEntry* entry = find->Next();
    if (!entry) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(*entry, data);
    return TRUE;
}

} // namespace
} // namespace plat

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const plat::FoundEntry* first = nullptr;
    HANDLE handle = plat::StartSearch(plat::Utf8Path(pattern), &first);
    if (handle != INVALID_HANDLE_VALUE)
        plat::Fill(*first, data);
    return handle;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const plat::FoundEntry* first = nullptr;
    HANDLE handle = plat::StartSearch(plat::detail::AnsiPathToUtf8(pattern), &first);
    if (handle != INVALID_HANDLE_VALUE)
        plat::Fill(*first, data);
    return handle;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    return plat::Advance(find, data);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    return plat::Advance(find, data);
}

BOOL FindClose(HANDLE find) {
    // Checked here first, so a handle of another kind is refused instead of closed.
    if (!plat::HandleAs<plat::FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}
