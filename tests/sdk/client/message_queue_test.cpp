/*
 * Tests the queue that hands pointers from producers to a waiting consumer. Pop gives 0 when it
 * was ended by an item or a Wake, and 1 when its time ran out. The fixture installs a manual
 * clock, so timeouts pass only when a test advances it, after AwaitWaiter has seen the consumer
 * waiting.
 */
#include "sdk/client/CMessageQueue.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetClock(&clock); }
    void TearDown() override { plat::SetClock(nullptr); }

    // Blocks until a timed wait has taken its deadline on the manual clock.
    static void AwaitWaiter() {
        // Advancing sooner would let the consumer count its 5000 ms from the moved clock, and the
        // join would never return.
        while (plat::detail::ManualClockWaiters() == 0)
            std::this_thread::yield();
    }

    plat::ManualClock clock;
    CMessageQueue queue;
    int a = 1, b = 2, c = 3;
};

TEST_F(MessageQueueTest, ItemsComeOutInOrderWithoutWaiting) {
    void* out = &c;
    // A pop that times out leaves the caller's pointer as it was.
    EXPECT_EQ(queue.Pop(&out, 0), 1u);
    EXPECT_EQ(out, &c);
    queue.Push(&a);
    queue.Push(nullptr); // ignored
    queue.Push(&b);
    // Every queued item is there at once, however many pushes came before the pop.
    EXPECT_EQ(queue.Pop(&out, 0), 0u);
    EXPECT_EQ(out, &a);
    EXPECT_EQ(queue.Pop(&out, 0), 0u);
    EXPECT_EQ(out, &b);
    EXPECT_EQ(queue.Pop(&out, 0), 1u);
}

TEST_F(MessageQueueTest, WakeEndsOnePopWithoutAnItem) {
    void* out = nullptr;
    EXPECT_TRUE(queue.Wake());
    EXPECT_EQ(queue.Pop(&out, 0), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(queue.Pop(&out, 0), 1u); // the wake is used up
    EXPECT_EQ(queue.Pop(nullptr, 0), 1u);
}

TEST_F(MessageQueueTest, WaitingPopTimesOutOnTheClock) {
    std::atomic<uint32_t> result{99};
    void* out = &c;
    std::thread consumer([&] { result = queue.Pop(&out, 5000); });
    AwaitWaiter();
    clock.AdvanceMs(4999);
    // 99 is still there, so one millisecond before the deadline the pop has not returned.
    EXPECT_EQ(result.load(), 99u);
    clock.AdvanceMs(1);
    consumer.join();
    EXPECT_EQ(result.load(), 1u);
    EXPECT_EQ(out, &c);
}

TEST_F(MessageQueueTest, PushFromAnotherThreadEndsTheWait) {
    std::atomic<uint32_t> result{99};
    void* out = nullptr;
    std::thread consumer([&] { result = queue.Pop(&out, INFINITE); });
    // No AwaitWaiter here: whether the push comes before or during the wait, the pop gets the
    // item.
    queue.Push(&a);
    consumer.join();
    EXPECT_EQ(result.load(), 0u);
    EXPECT_EQ(out, &a);

    std::thread woken([&] { result = queue.Pop(&out, 10000); });
    AwaitWaiter();
    queue.Wake();
    woken.join();
    EXPECT_EQ(result.load(), 0u);
}

TEST_F(MessageQueueTest, IsASingleton) {
    EXPECT_EQ(CSingleton<CMessageQueue>::GetInstance(), nullptr);
    CSingleton<CMessageQueue>::CreateInstance();
    CMessageQueue* q = CSingleton<CMessageQueue>::GetInstance();
    ASSERT_NE(q, nullptr);
    q->Push(&a);
    void* out = nullptr;
    EXPECT_EQ(q->Pop(&out, 0), 0u);
    EXPECT_EQ(out, &a);
    // The queue has to be gone afterwards, not merely emptied.
    CSingleton<CMessageQueue>::DestroyInstance();
    EXPECT_EQ(CSingleton<CMessageQueue>::GetInstance(), nullptr);
}

} // namespace
