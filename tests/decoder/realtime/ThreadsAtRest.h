// For tests that drive the decoders' threads with the manual clock and sound sink: waits until
// the library's threads have taken up the last step, i.e. every other thread of the process has
// been asleep, and has not run, for a few looks in a row (the decoding threads sleep until their
// next frame, the pacer and the audio thread until the clock, the sink or new input moves).
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace realtimetest {

// One look at the other threads: each one's context switches so far, and whether all of them
// were asleep when read.
struct ThreadsLook {
    std::map<std::string, unsigned long long> switches;
    bool asleep = true;
};

inline ThreadsLook LookAtOtherThreads() {
    ThreadsLook look;
    const std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string tid = task.path().filename();
        if (tid == self)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        unsigned long long switches = 0;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0) // "State:\tS (sleeping)"
                look.asleep = look.asleep && line.find_first_not_of(" \t", 6) == line.find('S', 6);
            else if (line.find("ctxt_switches:") != std::string::npos)
                switches += std::stoull(line.substr(line.find(':') + 1));
        }
        look.switches[tid] = switches;
    }
    return look;
}

// A look counts as at rest when every thread is asleep and none has run since the look before:
// a thread woken by another between the two reads of one walk has run (or is runnable) by the
// next look.
inline void Settle() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ThreadsLook last = LookAtOtherThreads();
    int atRest = 0;
    while (atRest < 5) {
        if (Clock::now() - start > std::chrono::seconds(20)) {
            std::fprintf(stderr, "the library's threads did not come to rest in 20 s\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ThreadsLook look = LookAtOtherThreads();
        atRest = look.asleep && look.switches == last.switches ? atRest + 1 : 0;
        last = std::move(look);
    }
}

} // namespace realtimetest
