/*
 * Keeps one thread's messages, timers and paint areas and puts the thread to sleep when there is
 * nothing to do. Other threads add work under m_lock; the owner first serves messages sent to it,
 * then takes posted messages, quit, paint and timers in that order. Posted messages pass from the
 * shared m_posted to m_local, which the owner reads without the lock. Before sleeping, the owner
 * sets m_waiting under the same lock under which it found nothing, and whoever brings work clears
 * it and wakes the pump. This needs a pump whose Wake also ends a Wait that begins just
 * afterwards.
 */
#include "ThreadQueue.h"

#include <platform/clock.h>

#include <algorithm>
#include <atomic>
#include <time.h>

namespace plat::user {
namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// The right and bottom edges lie outside the rectangle, so equal edges already mean empty.
bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// An empty rectangle is left out, since its coordinates would otherwise stretch the result:
// {0,0,0,0} joined with {50,50,60,60} must stay {50,50,60,60}.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{hwnd, message, wParam, lParam, MessageTime(), POINT{0, 0}};
}

// An interval of 0 is raised to USER_TIMER_MINIMUM. The period is thus never zero, which TakeTimer
// relies on to move a timer past the present.
uint64_t PeriodMicros(UINT elapse) {
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    return static_cast<uint64_t>(elapse) * 1000u;
}

// Shared by all threads, so ids made here differ between them as well. The increment comes first:
// the first id handed out is 0x7001.
std::atomic<UINT_PTR> g_lastThreadTimerId{0x7000};

} // namespace

// Milliseconds cut to 32 bits, which wrap after about 49.7 days, so two times should be compared
// by their unsigned difference. A replaced clock is asked directly, which keeps message times in
// step with timers under a manual clock.
DWORD MessageTime() {
    IClock& clock = Clock();
    if (&clock != &SteadyClock())
        return static_cast<DWORD>(clock.NowMicros() / 1000u);
    // The steady clock counts CLOCK_MONOTONIC; its coarse reading is the same time at tick
    // resolution (as GetTickCount has on Windows) for a fraction of the cost, paid on every post.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1'000'000u);
}

// A null filter takes messages for all windows and thread messages, -1 takes thread messages
// alone, and another handle must match exactly.
bool MessageFilter::AcceptsWindow(HWND h) const {
    if (!hwnd)
        return true;
    if (hwnd == kThreadMessagesOnly)
        return h == nullptr;
    return h == hwnd;
}

// Two zeros mean no limit. Otherwise both ends are included, so equal values select a single
// message.
bool MessageFilter::AcceptsMessage(UINT message) const {
    if (min == 0 && max == 0)
        return true;
    return message >= min && message <= max;
}

ThreadQueue::ThreadQueue(DWORD threadId) : m_threadId(threadId), m_pump(CreateEpollPump()) {}

// ---------------------------------------------------------------- any thread

std::shared_ptr<IMessagePump> ThreadQueue::TakeWaiter() {
    // The caller holds m_lock. Clearing the mark lets only the first of several changes wake the
    // thread: ten posts to a sleeping thread cost one wake. The shared pointer keeps the pump
    // alive for a Wake after the lock is released, even if the queue drops it meanwhile.
    if (!m_waiting)
        return nullptr;
    m_waiting = false;
    return m_pump;
}

// Rare changes (timers, paint, quit) wake with the lock held; the frequent ones (posts, sends,
// replies) wake after releasing it, so that the woken thread does not run into the lock.
void ThreadQueue::WakeLocked() {
    if (auto waiter = TakeWaiter())
        waiter->Wake();
}

bool ThreadQueue::Post(const MSG& msg) {
    std::shared_ptr<IMessagePump> waiter;
    {
        std::lock_guard lock(m_lock);
        // Checked under the lock that Shutdown takes, so no message can slip in after the queue
        // has been emptied.
        if (m_dead)
            return false;
        m_posted.push_back(msg);
        waiter = TakeWaiter();
    }
    if (waiter)
        waiter->Wake();
    return true;
}

bool ThreadQueue::Send(const std::shared_ptr<SentMessage>& message) {
    std::shared_ptr<IMessagePump> waiter;
    {
        std::lock_guard lock(m_lock);
        if (m_dead)
            return false;
        m_sent.push_back(message);
        // Mirrors whether m_sent is empty, so that Retrieve can look without the lock. It is
        // written only under the lock; a reader that sees an old value merely hands out one more
        // posted message before the sent one.
        m_hasSent.store(true, std::memory_order_relaxed);
        waiter = TakeWaiter();
    }
    if (waiter)
        waiter->Wake();
    return true;
}

// Runs on the sender's queue but is called from the receiver's thread. Result and done are written
// under the sender's lock, the same one WaitForReply reads them under. It also works after the
// sender's queue has shut down, as nobody is marked as waiting then.
void ThreadQueue::Complete(SentMessage& message, LRESULT result) {
    std::shared_ptr<IMessagePump> waiter;
    {
        std::lock_guard lock(m_lock);
        message.result = result;
        message.done = true;
        waiter = TakeWaiter();
    }
    if (waiter)
        waiter->Wake();
}

// Adds nothing to the queue; it only makes a sleeping loop look again, for example after a clock
// jump or an object's signal.
void ThreadQueue::WakeIfWaiting() {
    std::shared_ptr<IMessagePump> waiter;
    {
        std::lock_guard lock(m_lock);
        waiter = TakeWaiter();
    }
    if (waiter)
        waiter->Wake();
}

void ThreadQueue::Invalidate(HWND hwnd, const RECT& rect, bool erase) {
    std::lock_guard lock(m_lock);
    if (m_dead)
        return;
    auto it = std::find_if(m_invalid.begin(), m_invalid.end(),
                           [&](const Invalid& i) { return i.hwnd == hwnd; });
    if (it == m_invalid.end()) {
        m_invalid.push_back(Invalid{hwnd, rect, erase});
    } else {
        // Each window has one entry, so areas are joined to their bounding box: {0,0,10,10} and
        // {20,20,30,30} become {0,0,30,30}. A request to erase stays set until the area is taken
        // or validated.
        it->rect = Union(it->rect, rect);
        it->erase = it->erase || erase;
    }
    WakeLocked();
}

bool ThreadQueue::Validate(HWND hwnd, const RECT* rect) {
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_invalid.begin(), m_invalid.end(),
                           [&](const Invalid& i) { return i.hwnd == hwnd; });
    if (it == m_invalid.end())
        return true;
    // The invalid area is kept as one bounding rectangle: a rectangle that covers it validates
    // it, a smaller one leaves it (a paint too many, never one too few).
    if (!rect || Contains(*rect, it->rect))
        m_invalid.erase(it);
    return true;
}

bool ThreadQueue::HasInvalid(HWND hwnd) {
    std::lock_guard lock(m_lock);
    return std::any_of(m_invalid.begin(), m_invalid.end(),
                       [&](const Invalid& i) { return i.hwnd == hwnd; });
}

// When nothing is invalid, rect and erase stay untouched, so the caller must have set them
// beforehand.
bool ThreadQueue::TakeInvalid(HWND hwnd, RECT* rect, bool* erase) {
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_invalid.begin(), m_invalid.end(),
                           [&](const Invalid& i) { return i.hwnd == hwnd; });
    if (it == m_invalid.end())
        return false;
    *rect = it->rect;
    *erase = it->erase;
    // Removed before the painting starts, so an area invalidated while the window paints makes a
    // new entry and another WM_PAINT.
    m_invalid.erase(it);
    return true;
}

// The caller holds m_lock. Window and id together name a timer: starting it again replaces the old
// entry and begins a full new period.
UINT_PTR ThreadQueue::StartTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    uint64_t period = PeriodMicros(elapse);
    uint64_t due = Clock().NowMicros() + period;
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != m_timers.end())
        *it = Timer{hwnd, id, proc, period, due};
    else
        m_timers.push_back(Timer{hwnd, id, proc, period, due});
    // A waiting loop must compute its deadline again.
    WakeLocked();
    return id;
}

UINT_PTR ThreadQueue::SetWindowTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::lock_guard lock(m_lock);
    if (m_dead)
        return 0;
    StartTimer(hwnd, id, elapse, proc);
    // Since 0 means failure, a timer with id 0 reports 1. It is still stored under 0, and its
    // WM_TIMER and KillTimer use 0.
    return id != 0 ? id : 1;
}

// WM_TIMER is made only on retrieval, so a killed timer leaves no message of its own waiting in
// the queue.
bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

// ---------------------------------------------------------------- owning thread

void ThreadQueue::PostQuit(int exitCode) {
    std::lock_guard lock(m_lock);
    // Quit is a flag and not a queued message, so posted messages that match the filter come out
    // first. A second call before it is retrieved only replaces the exit code.
    m_quit = true;
    m_quitCode = exitCode;
    WakeLocked();
}

UINT_PTR ThreadQueue::SetThreadTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::lock_guard lock(m_lock);
    // The caller's id is kept only if it names a running thread timer, which is then restarted.
    // Otherwise a new id is made, so the caller must use the returned one.
    bool live = id != 0 && std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
                    return t.hwnd == nullptr && t.id == id;
                });
    if (!live)
        id = ++g_lastThreadTimerId;
    return StartTimer(nullptr, id, elapse, proc);
}

bool ThreadQueue::IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    std::lock_guard lock(m_lock);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
        return t.hwnd == hwnd && t.id == id && t.proc == proc;
    });
}

void ThreadQueue::PostFirst(const std::vector<MSG>& messages) {
    // m_local holds the oldest posted messages and is the owner's alone: its front is the front of
    // the whole queue.
    m_local.InsertFront(messages.data(), messages.data() + messages.size());
}

// Needs no lock but must run on the owning thread, as m_local is used by it alone.
bool ThreadQueue::TakeLocal(MSG* out, const MessageFilter& filter, bool remove) {
    if (m_local.empty())
        return false;
    if (!filter.hwnd && !filter.min && !filter.max)
        return m_local.TakeFirst(
            out, [](const MSG&) { return true; }, remove);
    return m_local.TakeFirst(
        out, [&](const MSG& m) { return filter.Accepts(m); }, remove);
}

bool ThreadQueue::TakePosted(MSG* out, const MessageFilter& filter, bool remove) {
    // Everything in m_local is older than what is in m_posted. Without a filter the owner takes
    // the whole shared queue at once, so that it need not lock again for each message.
    bool all = !filter.hwnd && !filter.min && !filter.max;
    // TakeOver drops what its target holds, hence the test that m_local is empty.
    if (all && m_local.empty())
        m_local.TakeOver(m_posted);
    if (TakeLocal(out, filter, remove))
        return true;
    // With a filter, the shared batch is searched in place and only after m_local had no match,
    // which keeps the oldest matching message first. Without one there is nothing left to search:
    // m_posted was just taken over.
    return !all && m_posted.TakeFirst(
                       out, [&](const MSG& m) { return filter.Accepts(m); }, remove);
}

bool ThreadQueue::TakeQuit(MSG* out, const MessageFilter& filter, bool remove) {
    // WM_QUIT belongs to no window, so a filter for a particular window never sees it and leaves
    // the flag set.
    if (!m_quit || !filter.AcceptsWindow(nullptr) || !filter.AcceptsMessage(WM_QUIT))
        return false;
    *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0);
    if (remove)
        m_quit = false;
    return true;
}

bool ThreadQueue::TakePaint(MSG* out, const MessageFilter& filter) {
    if (!filter.AcceptsMessage(WM_PAINT))
        return false;
    // Entries are in the order in which the windows became invalid. The first match comes back on
    // each call until its window is validated.
    for (const Invalid& i : m_invalid) {
        if (filter.AcceptsWindow(i.hwnd)) {
            // WM_PAINT stays until the window is validated.
            *out = MakeMessage(i.hwnd, WM_PAINT, 0, 0);
            return true;
        }
    }
    return false;
}

bool ThreadQueue::TakeTimer(MSG* out, const MessageFilter& filter, bool remove, uint64_t now) {
    if (!filter.AcceptsMessage(WM_TIMER))
        return false;
    Timer* next = nullptr;
    for (Timer& t : m_timers) {
        // Of the timers that are due, the one overdue longest goes first, so a short period cannot
        // starve the others.
        if (t.due <= now && filter.AcceptsWindow(t.hwnd) && (!next || t.due < next->due))
            next = &t;
    }
    if (!next)
        return false;
    *out = MakeMessage(next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc));
    if (remove) {
        // However late the loop is, one WM_TIMER stands for all the periods that passed.
        next->due += next->period;
        // Say the period is 100 and due was 1000. At 1030 the next due time is 1100, which keeps
        // the rhythm; at 1350 that would already be past, so it becomes 1450.
        if (next->due <= now)
            next->due = now + next->period;
    }
    return true;
}

// Sent messages are not counted, so callers look at m_sent first. It reads m_local too, so it
// needs the owning thread as well as the lock.
bool ThreadQueue::HasInput(uint64_t now) const {
    if (!m_local.empty() || !m_posted.empty() || m_quit || !m_invalid.empty())
        return true;
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const Timer& t) { return t.due <= now; });
}

// Without timers the result is kNoDeadline, the largest value, so it also works inside std::min.
uint64_t ThreadQueue::NextTimerDue() const {
    uint64_t next = kNoDeadline;
    for (const Timer& t : m_timers)
        next = std::min(next, t.due);
    return next;
}

// Must be called under the same hold of the lock as the check that found nothing. If the lock were
// released in between, a post could arrive without waking anyone.
std::shared_ptr<IMessagePump> ThreadQueue::BeginWait() {
    m_waiting = true;
    return m_pump;
}

bool ThreadQueue::TakeSent(std::shared_ptr<SentMessage>* out) {
    if (m_sent.empty())
        return false;
    *out = std::move(m_sent.front());
    m_sent.pop_front();
    if (m_sent.empty())
        m_hasSent.store(false, std::memory_order_relaxed);
    return true;
}

void ThreadQueue::Deliver(const std::shared_ptr<SentMessage>& message) {
    // The lock must be free here: the window procedure may post, send or run a message loop on
    // this same queue.
    LRESULT result =
        DeliverSentMessage(message->hwnd, message->message, message->wParam, message->lParam);
    message->sender->Complete(*message, result);
}

// Each of the loops below takes the lock once per round: a message sent from another thread is
// handled first (outside the lock), then the loop looks again.
bool ThreadQueue::Retrieve(MSG* out, const MessageFilter& filter, bool remove, bool wait) {
    // Fast path: a message already taken over from the shared queue, when no sent message waits.
    if (!m_hasSent.load(std::memory_order_acquire) && TakeLocal(out, filter, remove))
        return true;
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        std::shared_ptr<IMessagePump> pump;
        uint64_t deadline = kNoDeadline;
        {
            std::lock_guard lock(m_lock);
            // The thread is awake, perhaps because of a timeout that cleared no mark, so others
            // need not wake it.
            m_waiting = false;
            if (!TakeSent(&sent)) {
                // The order is the priority: paint comes only when no posted message or quit
                // matches, and timers come last.
                if (TakePosted(out, filter, remove) || TakeQuit(out, filter, remove) ||
                    TakePaint(out, filter) || TakeTimer(out, filter, remove, Clock().NowMicros()))
                    return true;
                if (!wait)
                    return false;
                // The sleep ends when the next timer falls due, even if the filter excludes that
                // timer; the loop then just looks again.
                deadline = NextTimerDue();
                pump = BeginWait();
            }
        }
        if (sent)
            Deliver(sent);
        else
            pump->Wait(deadline);
    }
}

bool ThreadQueue::WaitForInput(uint64_t deadlineMicros) {
    // With an empty stop function only input or the deadline can end the wait, so false means
    // timeout.
    return WaitForInputOr(deadlineMicros, {}) == WaitEnd::Input;
}

ThreadQueue::WaitEnd ThreadQueue::WaitForInputOr(uint64_t deadlineMicros,
                                                 const std::function<bool()>& stop) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        std::shared_ptr<IMessagePump> pump;
        uint64_t deadline = kNoDeadline;
        {
            std::lock_guard lock(m_lock);
            m_waiting = false;
            if (!TakeSent(&sent)) {
                // One reading of the clock serves the whole round. Input is checked before stop,
                // and stop before the deadline, so a deadline already past still reports what is
                // ready.
                uint64_t now = Clock().NowMicros();
                if (HasInput(now))
                    return WaitEnd::Input;
                // Called with m_lock held, so stop should be brief and must not call back into
                // this queue.
                if (stop && stop())
                    return WaitEnd::Stopped;
                if (now >= deadlineMicros)
                    return WaitEnd::Timeout;
                deadline = std::min(deadlineMicros, NextTimerDue());
                pump = BeginWait();
            }
        }
        if (sent)
            Deliver(sent);
        else
            pump->Wait(deadline);
    }
}

// Runs on the sender's own queue. While the reply is outstanding it serves messages sent to this
// thread, but posted messages, paint and timers stay where they are.
LRESULT ThreadQueue::WaitForReply(SentMessage& message) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        std::shared_ptr<IMessagePump> pump;
        {
            std::lock_guard lock(m_lock);
            m_waiting = false;
            // The reply is checked before other sent messages, so a steady stream of them cannot
            // hold back a finished call.
            if (message.done)
                return message.result;
            if (!TakeSent(&sent))
                pump = BeginWait();
        }
        if (sent)
            Deliver(sent);
        else
            pump->Wait(kNoDeadline);
    }
}

// Must run on the owning thread because it also edits m_local. Posted messages go too, whereas
// ForgetWindowTimers leaves them in place.
void ThreadQueue::ForgetWindow(HWND hwnd) {
    std::lock_guard lock(m_lock);
    m_posted.EraseIf([&](const MSG& m) { return m.hwnd == hwnd; });
    m_local.EraseIf([&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(m_invalid, [&](const Invalid& i) { return i.hwnd == hwnd; });
}

void ThreadQueue::ForgetWindowTimers(HWND hwnd) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(m_invalid, [&](const Invalid& i) { return i.hwnd == hwnd; });
}

void ThreadQueue::Shutdown() {
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::shared_ptr<IMessagePump> pump;
    std::vector<std::shared_ptr<IMessagePump>> retired;
    {
        std::lock_guard lock(m_lock);
        m_dead = true;
        m_waiting = false;
        // The contents are moved into locals under the lock and dealt with after its release.
        // Complete takes the sender's lock, and two ending threads that each held their own while
        // taking the other's would deadlock.
        sent.swap(m_sent);
        m_posted.clear();
        m_local.clear();
        m_timers.clear();
        m_invalid.clear();
        pump = std::move(m_pump);
        retired.swap(m_retiredPumps);
    }
    for (auto& message : sent)
        message->sender->Complete(*message, 0);
}

// The map has no lock, so it may be changed only on the owning thread.
void ThreadQueue::AddOwnWindow(HWND hwnd, Window* window) {
    m_ownWindows[hwnd] = window;
}

void ThreadQueue::RemoveOwnWindow(HWND hwnd) {
    m_ownWindows.erase(hwnd);
}

// For a caller that sleeps by its own means. A result of 0 says that work is ready and sets no
// mark; otherwise the next change calls Wake on the pump, and the result is the time by which to
// look again.
uint64_t ThreadQueue::ArmWake() {
    std::lock_guard lock(m_lock);
    if (!m_sent.empty() || HasInput(Clock().NowMicros()))
        return 0;
    m_waiting = true;
    return NextTimerDue();
}

IMessagePump& ThreadQueue::Pump() {
    std::lock_guard lock(m_lock);
    return *m_pump;
}

void ThreadQueue::InstallPump(std::unique_ptr<IMessagePump> pump) {
    std::lock_guard lock(m_lock);
    // Pump() hands out a plain reference, so a replaced pump is kept until Shutdown and not
    // destroyed here.
    if (m_pump)
        m_retiredPumps.push_back(std::move(m_pump));
    m_pump = std::move(pump);
    m_waiting = false;
}

} // namespace plat::user
