// Waiting for objects or a message: the thread sleeps in its queue's pump, which an object's
// objects' signals wake through the signal board.
#include "ThreadQueue.h"

#include <platform/clock.h>
#include <platform/sync.h>
#include <platform/user.h>

using plat::user::ThreadQueue;

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
    using namespace plat::detail;
    // The limit is one below MAXIMUM_WAIT_OBJECTS because the result WAIT_OBJECT_0 + count is
    // needed to report input.
    if (count >= MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (wakeMask == 0)
        return count ? WaitForMultipleObjects(count, handles, waitAll, milliseconds)
                     : (SetLastError(ERROR_INVALID_PARAMETER), WAIT_FAILED);
    std::vector<plat::KernelObject*> objects;
    if (CollectWaitObjects(count, handles, waitAll, &objects) == WAIT_FAILED)
        return WAIT_FAILED;
    std::shared_ptr<ThreadQueue> queue = plat::user::CurrentQueueShared();
    // The callback holds the queue weakly, so the listener does not prolong the life of a queue
    // whose thread has ended.
    std::weak_ptr<ThreadQueue> weak = queue;
    SignalListener listener(objects, [weak] {
        if (auto q = weak.lock())
            q->WakeIfWaiting();
    });
    const uint64_t deadline = WaitDeadline(milliseconds); // UINT64_MAX is the queue's "none"
    for (;;) {
        // Arming comes before the test. A signal that arrives between the test and the sleep then
        // shows in Signalled(), which the queue checks before it sleeps.
        listener.Arm();
        // Objects are tested before input in each round, so a signalled object wins over a waiting
        // message.
        const DWORD result = TryWaitObjects(objects, waitAll != FALSE, listener);
        if (result != WAIT_TIMEOUT)
            return result;
        switch (queue->WaitForInputOr(deadline, [&] { return listener.Signalled(); })) {
        case ThreadQueue::WaitEnd::Input:
            return WAIT_OBJECT_0 + count;
        case ThreadQueue::WaitEnd::Timeout:
            return WAIT_TIMEOUT;
        // A signal is only a hint: another thread may have taken the object first, so the loop
        // arms and tests again.
        case ThreadQueue::WaitEnd::Stopped:
            break;
        }
    }
}
