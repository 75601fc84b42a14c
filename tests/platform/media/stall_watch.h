// How long the machine itself stood still while a test played sound: a thread that asks to
// wake every millisecond and keeps the longest time it was kept waiting past that. A host that
// stops the test's processes (a virtual machine's lost time, a container's used-up CPU share)
// stops the program, its sound server and this thread alike, and every sink falls silent for
// that long; a stall of the program's own making does not show here.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace qeltest {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    StallWatch()
        : m_thread([this] {
              auto last = Clock::now();
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(kTick);
                  const auto now = Clock::now();
                  const auto late = now - last - kTick;
                  m_longestUs.store(std::max<long long>(
                      m_longestUs.load(),
                      std::chrono::duration_cast<std::chrono::microseconds>(late).count()));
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

private:
    static constexpr auto kTick = std::chrono::milliseconds(1);
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_longestUs{0};
    std::thread m_thread;
};

} // namespace qeltest
