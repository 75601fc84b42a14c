/*
 * Keeps sync groups in a map that, together with the id counter, is guarded by one lock. Groups
 * leave the map under that lock and are stopped after it is released, so a slow stop does not hold
 * up Create or Find.
 */
#include "decoder/qeldecoder/CSyncGroupManager.h"

#include <climits>
#include <new>

int32_t CSyncGroupManager::Create() {
    CScopedSectionLock lock(&m_lock);
    // Tested before the increment, which would overflow: once id 2147483647 is given out, creation
    // keeps failing.
    if (m_lastId == INT32_MAX)
        return 0;
    std::shared_ptr<CSyncGroup> group;
    try {
        group = std::make_shared<CSyncGroup>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int32_t id = ++m_lastId;
    m_groups.emplace(id, std::move(group));
    return id;
}

std::shared_ptr<CSyncGroup> CSyncGroupManager::Find(int32_t id) {
    CScopedSectionLock lock(&m_lock);
    auto it = m_groups.find(id);
    return it == m_groups.end() ? nullptr : it->second;
}

void CSyncGroupManager::Destroy(int32_t id) {
    std::shared_ptr<CSyncGroup> group;
    {
        CScopedSectionLock lock(&m_lock);
        auto it = m_groups.find(id);
        if (it == m_groups.end())
            return;
        group = std::move(it->second);
        m_groups.erase(it);
    }
    group->Stop();
}

void CSyncGroupManager::DestroyAll() {
    std::map<int32_t, std::shared_ptr<CSyncGroup>> groups;
    {
        CScopedSectionLock lock(&m_lock);
        groups.swap(m_groups);
    }
    for (auto& [id, group] : groups)
        group->Stop();
}
