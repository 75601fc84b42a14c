// Which thread has which queue. A thread's queue is made on its first use of the window manager
// and ends with the thread; the process-wide registry lets other threads find it by thread id.

#include "ThreadQueue.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat::user {
namespace {

// Never destroyed: threads that outlive main's static destructors may still post.
struct Registry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// A manual clock that moves wakes every waiting loop, so that timers fall due without sleeps.
void OnClockAdvanced(void*) {
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        queues.reserve(r.queues.size());
        for (auto& entry : r.queues)
            queues.push_back(entry.second);
    }
    for (auto& queue : queues)
        queue->WakeIfWaiting();
}

struct ThreadState {
    std::shared_ptr<ThreadQueue> queue;

    ~ThreadState() {
        if (!queue)
            return;
        DWORD id = queue->ThreadId();
        {
            Registry& r = TheRegistry();
            std::lock_guard lock(r.lock);
            auto it = r.queues.find(id);
            if (it != r.queues.end() && it->second == queue)
                r.queues.erase(it);
        }
        DropThreadWindows(id);
        queue->Shutdown();
    }
};

thread_local ThreadState t_state;

std::shared_ptr<ThreadQueue>& MakeCurrentQueue() {
    static std::once_flag listenerOnce;
    std::call_once(listenerOnce, [] { AddClockListener(&OnClockAdvanced, nullptr); });
    auto queue = std::make_shared<ThreadQueue>(CurrentThreadId());
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.lock);
        r.queues[queue->ThreadId()] = queue;
    }
    t_state.queue = std::move(queue);
    return t_state.queue;
}

} // namespace

// The thread ids of the platform's threads: what GetCurrentThreadId and CreateThread report.
DWORD CurrentThreadId() {
    return ::GetCurrentThreadId();
}

ThreadQueue& CurrentQueue() {
    if (t_state.queue)
        return *t_state.queue;
    return *MakeCurrentQueue();
}

std::shared_ptr<ThreadQueue> CurrentQueueShared() {
    if (t_state.queue)
        return t_state.queue;
    return MakeCurrentQueue();
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
    if (threadId == CurrentThreadId())
        return CurrentQueueShared();
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    auto it = r.queues.find(threadId);
    return it != r.queues.end() ? it->second : nullptr;
}

} // namespace plat::user

namespace plat {

DWORD CurrentThreadIdForQueue() {
    return user::CurrentThreadId();
}

IMessagePump& ThreadPump() {
    return user::CurrentQueue().Pump();
}

void InstallThreadPump(std::unique_ptr<IMessagePump> pump) {
    if (pump)
        user::CurrentQueue().InstallPump(std::move(pump));
}

uint64_t ArmThreadPumpWake() {
    return user::CurrentQueue().ArmWake();
}

} // namespace plat
