// How long the machine itself stood still while a test played sound: a thread that asks to
// wake every millisecond and keeps the longest time it was kept waiting past that. A host that
// stops the test's processes (a virtual machine's lost time, a container's used-up CPU share)
// stops the program, its sound server and this thread alike, and every sink falls silent for
// that long; a stall of the program's own making does not show here. Given the sound server's
// process, it also keeps the longest time one of the server's threads waited for a CPU (the
// kernel's count of the time a thread spent runnable but not running): a server held back so
// renders silence whatever its clients do. (A server stopped by a signal does not wait for a
// CPU: that is not counted.)
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qeltest {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit StallWatch(pid_t server = 0)
        : m_server(server), m_thread([this] {
              auto last = Clock::now();
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(kTick);
                  WatchServer();
                  const auto now = Clock::now();
                  const long long lateUs =
                      std::chrono::duration_cast<std::chrono::microseconds>(now - last - kTick)
                          .count();
                  m_longestUs.store(std::max(m_longestUs.load(), lateUs));
                  if (lateUs >= kCountedUs) {
                      m_totalUs.fetch_add(lateUs);
                      std::lock_guard<std::mutex> lock(m_lock);
                      m_stalls.push_back(lateUs);
                  }
                  last = now;
              }
          }) {}
    ~StallWatch() {
        m_stop = true;
        m_thread.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The longest stall so far, in milliseconds.
    double LongestMs() const { return double(m_longestUs.load()) / 1000; }
    // The longest a thread of the sound server waited for a CPU so far, in milliseconds.
    double ServerWaitedMs() const { return double(m_serverWaitedUs.load()) / 1000; }
    // All stalls of 5 ms or more so far, added up, in milliseconds.
    double TotalMs() const { return double(m_totalUs.load()) / 1000; }
    // How many stalls so far were longer than `ms`.
    int TimesLongerThan(double ms) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(std::count_if(m_stalls.begin(), m_stalls.end(),
                                 [&](long long us) { return double(us) / 1000 > ms; }));
    }

private:
    // Each of the server's threads: how long it has waited for a CPU, from the second field of
    // /proc/<pid>/task/<tid>/schedstat (nanoseconds), which grows when a thread that waited runs.
    void WatchServer() {
        if (m_server <= 0)
            return;
        std::error_code ec;
        const std::filesystem::path tasks = "/proc/" + std::to_string(m_server) + "/task";
        // A thread that ends meanwhile ends the walk, without an exception on this thread.
        for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::filesystem::directory_entry& task = *it;
            std::ifstream in(task.path() / "schedstat");
            long long ran = 0, waited = 0;
            if (!(in >> ran >> waited))
                continue;
            const auto [known, added] = m_waited.try_emplace(task.path().filename(), waited);
            if (!added) {
                m_serverWaitedUs.store(
                    std::max(m_serverWaitedUs.load(), (waited - known->second) / 1000));
                known->second = waited;
            }
        }
    }

    static constexpr auto kTick = std::chrono::milliseconds(1);
    static constexpr long long kCountedUs = 5000;
    const pid_t m_server;
    std::map<std::string, long long> m_waited; // the watch's thread's own
    std::atomic<long long> m_serverWaitedUs{0};
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_longestUs{0};
    std::atomic<long long> m_totalUs{0};
    mutable std::mutex m_lock;
    std::vector<long long> m_stalls; // those of 5 ms or more, in microseconds
    std::thread m_thread;
};

// How late one of the test's own threads was for its work: the moments its work came due are
// noted from any thread without a lock (the first since the thread last came counts), and the
// thread notes when it has done the work. What the program under test does while the test's
// thread is late is the test's doing; what it does while the thread was on time is its own.
class Lateness {
public:
    using Clock = std::chrono::steady_clock;

    // `windowMs`: how late the work may come without anything going wrong.
    explicit Lateness(double windowMs) : m_windowUs((long long)(windowMs * 1000)) {}

    // The work is due now, unless it was due already.
    void Due() {
        long long none = 0;
        m_due.compare_exchange_strong(none, Now());
    }
    // The work is done; returns how late it was, in milliseconds (0 when none was due).
    double Came() {
        const long long due = m_due.exchange(0);
        if (due == 0)
            return 0;
        const long long us = Now() - due;
        m_longestUs.store(std::max(m_longestUs.load(), us));
        if (us > m_windowUs) {
            ++m_timesLate;
            m_beyondUs.fetch_add(us - m_windowUs);
        }
        return double(us) / 1000;
    }
    // Forgets what was due and how late the thread was so far.
    void Reset() {
        m_due = 0;
        m_longestUs = 0;
        m_timesLate = 0;
        m_beyondUs = 0;
    }
    // The longest lateness so far, in milliseconds.
    double LongestMs() const { return double(m_longestUs.load()) / 1000; }
    // How often the work came later than the window so far.
    int TimesLate() const { return m_timesLate.load(); }
    // How much later than the window it came, added up, in milliseconds.
    double BeyondMs() const { return double(m_beyondUs.load()) / 1000; }

private:
    static long long Now() {
        return 1 + std::chrono::duration_cast<std::chrono::microseconds>(
                       Clock::now().time_since_epoch())
                       .count();
    }
    const long long m_windowUs;
    std::atomic<long long> m_due{0};
    std::atomic<long long> m_longestUs{0};
    std::atomic<int> m_timesLate{0};
    std::atomic<long long> m_beyondUs{0};
};

} // namespace qeltest
