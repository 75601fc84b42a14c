// The first QELNET_Client_Init called by several threads at once: the library starts once, every
// caller gets it ready, and the handles made right after are all different. Each round runs in
// a child process of its own, since the library starts only once per process.
#include "sdk/client/exports/ZORClientSDK.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;

// In the child: 0 when every thread got the library ready and a handle of its own.
int StartTogether() {
    std::latch start(kThreads);
    std::vector<int> inits(kThreads, -1), handles(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            inits[i] = QELNET_Client_Init();
            if (QELNET_Client_Create(&handles[i]) != 0)
                handles[i] = 0;
        });
    for (auto& t : threads)
        t.join();
    const std::set<int> distinct(handles.begin(), handles.end());
    const bool ready = std::all_of(inits.begin(), inits.end(), [](int r) { return r == 1; });
    return ready && distinct.size() == kThreads && !distinct.count(0) ? 0 : 1;
}

// The child's exit status, or -1 when it crashed or hung.
int RunChild() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(StartTogether());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClientInitRace, ConcurrentFirstInitsStartTheLibraryOnce) {
    for (int round = 0; round < 8; ++round)
        EXPECT_EQ(RunChild(), 0) << "round " << round;
}

} // namespace
