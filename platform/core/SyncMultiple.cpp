// Waiting for several objects at once. The objects keep their own locks; a wait for several of
// them tries each without waiting and, when that is not enough, sleeps on a board where it
// listens for the signals of its own objects only.
#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace plat::detail {

struct SignalListener::State {
    std::vector<const void*> keys; // the objects listened to, by address, each once
    bool signalled = false;
    std::condition_variable cv;
    std::function<void()> wake;
};

namespace {

struct Board {
    std::atomic<int> count{0};
    std::mutex lock;
    // The listeners of each object, keyed by its address: never dereferenced, so an object that
    // is closed while its signal is being announced is harmless.
    std::unordered_map<const void*, std::vector<SignalListener::State*>> listeners;
};

Board& TheBoard() {
    static Board* board = new Board; // lives as long as any thread that may signal
    return *board;
}

// The listener whose own undo is announcing, on this thread.
thread_local SignalListener::State* t_quiet = nullptr;

} // namespace

void AnnounceSignal(const void* object) {
    Board& board = TheBoard();
    // A listener registers and arms before it tries its objects; an object announces after its
    // state changed. One of the two sees the other.
    if (board.count.load() == 0)
        return;
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard lock(board.lock);
        const auto found = board.listeners.find(object);
        if (found == board.listeners.end())
            return;
        for (SignalListener::State* listener : found->second) {
            if (listener == t_quiet)
                continue;
            listener->signalled = true;
            listener->cv.notify_all();
            if (listener->wake)
                wakers.push_back(listener->wake);
        }
    }
    for (const auto& wake : wakers)
        wake();
}

SignalListener::SignalListener(const std::vector<KernelObject*>& objects,
                               std::function<void()> wake)
    : m_state(new State) {
    m_state->wake = std::move(wake);
    for (const KernelObject* object : objects) {
        const void* key = object->SignalKey();
        if (std::find(m_state->keys.begin(), m_state->keys.end(), key) == m_state->keys.end())
            m_state->keys.push_back(key);
    }
    Board& board = TheBoard();
    std::lock_guard lock(board.lock);
    for (const void* key : m_state->keys)
        board.listeners[key].push_back(m_state);
    board.count.fetch_add(1);
}

SignalListener::~SignalListener() {
    Board& board = TheBoard();
    {
        std::lock_guard lock(board.lock);
        board.count.fetch_sub(1);
        for (const void* key : m_state->keys) {
            const auto found = board.listeners.find(key);
            std::erase(found->second, m_state);
            if (found->second.empty())
                board.listeners.erase(found);
        }
    }
    delete m_state;
}

void SignalListener::Arm() {
    Board& board = TheBoard();
    std::lock_guard lock(board.lock);
    m_state->signalled = false;
}

bool SignalListener::Signalled() {
    Board& board = TheBoard();
    std::lock_guard lock(board.lock);
    return m_state->signalled;
}

bool SignalListener::Wait(DWORD milliseconds) {
    Board& board = TheBoard();
    return WaitOn(board.lock, m_state->cv, milliseconds, [this] { return m_state->signalled; });
}

void SignalListener::Quietly(const std::function<void()>& undo) {
    t_quiet = m_state;
    undo();
    t_quiet = nullptr;
}

} // namespace plat::detail

namespace plat::detail {

DWORD CollectWaitObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                         std::vector<KernelObject*>* objects) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    objects->clear();
    for (DWORD i = 0; i < count; ++i) {
        KernelObject* object = FromHandle(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (waitAll && std::find(objects->begin(), objects->end(), object) != objects->end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects->push_back(object);
    }
    return WAIT_OBJECT_0;
}

DWORD TryWaitObjects(const std::vector<KernelObject*>& objects, bool waitAll,
                     SignalListener& listener) {
    if (!waitAll) {
        for (size_t i = 0; i < objects.size(); ++i) {
            const DWORD result = objects[i]->Wait(0);
            if (result != WAIT_TIMEOUT)
                return result == WAIT_OBJECT_0 ? WAIT_OBJECT_0 + DWORD(i) : WAIT_FAILED;
        }
        return WAIT_TIMEOUT;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        const DWORD result = objects[i]->Wait(0);
        if (result != WAIT_OBJECT_0) {
            listener.Quietly([&] {
                for (size_t taken = i; taken-- > 0;)
                    objects[taken]->UndoWait();
            });
            return result == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_FAILED;
        }
    }
    return objects.empty() ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}

uint64_t WaitDeadline(DWORD milliseconds) {
    return milliseconds == INFINITE ? UINT64_MAX
                                    : Clock().NowMicros() + uint64_t(milliseconds) * 1000;
}

DWORD MillisUntil(uint64_t deadline) {
    if (deadline == UINT64_MAX)
        return INFINITE;
    const uint64_t now = Clock().NowMicros();
    if (now >= deadline)
        return 0;
    return DWORD(std::min<uint64_t>((deadline - now + 999) / 1000, INFINITE - 1));
}

} // namespace plat::detail

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    using namespace plat::detail;
    if (count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<plat::KernelObject*> objects;
    if (CollectWaitObjects(count, handles, waitAll, &objects) == WAIT_FAILED)
        return WAIT_FAILED;
    const uint64_t deadline = WaitDeadline(milliseconds);
    SignalListener listener(objects);
    for (;;) {
        listener.Arm();
        const DWORD result = TryWaitObjects(objects, waitAll != FALSE, listener);
        if (result != WAIT_TIMEOUT)
            return result;
        const DWORD wait = MillisUntil(deadline);
        if (wait == 0)
            return WAIT_TIMEOUT;
        listener.Wait(wait);
    }
}
