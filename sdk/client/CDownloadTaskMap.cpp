/*
 * Keeps running downloads and the reasons of failed ones in two maps under one lock. A failed
 * write or FailAll moves an id from the first map to the second; inserting a task under that id,
 * or Clear, drops the reason again. Remove, FailAll and Clear take tasks out under the lock but
 * let their files close after it is released, so other threads do not wait for that.
 */
#include "sdk/client/CDownloadTaskMap.h"

void CDownloadTaskMap::Insert(std::unique_ptr<CDownloadTask> task) {
    if (!task)
        return;
    // The id becomes the map key, so it must be set on the task before Insert.
    const uint32_t id = task->GetId();
    CScopedSectionLock lock(&m_lock);
    m_failed.erase(id);
    // Replacing the entry closes the older task's file.
    m_tasks[id] = std::move(task);
}

CDownloadTaskMap::WriteResult CDownloadTaskMap::Write(uint32_t id, const void* data, size_t length,
                                                      int64_t* sizeAfter, int writeError) {
    if (sizeAfter)
        *sizeAfter = 0;
    CScopedSectionLock lock(&m_lock);
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return WriteResult::NoTask;
    if (!it->second->Write(data, length)) {
        m_tasks.erase(it);
        // The reason outlives the task: a later Write to this id gives NoTask, while Failure still
        // returns writeError.
        m_failed[id] = writeError;
        return WriteResult::Failed;
    }
    if (sizeAfter)
        *sizeAfter = it->second->Size();
    return WriteResult::Written;
}

bool CDownloadTaskMap::Remove(uint32_t id) {
    std::unique_ptr<CDownloadTask> task;
    {
        CScopedSectionLock lock(&m_lock);
        auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return false;
        task = std::move(it->second);
        m_tasks.erase(it);
    }
    return true; // the file closes here, outside the lock
}

bool CDownloadTaskMap::Size(uint32_t id, int64_t* size) {
    CScopedSectionLock lock(&m_lock);
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return false;
    if (size)
        *size = it->second->Size();
    return true;
}

int CDownloadTaskMap::Failure(uint32_t id) {
    CScopedSectionLock lock(&m_lock);
    auto it = m_failed.find(id);
    return it == m_failed.end() ? 0 : it->second;
}

std::vector<uint32_t> CDownloadTaskMap::FailAll(int error) {
    std::map<uint32_t, std::unique_ptr<CDownloadTask>> tasks;
    std::vector<uint32_t> ids;
    {
        CScopedSectionLock lock(&m_lock);
        // The swap empties the shared map in one step, and the local one, declared outside this
        // block, outlives the lock.
        tasks.swap(m_tasks);
        for (const auto& entry : tasks) {
            ids.push_back(entry.first);
            m_failed[entry.first] = error;
        }
    }
    return ids; // the files close here, outside the lock
}

void CDownloadTaskMap::Clear() {
    std::map<uint32_t, std::unique_ptr<CDownloadTask>> tasks;
    {
        CScopedSectionLock lock(&m_lock);
        tasks.swap(m_tasks);
        m_failed.clear();
    }
}

size_t CDownloadTaskMap::Count() {
    CScopedSectionLock lock(&m_lock);
    return m_tasks.size();
}
