// The running downloads of one kind (device files or recorded files) of a client, keyed by the
// server's DownPort. The client's thread adds, writes and ends tasks; the size and stop calls may
// come from other threads, so every access holds the map's lock, and the lock is never held
// while a callback runs.
//
// A task that failed to write its file, or whose connection ended, is removed, and its id is
// remembered with the reason until the id is used again, so that a size query can report the
// failure instead of a size.
#pragma once

#include "foundations/LockSection.h"
#include "sdk/client/CDownloadTask.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CDownloadTaskMap {
public:
    enum class WriteResult { NoTask, Written, Failed };

    CDownloadTaskMap() = default;
    ~CDownloadTaskMap() = default; // closes the files of the tasks still running
    CDownloadTaskMap(const CDownloadTaskMap&) = delete;
    CDownloadTaskMap& operator=(const CDownloadTaskMap&) = delete;

    // Lists the task under its id; a task already running under that id is closed first.
    void Insert(std::unique_ptr<CDownloadTask> task);
    // Appends to the task's file; on a failure the task is closed, removed and marked failed
    // (failure `writeError`). sizeAfter gets the file's size after the write (0 without a task).
    WriteResult Write(uint32_t id, const void* data, size_t length, int64_t* sizeAfter,
                      int writeError);
    // Closes and removes the task; false when there was none.
    bool Remove(uint32_t id);
    // The file's current size: true when the task runs.
    bool Size(uint32_t id, int64_t* size);
    // Why the task under this id failed; 0 when it did not.
    int Failure(uint32_t id);
    // Closes every task, marks each failed with `error`, and returns their ids.
    std::vector<uint32_t> FailAll(int error);
    // Closes every task.
    void Clear();
    size_t Count();

private:
    CLockSection m_lock;
    std::map<uint32_t, std::unique_ptr<CDownloadTask>> m_tasks;
    std::map<uint32_t, int> m_failed;
};
