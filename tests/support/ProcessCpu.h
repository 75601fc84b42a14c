// The processor time another process uses, read from /proc: to see that a program has gone idle
// (its start is over, or it has handled its input and waits for more).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

// The processor time `pid` has used, in clock ticks; -1 when it has ended.
inline long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// True when `pid` uses under a tenth of a core for the next half second: all but idle.
inline bool IdleForHalfASecond(pid_t pid) {
    const long before = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after = CpuTicks(pid);
    return before >= 0 && after >= 0 && after - before <= sysconf(_SC_CLK_TCK) / 20;
}

} // namespace testsupport
