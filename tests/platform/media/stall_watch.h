// How long the machine itself stood still while a test played sound: a thread that asks to
// wake every millisecond and keeps the longest time it was kept waiting past that. A host that
// stops the test's processes (a virtual machine's lost time, a container's used-up CPU share)
// stops the program, its sound server and this thread alike, and every sink falls silent for
// that long; a stall of the program's own making does not show here. Given another process (the
// sound server, or the program a test drives), it also keeps the times one of that process's
// threads waited for a CPU (the kernel's count of the time a thread spent runnable but not
// running): a sound server held back so renders silence whatever its clients do, and a program
// held back so shows its pictures late whatever it does. (A process stopped by a signal does not
// wait for a CPU: that is not counted.) Each stall and wait is kept with its moment, so that a
// test can ask what held things up within the stretch it measures. Given a thread name, it keeps
// the waits for a CPU of the test process's own threads of that name apart (the sink's thread,
// which feeds the sound server: held back long enough, it leaves the server's queue to run dry).
#pragma once

#include <sys/types.h>
#include <unistd.h>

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

    // `process`: the process whose threads' waits for a CPU are kept (0: none), looked at every
    // `processEvery` (a program of many threads costs more to look at than a sound server).
    // `ownThread`: the name of this process's threads whose waits are kept apart (none: empty),
    // looked at as often.
    explicit StallWatch(pid_t process = 0,
                        Clock::duration processEvery = std::chrono::milliseconds(1),
                        std::string ownThread = {})
        : m_process(process), m_processEvery(processEvery), m_ownThread(std::move(ownThread)),
          m_thread([this] { Run(); }) {}
    ~StallWatch() {
        m_stop = true;
        m_thread.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The longest stall so far, in milliseconds.
    double LongestMs() const { return double(m_longestUs.load()) / 1000; }
    // All stalls of 5 ms or more so far, added up, in milliseconds.
    double TotalMs() const { return double(m_totalUs.load()) / 1000; }
    // How many stalls so far were longer than `ms`.
    int TimesLongerThan(double ms) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(std::count_if(m_stalls.begin(), m_stalls.end(),
                                 [&](const Span& s) { return s.Ms() > ms; }));
    }
    // The longest part of a stall of 5 ms or more within [from, to), in milliseconds.
    double LongestMs(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return LongestWithin(m_stalls, from, to);
    }

    // The longest a thread of the watched process waited for a CPU so far, in milliseconds.
    double WaitedForCpuMs() const { return double(m_waitedUs.load()) / 1000; }
    // How many of the waits so far (the longest of the process's threads at each look) were
    // longer than `ms`.
    int TimesWaitedForCpuLongerThan(double ms) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(std::count_if(m_waits.begin(), m_waits.end(),
                                 [&](const Span& s) { return s.Ms() > ms; }));
    }
    // The longest part of such a wait of 5 ms or more within [from, to), in milliseconds.
    double WaitedForCpuMs(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return LongestWithin(m_waits, from, to);
    }
    // The longest one of this process's threads named `ownThread` waited for a CPU so far, in
    // milliseconds.
    double OwnThreadWaitedMs() const { return double(m_ownWaitedUs.load()) / 1000; }
    // How many of those waits so far were longer than `ms`.
    int TimesOwnThreadWaitedLongerThan(double ms) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(std::count_if(m_ownWaits.begin(), m_ownWaits.end(),
                                 [&](const Span& s) { return s.Ms() > ms; }));
    }
    // The time so far that the machine stood still or a thread of the watched process waited
    // for a CPU (stalls and waits of 5 ms or more), each moment counted once, in milliseconds.
    double HeldUpTotalMs() const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Span> all = m_stalls;
        all.insert(all.end(), m_waits.begin(), m_waits.end());
        std::sort(all.begin(), all.end(),
                  [](const Span& a, const Span& b) { return a.from < b.from; });
        Clock::duration total{};
        Clock::time_point covered{};
        for (const Span& s : all) {
            const Clock::time_point from = std::max(s.from, covered);
            if (s.to > from)
                total += s.to - from;
            covered = std::max(covered, s.to);
        }
        return std::chrono::duration<double, std::milli>(total).count();
    }

private:
    // A stretch of time something stood still.
    struct Span {
        Clock::time_point from, to;
        double Ms() const { return std::chrono::duration<double, std::milli>(to - from).count(); }
    };

    static double LongestWithin(const std::vector<Span>& spans, Clock::time_point from,
                                Clock::time_point to) {
        double longest = 0;
        for (const Span& s : spans)
            longest = std::max(longest, Span{std::max(s.from, from), std::min(s.to, to)}.Ms());
        return longest;
    }

    void Run() {
        auto last = Clock::now();
        auto looked = last;
        while (!m_stop.load()) {
            std::this_thread::sleep_for(kTick);
            const auto now = Clock::now();
            const long long lateUs =
                std::chrono::duration_cast<std::chrono::microseconds>(now - last - kTick).count();
            m_longestUs.store(std::max(m_longestUs.load(), lateUs));
            if (lateUs >= kCountedUs) {
                m_totalUs.fetch_add(lateUs);
                std::lock_guard<std::mutex> lock(m_lock);
                m_stalls.push_back({now - std::chrono::microseconds(lateUs), now});
            }
            last = now;
            // The look at the process is no stall of the machine.
            if ((m_process > 0 || !m_ownThread.empty()) && now - looked >= m_processEvery) {
                looked = now;
                if (m_process > 0)
                    Keep(LongestWaitUs(m_process, {}, m_waited), now, m_waitedUs, m_waits);
                if (!m_ownThread.empty())
                    Keep(LongestWaitUs(getpid(), m_ownThread, m_ownWaited), now, m_ownWaitedUs,
                         m_ownWaits);
                last = Clock::now();
            }
        }
    }

    // Each of the process's threads (those named `name`, unless empty): how long it has waited
    // for a CPU, from the second field of /proc/<pid>/task/<tid>/schedstat (nanoseconds), which
    // grows when a thread that waited runs: the wait ended about now. Returns the longest of the
    // threads' waits since the last look, in microseconds.
    static long long LongestWaitUs(pid_t process, const std::string& name,
                                   std::map<std::string, long long>& known) {
        std::error_code ec;
        const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
        long long longestUs = 0;
        // A thread that ends meanwhile ends the walk, without an exception on this thread.
        for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::filesystem::directory_entry& task = *it;
            if (!name.empty()) {
                std::ifstream comm(task.path() / "comm");
                std::string called;
                if (!std::getline(comm, called) || called != name)
                    continue;
            }
            std::ifstream in(task.path() / "schedstat");
            long long ran = 0, waited = 0;
            if (!(in >> ran >> waited))
                continue;
            const auto [before, added] = known.try_emplace(task.path().filename(), waited);
            if (!added) {
                longestUs = std::max(longestUs, (waited - before->second) / 1000);
                before->second = waited;
            }
        }
        return longestUs;
    }
    void Keep(long long waitedUs, Clock::time_point now, std::atomic<long long>& longestUs,
              std::vector<Span>& waits) {
        longestUs.store(std::max(longestUs.load(), waitedUs));
        if (waitedUs >= kCountedUs) {
            std::lock_guard<std::mutex> lock(m_lock);
            waits.push_back({now - std::chrono::microseconds(waitedUs), now});
        }
    }

    static constexpr auto kTick = std::chrono::milliseconds(1);
    static constexpr long long kCountedUs = 5000;
    const pid_t m_process;
    const Clock::duration m_processEvery;
    const std::string m_ownThread;
    std::map<std::string, long long> m_waited, m_ownWaited; // the watch's thread's own
    std::atomic<long long> m_waitedUs{0}, m_ownWaitedUs{0};
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_longestUs{0};
    std::atomic<long long> m_totalUs{0};
    mutable std::mutex m_lock;
    std::vector<Span> m_stalls;   // those of 5 ms or more
    std::vector<Span> m_waits;    // those of 5 ms or more, the longest of each look
    std::vector<Span> m_ownWaits; // the same of this process's threads named `m_ownThread`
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
    // How long the work has been due without coming, in milliseconds (0: none is due).
    double DueForMs() const {
        const long long due = m_due.load();
        return due == 0 ? 0 : double(Now() - due) / 1000;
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
