// Sending, posting, retrieving and dispatching messages.

#include "ThreadQueue.h"
#include "WindowProcedure.h"
#include "WindowTable.h"

#include <platform/clock.h>

namespace plat::user {
namespace {

// The value -1 is a filter and not a window: it selects messages whose window is null. It has to
// pass IsValidFilterWindow without a lookup, because the table is only asked about other handles.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{hwnd, message, wParam, lParam, MessageTime(), POINT{0, 0}};
}

bool IsValidFilterWindow(HWND hwnd) {
    return !hwnd || hwnd == kThreadMessagesOnly || FindWindowByHandle(hwnd) != nullptr;
}

// A window of the calling thread gets a direct procedure call, with no queue between. For another
// thread's window the message goes into the owner's queue, and the caller sleeps on its own queue,
// where it still serves messages sent to it. Two threads that send to each other at the same
// moment therefore both make progress.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && CurrentQueue().FindOwnWindow(hwnd))
        return CallWindowProcedure(hwnd, message, wParam, lParam);
    // The shared pointer is copied under the table lock and used after its release. It keeps the
    // queue object alive if the owner ends meanwhile, and the table is not locked during a wait of
    // unknown length.
    std::shared_ptr<ThreadQueue> target;
    {
        std::shared_lock lock(WindowLock());
        Window* window = FindWindowLocked(hwnd);
        if (!window) {
            if (IsRemoteWindow(hwnd))
                return SendToRemoteWindow(hwnd, message, lParam);
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        target = window->queue;
    }
    // Shared between the receiving queue and this call; WaitForReply reads the result from the
    // same object.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = CurrentQueueShared();
    // Send refuses only when the owner's queue was shut down after the lookup, so the caller gets
    // the same error as for a missing window.
    if (!target->Send(sent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The wait has no time limit. If the receiver ends with the message still queued, its Shutdown
    // answers with 0, which ends the wait here.
    return sent->sender->WaitForReply(*sent);
}

// Another thread can be reached only once it has a queue, which is made on its first use of the
// window manager. An unknown thread and one that has shut down both give ERROR_INVALID_THREAD_ID.
// The message carries a null window, so Dispatch calls no window procedure for it.
BOOL PostToThread(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = FindQueue(threadId);
    if (!queue || !queue->Post(MakeMessage(nullptr, message, wParam, lParam))) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

BOOL Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd)
        return CurrentQueue().Post(MakeMessage(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
    // Posting under the table lock: once DestroyWindow has taken the handle out of the table, no
    // message for it can reach the queue any more.
    std::shared_lock lock(WindowLock());
    Window* window = FindWindowLocked(hwnd);
    // The queue's own lock is taken while the table lock is held, so the order is table first,
    // queue second. Code that took them the other way round could deadlock with this.
    if (!window || !window->queue->Post(MakeMessage(hwnd, message, wParam, lParam))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The result has three values: -1 for bad arguments, 0 for WM_QUIT and 1 for another message. A
// loop that tests only for nonzero goes on after an error.
BOOL Get(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!IsValidFilterWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // The result can be ignored: with waiting switched on, Retrieve returns only once it has
    // filled msg.
    CurrentQueue().Retrieve(msg, MessageFilter{hwnd, filterMin, filterMax}, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Unlike Get, this reports whether a message was found, so WM_QUIT gives TRUE here as well.
BOOL Peek(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsValidFilterWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool remove = (removeMsg & PM_REMOVE) != 0;
    return CurrentQueue().Retrieve(msg, MessageFilter{hwnd, filterMin, filterMax}, remove, false)
               ? TRUE
               : FALSE;
}

LRESULT Dispatch(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only the procedure of a live timer runs: a WM_TIMER posted with some other address in
        // lParam calls nothing.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // Window, id and procedure must all match a timer that still runs. A timer killed between
        // retrieval and dispatch therefore no longer calls its procedure.
        if (CurrentQueue().IsTimerProc(msg->hwnd, msg->wParam, proc))
            CallTimerProcGuarded(proc, msg->hwnd, msg->wParam);
        return 0;
    }
    if (!msg->hwnd)
        return 0; // thread messages have no procedure
    // A window procedure runs only on the thread that owns the window. The table lookup afterwards
    // merely picks the error: a live window of another thread, or no window at all.
    if (!CurrentQueue().FindOwnWindow(msg->hwnd)) {
        SetLastError(IsWindow(msg->hwnd) ? ERROR_WINDOW_OF_OTHER_THREAD
                                         : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

} // namespace
} // namespace plat::user

using namespace plat::user;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Send(hwnd, message, wParam, lParam);
}
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Send(hwnd, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Post(hwnd, message, wParam, lParam);
}
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Post(hwnd, message, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostToThread(threadId, message, wParam, lParam);
}
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostToThread(threadId, message, wParam, lParam);
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return Get(msg, hwnd, filterMin, filterMax);
}
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return Get(msg, hwnd, filterMin, filterMax);
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    return Peek(msg, hwnd, filterMin, filterMax, removeMsg);
}
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    return Peek(msg, hwnd, filterMin, filterMax, removeMsg);
}

BOOL GetInputState() {
    ThreadQueue& queue = CurrentQueue();
    queue.Pump().FetchInput();
    MSG msg;
    // The mouse range starts at WM_LBUTTONDOWN, one past WM_MOUSEMOVE, so plain movement does not
    // count as input. The messages are only looked at and stay in the queue, but Retrieve may
    // deliver sent messages on the way, so window procedures can run inside this call.
    for (const auto& range : {MessageFilter{nullptr, WM_KEYFIRST, WM_KEYLAST},
                              MessageFilter{nullptr, WM_LBUTTONDOWN, WM_MOUSELAST}})
        if (queue.Retrieve(&msg, range, false, false))
            return TRUE;
    return FALSE;
}

// Takes nothing from the queue. Input that is already there, even if an earlier peek has seen it,
// ends the wait at once.
BOOL WaitMessage() {
    CurrentQueue().WaitForInput(plat::kNoDeadline);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    return Dispatch(msg);
}
LRESULT DispatchMessageA(const MSG* msg) {
    return Dispatch(msg);
}

void PostQuitMessage(int exitCode) {
    CurrentQueue().PostQuit(exitCode);
}

namespace plat {

BOOL WaitMessageTimeout(DWORD milliseconds) {
    // The queue works with absolute times in microseconds. The cast comes before the
    // multiplication, since 5,000,000 ms times 1000 no longer fits in 32 bits. Zero milliseconds
    // makes this a poll: sent messages are delivered, then the answer is given without sleeping.
    uint64_t deadline = milliseconds == INFINITE
                            ? kNoDeadline
                            : Clock().NowMicros() + static_cast<uint64_t>(milliseconds) * 1000u;
    return user::CurrentQueue().WaitForInput(deadline) ? TRUE : FALSE;
}

} // namespace plat
