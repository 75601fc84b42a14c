// The folder walk behind the scan dialog: every recording file under a folder, sorted into
// recording groups in the order the file system lists them (depth first, a folder's tree where
// its entry comes).
//
// The walk keeps its own stack (no recursion), follows no symbolic links (neither to folders nor
// to files), skips folders it may not read, and checks its stop flag before each entry. It runs
// on one thread; the stop flag may be set from any thread.
//
// A folder may hold thousands of recordings: per file the walk copies no text it does not keep
// (names are read into one buffer per folder, tokens are looked at in place) and the groups share
// the folder's path.
#pragma once

#include "player/recordings/RecordGroup.h"
#include "player/recordings/ScanCondition.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// The main frame's recordings; a scan appends to it.
using RecordGroupList = std::vector<std::unique_ptr<CRecordGroup>>;

class CFolderScanner {
public:
    // Groups already in `groups` take further files of their recording.
    CFolderScanner(ScanCondition condition, RecordGroupList& groups);
    CFolderScanner(const CFolderScanner&) = delete;
    CFolderScanner& operator=(const CFolderScanner&) = delete;

    // Called with "<folder>/*.*" as each folder is about to be read.
    std::function<void(const std::wstring& pattern)> onFolder;

    // Walks the condition's root path. FALSE when it was stopped or the path is empty.
    BOOL Run();
    // Walks `folder`'s tree. FALSE when it was stopped.
    BOOL ScanFolder(const CString& folder);
    // The first group of the list that holds the recording of `title` in the given format.
    CRecordGroup* FindGroup(LPCWSTR title, BOOL perChannel);
    // Sorts the file `name` (a recording file name) in `folder` into its group, creating the group
    // when it is the recording's first file; nothing when the search filter refuses it. The size
    // is not checked here.
    void AddRecording(const std::wstring& folder, const std::wstring& name);
    // The same with the folder's shared path (ending in '/').
    void AddRecording(const SharedFolder& folder, std::wstring_view name);

    void RequestStop() { m_stop.store(1, std::memory_order_relaxed); }
    bool StopRequested() const { return m_stop.load(std::memory_order_relaxed) != 0; }

    const ScanCondition& Condition() const { return m_condition; }
    // Recording files taken so far.
    uint64_t FilesTaken() const { return m_filesTaken; }

private:
    // Views of the indexed group's own tokens (a group's title never changes during a scan).
    struct GroupKey {
        std::wstring_view date;
        std::wstring_view time;
        BOOL perChannel;
        bool operator==(const GroupKey&) const = default;
    };
    struct GroupKeyHash {
        size_t operator()(const GroupKey& key) const;
    };

    void Index(CRecordGroup* group, size_t at);

    ScanCondition m_condition;
    RecordGroupList& m_groups;
    std::unordered_map<GroupKey, size_t, GroupKeyHash> m_index;
    // The folder of the last AddRecording with a folder path, for the next one in the same folder.
    SharedFolder m_lastFolder;
    std::atomic<int> m_stop{0};
    uint64_t m_filesTaken = 0;
};
