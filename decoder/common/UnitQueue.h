// A locked first-in first-out list of frame units that owns what it holds: one thread queues,
// another takes the units off one by one, and whatever is still queued goes back to the pool on
// Clear or when the queue is destroyed.
#pragma once

#include "decoder/common/MemUnit.h"

#include "foundations/LockSection.h"

#include <deque>

class CUnitQueue {
public:
    CUnitQueue() = default;
    ~CUnitQueue() { Clear(); }
    CUnitQueue(const CUnitQueue&) = delete;
    CUnitQueue& operator=(const CUnitQueue&) = delete;

    // The queue owns the unit from here on.
    void Push(CxMemUnit* unit) {
        CScopedSectionLock lock(&m_lock);
        m_units.push_back(unit);
    }
    // The oldest unit, which the caller then owns; NULL when the queue is empty.
    CxMemUnit* Pop() {
        CScopedSectionLock lock(&m_lock);
        if (m_units.empty())
            return nullptr;
        CxMemUnit* unit = m_units.front();
        m_units.pop_front();
        return unit;
    }
    size_t Count() {
        CScopedSectionLock lock(&m_lock);
        return m_units.size();
    }
    // Returns every queued unit to the pool (deleted when there is no pool).
    void Clear() {
        std::deque<CxMemUnit*> units;
        {
            CScopedSectionLock lock(&m_lock);
            units.swap(m_units);
        }
        for (CxMemUnit* unit : units) {
            if (CMemUnitPool* pool = CMemUnitPool::Get())
                pool->Release(&unit);
            else
                delete unit;
        }
    }

private:
    CLockSection m_lock;
    std::deque<CxMemUnit*> m_units;
};
