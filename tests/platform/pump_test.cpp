// The epoll pump: wake-ups from other threads, descriptor watches served inside the message
// loop, and deadlines on the platform clock.

#include "platform/user_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    int reader() const { return fds[0]; }
    int writer() const { return fds[1]; }
};

TEST(EpollPump, WakeFromAnotherThreadEndsAWaitWithoutDeadline) {
    auto pump = plat::CreateEpollPump();
    std::thread waker([&] { pump->Wake(); });
    pump->Wait(plat::kNoDeadline); // returns: the wake is remembered even if it came first
    waker.join();
}

TEST(EpollPump, PastDeadlineReturnsAtOnce) {
    usertest::ManualClockScope time;
    auto pump = plat::CreateEpollPump();
    pump->Wait(time.clock.NowMicros());
    pump->Wait(0);
}

TEST(EpollPump, WatchRulesAndCallbacks) {
    auto pump = plat::CreateEpollPump();
    Pipe p;
    std::vector<uint32_t> seen;
    EXPECT_FALSE(pump->WatchFd(-1, plat::kFdReadable, [](uint32_t) {}));
    EXPECT_FALSE(pump->WatchFd(p.reader(), plat::kFdReadable, nullptr));
    EXPECT_FALSE(pump->ModifyFd(p.reader(), plat::kFdReadable));
    ASSERT_TRUE(
        pump->WatchFd(p.reader(), plat::kFdReadable, [&](uint32_t ev) { seen.push_back(ev); }));
    EXPECT_FALSE(pump->WatchFd(p.reader(), plat::kFdReadable, [](uint32_t) {}));
    ASSERT_EQ(write(p.writer(), "x", 1), 1);
    pump->Wait(plat::kNoDeadline);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] & plat::kFdReadable);
    EXPECT_TRUE(pump->UnwatchFd(p.reader()));
    EXPECT_FALSE(pump->UnwatchFd(p.reader()));
}

// A socket layer watches its descriptor in the thread's pump and posts a message when it is
// ready: the loop blocked in GetMessage gets it.
TEST(EpollPump, DescriptorReadinessReachesTheMessageLoop) {
    usertest::DrainQueue();
    Pipe p;
    plat::IMessagePump& pump = plat::ThreadPump();
    int calls = 0;
    ASSERT_TRUE(pump.WatchFd(p.reader(), plat::kFdReadable, [&](uint32_t) {
        ++calls;
        char c;
        while (read(p.reader(), &c, 1) == 1) {
        }
        pump.UnwatchFd(p.reader()); // a callback may remove its own watch
        PostMessageW(nullptr, WM_APP + 3, 0, 0);
    }));
    std::thread writer([&] { EXPECT_EQ(write(p.writer(), "ab", 2), 2); });
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 3));
    writer.join();
    EXPECT_EQ(calls, 1);
}

TEST(EpollPump, CallbackRemovingAnotherReadyWatchStopsItsCallback) {
    auto pump = plat::CreateEpollPump();
    Pipe a, b;
    int aCalls = 0, bCalls = 0;
    pump->WatchFd(a.reader(), plat::kFdReadable, [&](uint32_t) {
        ++aCalls;
        pump->UnwatchFd(b.reader());
    });
    pump->WatchFd(b.reader(), plat::kFdReadable, [&](uint32_t) {
        ++bCalls;
        pump->UnwatchFd(a.reader());
    });
    ASSERT_EQ(write(a.writer(), "x", 1), 1);
    ASSERT_EQ(write(b.writer(), "x", 1), 1);
    pump->Wait(plat::kNoDeadline);
    EXPECT_EQ(aCalls + bCalls, 1); // whichever ran first removed the other
}

} // namespace
