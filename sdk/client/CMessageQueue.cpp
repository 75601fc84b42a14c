/*
 * Hands pointers from one thread to another in first-in, first-out order, with a flag beside the
 * list that lets a Pop end without an item.
 */
#include "sdk/client/CMessageQueue.h"

#include <platform/sync.h>

void CMessageQueue::Push(void* item) {
    if (!item)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(item);
    }
    m_changed.notify_one();
}

uint32_t CMessageQueue::Pop(void** item, uint32_t timeoutMs) {
    if (!item)
        return 1;
    void* taken = nullptr;
    const bool ready = plat::detail::WaitOn(m_mutex, m_changed, timeoutMs, [&] {
        if (!m_items.empty()) {
            taken = m_items.front();
            m_items.pop_front();
            // A pending wake is used up along with the item: after one Push and one Wake, a single
            // Pop takes both and the next one waits.
            m_wakePending = false;
            return true;
        }
        if (m_wakePending) {
            m_wakePending = false;
            return true;
        }
        return false;
    });
    if (!ready)
        return 1;
    if (taken)
        *item = taken;
    return 0;
}

bool CMessageQueue::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakePending = true;
    }
    m_changed.notify_one();
    return true;
}
