/*
 * Maps socket handles to descriptors and turns readiness into window messages. A notifier thread,
 * started on first need, waits in epoll; for each ready socket it probes the descriptor, lets
 * SelectState choose the events, and arms the watch again through Sync. One mutex guards the
 * entries, and messages are posted after it is released. Table calls that change an entry's
 * registration or state end in Sync too, so the watch follows what is armed. Flush and the
 * destructor reach the thread through an eventfd.
 */
#include "SocketTable.h"

#include "PosixSockets.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat::net {
namespace {

// Cannot equal a WatchKey: a descriptor is never negative, so the low half of a real key is never
// all ones.
constexpr uint64_t kWakeKey = ~0ull;

// The generation fills the upper 32 bits and the descriptor the lower ones, so generation 3 on
// descriptor 5 gives 0x300000005. Run takes it apart again.
uint64_t WatchKey(const SocketEntry& e) {
    return (static_cast<uint64_t>(e.generation) << 32) | static_cast<uint32_t>(e.fd);
}

uint32_t EpollBits(uint32_t watch) {
    // One-shot: after a report the kernel keeps the watch but silences it until the next
    // EPOLL_CTL_MOD, so a lasting condition cannot spin the thread.
    uint32_t bits = EPOLLONESHOT;
    if (watch & kWatchIn)
        bits |= EPOLLIN;
    if (watch & kWatchOut)
        bits |= EPOLLOUT;
    if (watch & kWatchUrgent)
        bits |= EPOLLPRI;
    if (watch & kWatchHangUp)
        bits |= EPOLLRDHUP;
    return bits;
}

} // namespace

struct SocketTable::Impl {
    std::mutex lock;
    std::vector<std::unique_ptr<SocketEntry>> entries; // by descriptor
    uint32_t nextSerial = 1;
    uint32_t nextGeneration = 1;

    int epollFd = -1;
    int wakeFd = -1;
    std::thread notifier;
    bool stopping = false;
    uint64_t rounds = 0; // wake-ups handled, for Flush
    std::condition_variable roundDone;

    // Lock held. The low half of the handle picks the slot, and the comparison of the whole handle
    // rejects an old one whose descriptor number was reused: 0x100000005 does not find
    // 0x200000005.
    SocketEntry* Find(SOCKET s) {
        if (s == INVALID_SOCKET)
            return nullptr;
        uint64_t fd = s & 0xFFFFFFFFu;
        if (fd >= entries.size() || !entries[fd] || entries[fd]->handle != s)
            return nullptr;
        return entries[fd].get();
    }

    uint32_t NewGeneration() {
        uint32_t g = nextGeneration++;
        // Skips 0 when the counter wraps.
        if (nextGeneration == 0)
            nextGeneration = 1;
        return g;
    }

    // Starts the notifier thread on first use. Called with the lock held.
    bool StartNotifier() {
        if (epollFd >= 0)
            return true;
        epollFd = epoll_create1(EPOLL_CLOEXEC);
        if (epollFd < 0)
            return false;
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeKey;
        // On failure both descriptors are closed and reset to -1, so a later call can try again
        // from the start.
        if (wakeFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev) != 0) {
            close(epollFd);
            epollFd = -1;
            if (wakeFd >= 0)
                close(wakeFd);
            wakeFd = -1;
            return false;
        }
        notifier = std::thread([this] { Run(); });
        return true;
    }

    // Brings the epoll watch of an entry in line with what its events need. Lock held.
    void Sync(SocketEntry& e) {
        // An entry without a window needs no events, whatever its phase.
        uint32_t watch = e.hwnd ? e.select.Interest(e.phase) : 0;
        if (watch == 0) {
            if (e.inEpoll) {
                epoll_ctl(epollFd, EPOLL_CTL_DEL, e.fd, nullptr);
                e.inEpoll = false;
            }
            e.watching = 0;
            return;
        }
        if (!StartNotifier())
            return;
        // Skips a needless system call. It relies on Run setting watching to 0 after a report, or
        // a fired watch would never be armed again.
        if (e.inEpoll && e.watching == watch)
            return;
        epoll_event ev{};
        ev.events = EpollBits(watch);
        ev.data.u64 = WatchKey(e);
        int op = e.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        if (epoll_ctl(epollFd, op, e.fd, &ev) == 0) {
            e.inEpoll = true;
            e.watching = watch;
        }
    }

    // Lock held. Bytes are counted only when something is readable. The pending error is read only
    // on a failure or during a connect, because reading it clears it.
    Readiness Probe(const SocketEntry& e) {
        sys::PollResult p = sys::PollNow(e.fd);
        Readiness r;
        r.readable = p.readable;
        r.writable = p.writable;
        r.urgent = p.urgent;
        r.peerClosed = p.peerClosed;
        r.hungUp = p.hangUp;
        r.failed = p.failed;
        if (p.readable)
            r.bytes = sys::BytesReadable(e.fd);
        if (p.failed || e.phase == SocketPhase::Connecting)
            r.error = sys::TakePendingError(e.fd);
        return r;
    }

    // A copy of everything one message needs, so the entry may change or go away before the
    // message is posted.
    struct Pending {
        HWND hwnd;
        UINT msg;
        SOCKET handle;
        SelectEvent event;
    };

    // The notifier thread: each round waits, collects events under the lock, posts them without
    // it, and then reports a wake-up to Flush.
    void Run() {
        epoll_event events[64];
        std::vector<Pending> posts;
        for (;;) {
            int n = epoll_wait(epollFd, events, 64, -1);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            posts.clear();
            bool woken = false;
            {
                std::lock_guard guard(lock);
                for (int i = 0; i < n; ++i) {
                    uint64_t key = events[i].data.u64;
                    if (key == kWakeKey) {
                        // Returns before posting, so events collected earlier in this batch are
                        // dropped at shutdown.
                        if (stopping)
                            return;
                        uint64_t value;
                        // Empties the counter; the wake watch is not one-shot, so an unread
                        // counter would end every wait at once. Several wake-ups merge into one
                        // round.
                        if (read(wakeFd, &value, sizeof(value)) < 0) {
                        }
                        woken = true;
                        continue;
                    }
                    uint32_t fd = static_cast<uint32_t>(key);
                    uint32_t generation = static_cast<uint32_t>(key >> 32);
                    if (fd >= entries.size() || !entries[fd])
                        continue;
                    SocketEntry& e = *entries[fd];
                    // A registration replaced or closed since epoll saw it: its readiness is
                    // not this socket's.
                    if (e.generation != generation || !e.inEpoll || !e.hwnd)
                        continue;
                    e.watching = 0; // one-shot: disabled until re-armed below
                    SelectEvent out[SelectState::kMaxEvents];
                    int count = e.select.Collect(e.phase, Probe(e), out);
                    for (int k = 0; k < count; ++k)
                        posts.push_back({e.hwnd, e.msg, e.handle, out[k]});
                    Sync(e);
                }
            }
            // The lock is free here, so a poster may call back into the table without a deadlock.
            SocketMessagePoster post = CurrentPoster();
            for (const Pending& p : posts)
                post(p.hwnd, p.msg, static_cast<WPARAM>(p.handle),
                     static_cast<LPARAM>(
                         static_cast<DWORD>(WSAMAKESELECTREPLY(p.event.event, p.event.error))));
            // Counted after the posting, so a thread released from Flush knows this round's
            // messages are out.
            if (woken) {
                std::lock_guard guard(lock);
                ++rounds;
                roundDone.notify_all();
            }
        }
    }

    void Wake() {
        uint64_t one = 1;
        if (write(wakeFd, &one, sizeof(one)) < 0) {
        }
    }
};

SocketTable::SocketTable() : m(std::make_unique<Impl>()) {}

SocketTable::~SocketTable() {
    // The thread must have ended before the descriptors it waits on are closed. Setting the flag
    // comes before the wake-up that makes the thread look at it.
    if (m->notifier.joinable()) {
        {
            std::lock_guard guard(m->lock);
            m->stopping = true;
        }
        m->Wake();
        m->notifier.join();
    }
    if (m->epollFd >= 0)
        close(m->epollFd);
    if (m->wakeFd >= 0)
        close(m->wakeFd);
}

SocketTable& SocketTable::Instance() {
    static SocketTable table;
    return table;
}

// Puts a descriptor into the table and returns its handle. An entry still in the same slot is
// replaced.
SOCKET SocketTable::Add(int fd, SocketPhase phase, bool nonBlocking) {
    std::lock_guard guard(m->lock);
    if (fd < 0) {
        SetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    size_t index = static_cast<size_t>(fd);
    // The slot number is the descriptor itself; 64 spare slots avoid a resize for each new one.
    // Descriptor 80 in a smaller table gives 144 slots.
    if (index >= m->entries.size())
        m->entries.resize(index + 64);
    auto entry = std::make_unique<SocketEntry>();
    entry->fd = fd;
    // A new serial for each handle keeps handles apart when a descriptor number is reused. It
    // skips 0 on wrap-around, so the upper half is never empty.
    uint32_t serial = m->nextSerial++;
    if (m->nextSerial == 0)
        m->nextSerial = 1;
    entry->handle = (static_cast<SOCKET>(serial) << 32) | static_cast<uint32_t>(fd);
    entry->phase = phase;
    entry->nonBlocking = nonBlocking;
    SOCKET handle = entry->handle;
    m->entries[index] = std::move(entry);
    return handle;
}

int SocketTable::Descriptor(SOCKET s) {
    std::lock_guard guard(m->lock);
    SocketEntry* e = m->Find(s);
    if (!e) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    return e->fd;
}

// Runs change under the lock, which is not recursive, so change must not call the table. Sync
// afterwards carries a new phase or a re-armed event to epoll.
bool SocketTable::Update(SOCKET s, const std::function<void(SocketEntry&)>& change) {
    std::lock_guard guard(m->lock);
    SocketEntry* e = m->Find(s);
    if (!e) {
        SetLastError(WSAENOTSOCK);
        return false;
    }
    change(*e);
    m->Sync(*e);
    return true;
}

// Returns the descriptor still open, and closing it is left to the caller. That order matters: the
// watch and the slot are gone before the number can be given to a new socket.
int SocketTable::Remove(SOCKET s) {
    std::lock_guard guard(m->lock);
    SocketEntry* e = m->Find(s);
    if (!e) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    int fd = e->fd;
    if (e->inEpoll)
        epoll_ctl(m->epollFd, EPOLL_CTL_DEL, fd, nullptr);
    m->entries[static_cast<size_t>(fd)].reset();
    return fd;
}

// Makes, replaces or cancels a registration; a null window or an empty event set cancels. The
// socket becomes non-blocking in each case and stays so after a cancel.
bool SocketTable::Select(SOCKET s, HWND hwnd, UINT msg, long events) {
    std::lock_guard guard(m->lock);
    SocketEntry* e = m->Find(s);
    if (!e) {
        SetLastError(WSAENOTSOCK);
        return false;
    }
    if (sys::SetNonBlocking(e->fd, true) != 0)
        return false;
    e->nonBlocking = true;
    bool cancel = !hwnd || events == 0;
    e->hwnd = cancel ? nullptr : hwnd;
    e->msg = cancel ? 0 : msg;
    // Run may already hold a report for the old registration and be waiting for the lock; the new
    // generation makes it skip that report.
    e->generation = m->NewGeneration();
    e->select.Select(cancel ? 0 : events);
    // The old watch carries the old generation: drop it so that nothing seen for it is posted.
    if (e->inEpoll) {
        epoll_ctl(m->epollFd, EPOLL_CTL_DEL, e->fd, nullptr);
        e->inEpoll = false;
        e->watching = 0;
    }
    // Checked here because Sync gives no result: the caller must learn that no events can come.
    if (!cancel && !m->StartNotifier()) {
        SetLastError(WSAENOBUFS);
        return false;
    }
    m->Sync(*e);
    return true;
}

SOCKET SocketTable::AddAccepted(SOCKET listener, int fd) {
    // Add takes the lock itself, so it has to finish before the lock is taken below.
    SOCKET handle = Add(fd, SocketPhase::Connected, false);
    if (handle == INVALID_SOCKET)
        return handle;
    std::lock_guard guard(m->lock);
    SocketEntry* from = m->Find(listener);
    SocketEntry* to = m->Find(handle);
    // The listener may have been removed in between; the new socket then stays blocking in the
    // table and has no registration.
    if (from && to) {
        to->nonBlocking = from->nonBlocking;
        if (from->hwnd) {
            to->hwnd = from->hwnd;
            to->msg = from->msg;
            // The accepted socket takes over the listener's window, message and events, but with
            // its own generation and all events armed, so a selected FD_WRITE can follow at once.
            to->generation = m->NewGeneration();
            to->select.Select(from->select.Mask());
            m->Sync(*to);
        }
    }
    return handle;
}

// Waits until readiness that was already there has been posted. A poster must not call it, since
// it would wait for the very thread it runs on.
void SocketTable::Flush() {
    std::unique_lock guard(m->lock);
    if (m->epollFd < 0)
        return;
    // Two rounds: readiness that arrived while the first wake-up was being handled is in the
    // second epoll batch at the latest.
    for (int round = 0; round < 2; ++round) {
        // With 5 rounds done the target is 6. The wait gives up the lock, which the notifier needs
        // to finish the round.
        uint64_t target = m->rounds + 1;
        m->Wake();
        m->roundDone.wait(guard, [&] { return m->rounds >= target; });
    }
}

} // namespace plat::net
