// A process-wide queue of untyped pointers through which one thread hands items to another.
// The queue does not own what the items point to.
//
// Pop takes an item at once whenever one is queued: the wake-up is a condition on the list, not
// a signal that several pushes collapse into one, so no item waits behind a time-out.
#pragma once

#include "foundations/Singleton.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class CMessageQueue : public CSingleton<CMessageQueue> {
public:
    CMessageQueue() = default;
    ~CMessageQueue() override = default;
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    // Appends the item and wakes a waiting Pop; a null item is ignored.
    void Push(void* item);

    // Waits up to timeoutMs milliseconds (INFINITE: for ever) on the platform clock for an item or
    // a Wake. 0 when either came: the first item is removed into *item, or, for a Wake with
    // nothing queued, *item is left as it was (set it to null before the call to tell the two
    // apart). 1 on time-out, *item untouched; 1 at once for a null item pointer.
    uint32_t Pop(void** item, uint32_t timeoutMs);

    // Ends one Pop (the one waiting, or the next) without an item. Always true.
    bool Wake();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<void*> m_items;
    bool m_wakePending = false;
};
