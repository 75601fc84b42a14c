/*
 * Walks a folder tree with an explicit stack and sorts the recordings it meets into groups.
 * ReadFolder lists a whole folder at once and keeps it open; ScanFolder takes the entries one by
 * one, descends into a folder as soon as it meets it, and tests a file's name before its size.
 * AddRecording applies the search filter and finds the group through m_index. That index holds
 * positions in the caller's list, so nothing may be removed from the list or reordered while the
 * scanner is in use.
 */
#include "player/recordings/FolderScan.h"

#include "player/recordings/RecordingName.h"

#include <platform/files.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// A folder's entries: their names one after another in one buffer (each ended by a NUL).
struct Entries {
    struct Entry {
        size_t at;
        size_t length;
        unsigned char type; // DT_*
    };
    std::string names;
    std::vector<Entry> list;

    // Entries hold offsets, not pointers, because `names` may move its text as it grows. After a
    // first name of 5 bytes the next one starts at 6, past the NUL.
    void Add(std::string_view name, unsigned char type) {
        list.push_back({names.size(), name.size(), type});
        names.append(name);
        names.push_back('\0');
    }
    std::string_view Name(const Entry& e) const { return {names.data() + e.at, e.length}; }
    const char* CName(const Entry& e) const { return names.c_str() + e.at; }
};

// An open folder: the files of the folder are looked at through it, not by their full paths.
class FolderFd {
public:
    FolderFd() = default;
    explicit FolderFd(int fd) : m_fd(fd) {}
    FolderFd(FolderFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // The swap hands the old descriptor to `other`, whose destructor closes it.
    FolderFd& operator=(FolderFd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FolderFd() {
        if (m_fd >= 0)
            close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

// The entries of a folder in the order the file system lists them, "." and ".." left out, and
// the folder kept open in `folder`; false when the folder cannot be opened as a folder (missing,
// unreadable, or a symbolic link).
bool ReadFolder(const std::string& path, Entries& entries, FolderFd& folder) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    folder = FolderFd(fd);
    // closedir closes the descriptor it works on, so the listing gets a duplicate and `folder`
    // keeps the original for later size checks. A duplicate does not inherit close-on-exec, so the
    // flag is set again.
    const int listed = dup(fd);
    if (listed < 0)
        return false;
    fcntl(listed, F_SETFD, FD_CLOEXEC);
    DIR* dir = fdopendir(listed);
    if (!dir) {
        close(listed);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        // Some file systems report no type, so it is looked up. Whatever is neither a folder nor a
        // regular file is entered as DT_LNK, which the walk passes over.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        entries.Add(name, type);
    }
    closedir(dir);
    return true;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// Only the length of `bytes` bounds the loop, so `upper` must have at least as many characters.
bool SameLetters(std::string_view bytes, const char* upper) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i] >= 'a' && bytes[i] <= 'z' ? char(bytes[i] - 'a' + 'A') : bytes[i];
        if (c != upper[i])
            return false;
    }
    return true;
}

// What a recording's name must be in its bytes: the prefix and the extension are ASCII, which
// UTF-8 (and the mapping of other bytes) keeps as they are. The full check follows on the name's
// characters.
bool MayBeRecordingName(std::string_view name) {
    if (name.size() < kRecordingNameLength)
        return false;
    const std::string_view prefix = name.substr(0, 3);
    return (SameLetters(prefix, "QEL") || SameLetters(prefix, "KRV")) &&
           SameLetters(name.substr(name.size() - 4), "H264");
}

// The folder's path as groups share it: with its last '/'.
SharedFolder MakeSharedFolder(std::wstring path) {
    if (path.empty() || path.back() != L'/')
        path += L'/';
    return std::make_shared<const std::wstring>(std::move(path));
}

// Gives 0 for a link, for anything else that is not a regular file and for a failed look-up, so
// the caller's minimum size refuses them all.
uint64_t RegularFileSize(const FolderFd& folder, const char* name) {
    struct stat st;
    if (fstatat(folder.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

} // namespace

size_t CFolderScanner::GroupKeyHash::operator()(const GroupKey& key) const {
    const std::hash<std::wstring_view> hash;
    return hash(key.date) * 31 + hash(key.time) * 2 + static_cast<size_t>(key.perChannel != 0);
}

CFolderScanner::CFolderScanner(ScanCondition condition, RecordGroupList& groups)
    : m_condition(std::move(condition)), m_groups(groups) {
    for (size_t i = 0; i < m_groups.size(); ++i)
        Index(m_groups[i].get(), i);
}

// The keys are views into the group's title. They stay valid when the list grows, because the list
// holds pointers and the groups themselves do not move. When two groups have the same key,
// try_emplace keeps the earlier position, which is why FindGroup gives the first one.
void CFolderScanner::Index(CRecordGroup* group, size_t at) {
    if (RecordingTitleTokens(group->GetTitle().Str(), nullptr, 0) < 3)
        return; // never the same recording as any other title
    m_index.try_emplace(GroupKey{group->GetDateToken(), group->GetTimeToken(),
                                 group->IsPerChannel() ? TRUE : FALSE},
                        at);
}

CRecordGroup* CFolderScanner::FindGroup(LPCWSTR title, BOOL perChannel) {
    std::wstring_view tokens[3];
    if (RecordingTitleTokens(title ? title : L"", tokens, 3) < 3)
        return nullptr;
    const auto found = m_index.find(GroupKey{tokens[1], tokens[2], perChannel ? TRUE : FALSE});
    return found == m_index.end() ? nullptr : m_groups[found->second].get();
}

BOOL CFolderScanner::Run() {
    if (m_condition.rootPath.IsEmpty())
        return FALSE;
    return ScanFolder(m_condition.rootPath);
}

BOOL CFolderScanner::ScanFolder(const CString& folder) {
    struct Frame {
        std::string path;
        SharedFolder shared; // made when the folder holds a recording
        Entries entries;
        size_t next = 0;
        FolderFd fd;
    };
    std::vector<Frame> stack;
    const auto enter = [&](std::string path) {
        if (onFolder)
            onFolder(plat::WidePathFromUtf8(path) + (path.ends_with('/') ? L"*.*" : L"/*.*"));
        Frame frame{std::move(path), {}, {}, 0, {}};
        // The result is not needed: a folder that cannot be read gets a frame without entries,
        // which is popped on its turn. A missing root therefore also ends in TRUE.
        ReadFolder(frame.path, frame.entries, frame.fd);
        stack.push_back(std::move(frame));
    };
    std::string root = plat::Utf8Path(folder.GetString());
    // With a path such as "link/", open would follow the link in spite of O_NOFOLLOW, so trailing
    // slashes go. A lone "/" stays.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    enter(std::move(root));
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // Popping a frame closes its folder, so one descriptor is open for each level of the
        // current path. This test precedes the one for the stop flag: a stop requested after the
        // last entry still gives TRUE.
        if (frame.next == frame.entries.list.size()) {
            stack.pop_back();
            continue;
        }
        if (StopRequested())
            return FALSE;
        // `next` moves on before any descent, so the parent later resumes with the following
        // entry.
        const Entries::Entry& entry = frame.entries.list[frame.next++];
        const std::string_view name = frame.entries.Name(entry);
        if (entry.type == DT_DIR) {
            enter(Join(frame.path, name)); // `frame` is not used past this point
            continue;
        }
        if (entry.type != DT_REG || !MayBeRecordingName(name))
            continue;
        const std::wstring wide = plat::WidePathFromUtf8(std::string(name));
        if (IsRecordingFileName(wide) &&
            RegularFileSize(frame.fd, frame.entries.CName(entry)) > kRecordingMinimumBytes) {
            if (!frame.shared)
                frame.shared = MakeSharedFolder(plat::WidePathFromUtf8(frame.path));
            AddRecording(frame.shared, wide);
        }
    }
    return TRUE;
}

void CFolderScanner::AddRecording(const std::wstring& folder, const std::wstring& name) {
    // m_lastFolder ends in '/', whether or not `folder` does. A `folder` of "/media/a" (8
    // characters) thus matches a kept "/media/a/" (9), the extra character being that slash.
    const bool ends = !folder.empty() && folder.back() == L'/';
    if (!m_lastFolder || m_lastFolder->size() != folder.size() + (ends ? 0 : 1) ||
        !m_lastFolder->starts_with(folder))
        m_lastFolder = MakeSharedFolder(folder);
    AddRecording(m_lastFolder, name);
}

void CFolderScanner::AddRecording(const SharedFolder& folder, std::wstring_view name) {
    // Without a dot rfind gives npos, and min then keeps the whole name.
    const std::wstring title(name.substr(0, std::min(name.rfind(L'.'), name.size())));
    if (!m_condition.Accepts(title.c_str()))
        return;
    const BOOL perChannel = IsPerChannelFileName(name) ? TRUE : FALSE;
    // A title of fewer than three tokens is neither found nor indexed, so each such file gets a
    // group of its own.
    CRecordGroup* group = FindGroup(title.c_str(), perChannel);
    if (!group) {
        m_groups.push_back(std::make_unique<CRecordGroup>(perChannel, title.c_str()));
        group = m_groups.back().get();
        Index(group, m_groups.size() - 1);
    }
    if (perChannel)
        group->AddChannelFile(folder, name);
    else
        group->SetFilePath(folder, name);
    // Counts files, not groups: a second single-format file of a recording replaces the group's
    // path and is still counted.
    ++m_filesTaken;
}
