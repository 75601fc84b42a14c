// Hands out sync group ids (1, 2, 3, ..., never reused) and keeps the groups by id. Lookups give
// shared ownership, so a group found by one caller stays alive while another destroys its id.
#pragma once

#include "decoder/qeldecoder/CSyncGroup.h"

#include "foundations/LockSection.h"

#include <map>
#include <memory>

class CSyncGroupManager {
public:
    CSyncGroupManager() = default;
    ~CSyncGroupManager() { DestroyAll(); }
    CSyncGroupManager(const CSyncGroupManager&) = delete;
    CSyncGroupManager& operator=(const CSyncGroupManager&) = delete;

    // The new group's id, 0 when no group can be made.
    int32_t Create();
    std::shared_ptr<CSyncGroup> Find(int32_t id);
    // Stops the group, then frees it (once the last caller using it lets go).
    void Destroy(int32_t id);
    void DestroyAll();

private:
    CLockSection m_lock;
    std::map<int32_t, std::shared_ptr<CSyncGroup>> m_groups;
    int32_t m_lastId = 0;
};
