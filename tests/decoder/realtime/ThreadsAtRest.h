// For tests that drive the decoders' threads with the manual clock and sound sink: waits until
// the library's threads have taken up the last step, i.e. every other thread of the process has
// been asleep for a few polls in a row (the decoding threads sleep until their next frame, the
// pacer and the audio thread until the clock, the sink or new input moves).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace realtimetest {

inline bool OtherThreadsAsleep() {
    const std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the name in parentheses: "pid (name) S ...".
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'S')
            return false;
    }
    return true;
}

inline void Settle() {
    int idle = 0;
    for (int i = 0; i < 2000 && idle < 5; ++i) {
        idle = OtherThreadsAsleep() ? idle + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace realtimetest
