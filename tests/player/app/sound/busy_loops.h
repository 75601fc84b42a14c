// One busy child process per core this process may run on, while the object lives: the loaded
// machine of the sound tests.
#pragma once

#include "platform/media/sound_server.h"

#include <algorithm>
#include <csignal>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qeltest {

// The cores this process may run on (a process pinned to two cores has two, whatever the
// machine has).
inline unsigned CoresToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return std::max(1, CPU_COUNT(&set));
}

class BusyLoops {
public:
    explicit BusyLoops(bool on) {
        const unsigned n = on ? CoresToRunOn() : 0;
        for (unsigned i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            m_pids.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (pid_t& pid : m_pids)
            EndChild(pid, SIGKILL);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> m_pids;
};

} // namespace qeltest
