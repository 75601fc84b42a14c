// The message queue of one thread: posted messages, messages sent from other threads, the quit
// flag, timers and windows waiting for WM_PAINT. Posting, sending and invalidating work from any
// thread; retrieving and waiting only on the owning thread.
#pragma once

#include "MessageBatch.h"

#include <platform/pump.h>
#include <platform/user.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat::user {

class ThreadQueue;
struct Window;

// GetMessage/PeekMessage filter: a window (null: all; (HWND)-1: thread messages only) and a
// message range (0, 0: all).
struct MessageFilter {
    HWND hwnd = nullptr;
    UINT min = 0;
    UINT max = 0;

    bool AcceptsWindow(HWND h) const;
    bool AcceptsMessage(UINT message) const;
    bool Accepts(const MSG& msg) const {
        return AcceptsWindow(msg.hwnd) && AcceptsMessage(msg.message);
    }
};

// A SendMessage across threads, waiting in the receiver's queue.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<ThreadQueue> sender;
    // Guarded by the sender's queue lock.
    LRESULT result = 0;
    bool done = false;
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD threadId);
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD ThreadId() const { return m_threadId; }

    // ---- Any thread ----
    // False once the owning thread has ended.
    bool Post(const MSG& msg);
    bool Send(const std::shared_ptr<SentMessage>& message);
    // The receiver hands back the result of a message this queue's thread sent.
    void Complete(SentMessage& message, LRESULT result);
    void WakeIfWaiting();
    void Invalidate(HWND hwnd, const RECT& rect, bool erase);
    bool Validate(HWND hwnd, const RECT* rect);
    bool HasInvalid(HWND hwnd);
    // Takes the invalid rectangle of a window (BeginPaint); false when it had none.
    bool TakeInvalid(HWND hwnd, RECT* rect, bool* erase);
    UINT_PTR SetWindowTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);

    // ---- Owning thread ----
    void PostQuit(int exitCode);
    UINT_PTR SetThreadTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
    // True when (hwnd, id) is a live timer of this queue with that TIMERPROC.
    bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);
    // Puts messages of this thread's windows ahead of everything posted so far: the next ones
    // retrieved (the characters of a key, before the keys typed after it).
    void PostFirst(const std::vector<MSG>& messages);
    // Handles sent messages, then takes the next message that passes the filter. With `wait`
    // it blocks until there is one; without, it returns false when there is none.
    bool Retrieve(MSG* out, const MessageFilter& filter, bool remove, bool wait);
    // Handles sent messages until there is something to retrieve (true) or the deadline passes.
    bool WaitForInput(uint64_t deadlineMicros);
    enum class WaitEnd { Input, Stopped, Timeout };
    // As WaitForInput, and ends early (Stopped) once `stop`, asked with the queue's lock held,
    // returns true; whoever makes it true then calls WakeIfWaiting.
    WaitEnd WaitForInputOr(uint64_t deadlineMicros, const std::function<bool()>& stop);
    // Handles sent messages until `message` (sent by this thread) has its result.
    LRESULT WaitForReply(SentMessage& message);
    // A destroyed window: its posted messages, timers and invalid area go (owning thread).
    void ForgetWindow(HWND hwnd);
    // Drops a window's timers and pending paint, keeping its posted messages: while it handles
    // WM_DESTROY it may still take (and free) what was posted to it.
    void ForgetWindowTimers(HWND hwnd);
    // The thread ends: later posts and sends fail, waiting senders get 0.
    void Shutdown();

    // Windows of this thread, found without the table lock. Only the owning thread adds, removes
    // and destroys them, so what it finds here stays alive while it uses it.
    void AddOwnWindow(HWND hwnd, Window* window);
    void RemoveOwnWindow(HWND hwnd);
    Window* FindOwnWindow(HWND hwnd) const {
        auto it = m_ownWindows.find(hwnd);
        return it != m_ownWindows.end() ? it->second : nullptr;
    }

    IMessagePump& Pump();
    // See plat::ArmThreadPumpWake.
    uint64_t ArmWake();
    void InstallPump(std::unique_ptr<IMessagePump> pump);

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        TIMERPROC proc;
        uint64_t period;
        uint64_t due;
    };
    struct Invalid {
        HWND hwnd;
        RECT rect;
        bool erase;
    };

    // All with m_lock held.
    bool TakeSent(std::shared_ptr<SentMessage>* out);
    bool TakeLocal(MSG* out, const MessageFilter& filter, bool remove);
    bool TakePosted(MSG* out, const MessageFilter& filter, bool remove);
    bool TakeQuit(MSG* out, const MessageFilter& filter, bool remove);
    bool TakePaint(MSG* out, const MessageFilter& filter);
    bool TakeTimer(MSG* out, const MessageFilter& filter, bool remove, uint64_t now);
    bool HasInput(uint64_t now) const;
    uint64_t NextTimerDue() const;
    UINT_PTR StartTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
    // Marks the owner as about to wait; returns the pump to wait in.
    std::shared_ptr<IMessagePump> BeginWait();
    // With m_lock held: the pump to wake (outside the lock) when the owner waits, else null.
    std::shared_ptr<IMessagePump> TakeWaiter();
    void WakeLocked();
    // Runs a message sent from another thread and hands its result back (no lock held).
    void Deliver(const std::shared_ptr<SentMessage>& message);

    const DWORD m_threadId;
    std::mutex m_lock;
    bool m_dead = false;
    bool m_waiting = false;
    MessageBatch m_posted;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    // Set while m_sent is not empty; read without the lock to skip it on the fast path.
    std::atomic<bool> m_hasSent{false};
    // Posted messages the owner has taken over from m_posted in one go; all older than those in
    // m_posted. Owning thread only (ForgetWindow and Shutdown run there too).
    MessageBatch m_local;
    bool m_quit = false;
    int m_quitCode = 0;
    std::vector<Timer> m_timers;
    std::vector<Invalid> m_invalid;
    std::shared_ptr<IMessagePump> m_pump;
    // Pumps replaced while a wait may still run in them; released with the queue.
    std::vector<std::shared_ptr<IMessagePump>> m_retiredPumps;
    // Owning thread only.
    std::unordered_map<HWND, Window*> m_ownWindows;
};

// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueShared();
// The queue of a thread that has one, else null.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
DWORD CurrentThreadId();
// The time stamp of a message: GetTickCount's value.
DWORD MessageTime();

// Implemented by the window layer: runs the procedure of a message sent from another thread.
LRESULT DeliverSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Implemented by the window layer: drops the windows of a thread that ends.
void DropThreadWindows(DWORD threadId);

} // namespace plat::user
