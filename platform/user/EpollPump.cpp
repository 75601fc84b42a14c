#include <platform/clock.h>
#include <platform/pump.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace plat {
namespace {

// Tokens in epoll_event.data name a watch; token 0 is the wake-up eventfd. A token is never
// reused, so an event of a watch removed during the same round cannot reach a newer watch of a
// recycled descriptor.
constexpr uint64_t kWakeToken = 0;

class EpollPump final : public IMessagePump {
public:
    EpollPump() {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_epoll < 0 || m_wake < 0) {
            std::perror("message pump");
            std::abort();
        }
        // Edge-triggered: every Wake is an edge, so the counter need not be read back after each
        // one (a syscall saved per wake-up); it is drained now and then, long before it fills.
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLET;
        ev.data.u64 = kWakeToken;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
    }

    ~EpollPump() override {
        close(m_wake);
        close(m_epoll);
    }

    void Wait(uint64_t deadlineMicros) override {
        epoll_event events[32];
        int n = epoll_wait(m_epoll, events, 32, TimeoutMs(deadlineMicros));
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == kWakeToken) {
                if (++m_wakesSinceDrain >= kDrainEvery) {
                    m_wakesSinceDrain = 0;
                    uint64_t count;
                    while (read(m_wake, &count, sizeof count) < 0 && errno == EINTR) {
                    }
                }
                continue;
            }
            FdCallback callback;
            {
                std::lock_guard lock(m_lock);
                auto it = m_byToken.find(events[i].data.u64);
                if (it == m_byToken.end())
                    continue; // removed by an earlier callback of this round
                callback = it->second.callback;
            }
            callback(events[i].events);
        }
    }

    void Wake() override {
        uint64_t one = 1;
        while (write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    bool WatchFd(int fd, uint32_t events, FdCallback callback) override {
        std::lock_guard lock(m_lock);
        if (fd < 0 || !callback || m_tokenOfFd.count(fd))
            return false;
        uint64_t token = ++m_lastToken;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = token;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0)
            return false;
        m_tokenOfFd[fd] = token;
        m_byToken[token] = Watch{fd, std::move(callback)};
        return true;
    }

    bool ModifyFd(int fd, uint32_t events) override {
        std::lock_guard lock(m_lock);
        auto it = m_tokenOfFd.find(fd);
        if (it == m_tokenOfFd.end())
            return false;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = it->second;
        return epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) == 0;
    }

    bool UnwatchFd(int fd) override {
        std::lock_guard lock(m_lock);
        auto it = m_tokenOfFd.find(fd);
        if (it == m_tokenOfFd.end())
            return false;
        // The descriptor may already be closed; the watch goes either way.
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_byToken.erase(it->second);
        m_tokenOfFd.erase(it);
        return true;
    }

private:
    struct Watch {
        int fd;
        FdCallback callback;
    };

    // A manual clock moves only when a test advances it, and the advance wakes the pump through
    // the clock listeners, so waiting for it needs no timeout.
    static int TimeoutMs(uint64_t deadlineMicros) {
        if (deadlineMicros == kNoDeadline)
            return -1;
        IClock& clock = Clock();
        uint64_t now = clock.NowMicros();
        if (now >= deadlineMicros)
            return 0;
        if (clock.IsManual())
            return -1;
        uint64_t ms = (deadlineMicros - now + 999) / 1000;
        return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    }

    static constexpr unsigned kDrainEvery = 1u << 20;
    unsigned m_wakesSinceDrain = 0;
    int m_epoll = -1;
    int m_wake = -1;
    std::mutex m_lock;
    uint64_t m_lastToken = kWakeToken;
    std::unordered_map<int, uint64_t> m_tokenOfFd;
    std::unordered_map<uint64_t, Watch> m_byToken;
};

} // namespace

std::unique_ptr<IMessagePump> CreateEpollPump() {
    return std::make_unique<EpollPump>();
}

} // namespace plat
